/**
 * The saved Live sessions in the desktop program's local store: one key per record, read when the sessions
 * are first shown (not at start), and written one changed record at a time, so that a long history neither
 * slows the start nor makes every save rewrite all of it.
 */
import { reportUnreadable } from '$lib/platform/storage/warnings';
import { LIVE_SESSIONS_AREA, type LocalStore } from '$lib/platform/storage/local-store';
import type { SavedSession } from './store.svelte';

const PLAIN_ID = /^[A-Za-z0-9_.-]{1,150}$/;

/** The key of a record: its id when the store takes it as it is, else the id's UTF-8 bytes in hex. */
export function shelfKey(id: string): string {
	if (PLAIN_ID.test(id)) return `${LIVE_SESSIONS_AREA}r/${id}`;
	const hex = [...new TextEncoder().encode(id)].map((b) => b.toString(16).padStart(2, '0')).join('');
	return `${LIVE_SESSIONS_AREA}h/${hex.slice(0, 150)}`;
}

/** Whether a kept text is a record that an account has accepted (or is no record at all). */
function isAccepted(text: string | null): boolean {
	try {
		const record: unknown = JSON.parse(text ?? 'null');
		return !record || typeof record !== 'object' || (record as SavedSession).sentTo !== undefined;
	} catch {
		return true;
	}
}

export interface ShelfPorts {
	store: LocalStore;
	/** The list kept under the tab's single key before (moved onto the shelf once, then removed). */
	legacy: { read(): unknown; remove(): void };
	now(): number;
}

export function recordShelf({ store, legacy, now }: ShelfPorts) {
	return {
		async load(): Promise<unknown[]> {
			await store.loadArea(LIVE_SESSIONS_AREA);
			const records: unknown[] = [];
			const ids = new Set<string>();
			for (const key of store.keys()) {
				if (!key.startsWith(LIVE_SESSIONS_AREA) || key.includes(':corrupt-')) continue;
				const text = store.getItem(key)!;
				try {
					const record = JSON.parse(text);
					records.push(record);
					if (record && typeof record.id === 'string') ids.add(record.id);
				} catch (error) {
					// An unreadable record is moved out of the way, never lost, and the others still show.
					console.error(`The saved Live session "${key}" could not be read:`, error);
					const backupKey = `${key}:corrupt-${now()}`;
					try {
						store.setItem(backupKey, text);
						store.removeItem(key);
						reportUnreadable({ key, backupKey });
					} catch {
						reportUnreadable({ key, backupKey: null });
					}
				}
			}
			const old = legacy.read();
			if (Array.isArray(old) && old.length > 0) {
				let moved = true;
				for (const record of old) {
					const id =
						record && typeof record === 'object' && typeof (record as SavedSession).id === 'string'
							? (record as SavedSession).id
							: null;
					if (id === null || ids.has(id)) continue;
					try {
						store.setItem(shelfKey(id), JSON.stringify(record));
						records.push(record);
						ids.add(id);
					} catch (error) {
						moved = false;
						console.error(`The saved Live session ${id} could not be moved:`, error);
					}
				}
				if (moved) legacy.remove();
			}
			return records;
		},

		/**
		 * Removes the account's copies (the records an account has accepted), also those not read yet. A record
		 * no account has accepted yet stays: it may be kept nowhere else.
		 */
		async clear(): Promise<void> {
			await store.loadArea(LIVE_SESSIONS_AREA);
			for (const key of store.keys())
				if (key.startsWith(LIVE_SESSIONS_AREA) && isAccepted(store.getItem(key))) store.removeItem(key);
		},

		/** Writes the records that are not the very objects saved before, and removes those that went. */
		save(records: readonly SavedSession[], previous: readonly SavedSession[]): boolean {
			const before = new Set(previous);
			const kept = new Set(records.map((r) => r.id));
			try {
				for (const record of records)
					if (!before.has(record)) store.setItem(shelfKey(record.id), JSON.stringify(record));
				for (const record of previous) if (!kept.has(record.id)) store.removeItem(shelfKey(record.id));
				return true;
			} catch (error) {
				console.error('The tab could not keep the saved Live sessions:', error);
				return false;
			}
		}
	};
}
