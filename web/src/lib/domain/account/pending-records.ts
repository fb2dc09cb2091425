/**
 * Records waiting for upload to the account (finished Live sessions, captured flip lots), kept as small
 * files by the native side so that closing the page or losing the server loses nothing. Every call answers
 * and never throws: failures are logged and give the empty result.
 */
import { invoke, isDesktop } from '$lib/platform/bridge';

export type PendingKind = 'session' | 'flip';

export interface PendingRecord<T = unknown> {
	name: string;
	account: string;
	value: T;
}

type Invoke = <T>(command: string, args: Record<string, unknown>) => Promise<T>;

export interface PendingRecords {
	keep(kind: PendingKind, name: string, value: unknown, account: string): Promise<boolean>;
	list<T = unknown>(kind: PendingKind): Promise<PendingRecord<T>[]>;
	drop(kind: PendingKind, name: string): Promise<void>;
	/** Removes the files of one account, or of every account with null. */
	clear(account: string | null): Promise<void>;
}

function parseRecord(name: string, text: string): PendingRecord {
	const data: unknown = JSON.parse(text);
	if (!data || typeof data !== 'object' || typeof (data as { account?: unknown }).account !== 'string') {
		throw new Error('The file names no account');
	}
	const { account, value } = data as { account: string; value: unknown };
	return { name, account, value };
}

export function createPendingRecords(options: { desktop: boolean; invoke: Invoke }): PendingRecords {
	const { desktop, invoke: call } = options;
	return {
		async keep(kind, name, value, account) {
			if (!desktop) return false;
			try {
				await call('write_pending', { kind, name, text: JSON.stringify({ account, value }) });
				return true;
			} catch (error) {
				console.error(`Keeping the Live ${kind} ${name} on disk failed:`, error);
				return false;
			}
		},
		async list<T>(kind: PendingKind) {
			if (!desktop) return [];
			let entries: unknown;
			try {
				entries = await call('list_pending', { kind });
			} catch (error) {
				console.error(`Reading the pending Live ${kind} files failed:`, error);
				return [];
			}
			const out: PendingRecord<T>[] = [];
			for (const entry of Array.isArray(entries) ? entries : []) {
				if (!entry || typeof entry !== 'object') continue;
				const { name, text } = entry as { name?: unknown; text?: unknown };
				if (typeof name !== 'string' || typeof text !== 'string') continue;
				try {
					out.push(parseRecord(name, text) as PendingRecord<T>);
				} catch (error) {
					console.error(`The pending Live ${kind} file ${name} could not be read:`, error);
				}
			}
			return out;
		},
		async drop(kind, name) {
			if (!desktop) return;
			try {
				await call('delete_pending', { kind, name });
			} catch (error) {
				console.error(`Deleting the pending Live ${kind} ${name} failed:`, error);
			}
		},
		async clear(account) {
			if (!desktop) return;
			try {
				await call('clear_pending', { account });
			} catch (error) {
				console.error('Deleting the pending Live files failed:', error);
			}
		}
	};
}

export const pendingRecords: PendingRecords = createPendingRecords({ desktop: isDesktop, invoke });
