/**
 * One account resource as a keyed collection: read from the server in server mode and from the tab's
 * copy otherwise. Writes of one row run one after another and carry the row's version; a version conflict
 * is settled against the server's current row, at most 3 attempts. Answers meant for an older reload or
 * another account are dropped, and a held row replaces ours only when its version is newer, so a counter
 * answered out of order never shows an older value over a newer one.
 */
import {
	CloudError,
	isAccountChanged,
	isIngestBudget,
	isServerDown,
	isVersionConflict,
	conflictRow,
	ingestBudgetEnd,
	type CloudClient
} from './client';
import { untrack } from 'svelte';
import type { DataSource } from './data-source.svelte';
import { readTabJson, tabDataKey, writeTabJson, writeTabJsonMakingRoom } from '$lib/platform/storage/tab-store';
import { keepSignedOutChange, keepUnsentChange } from './unsent-changes';

export const MAX_ATTEMPTS = 3;

export interface SyncedRow<T> {
	id: string;
	data: T;
	version: number | null;
	updatedAt: number;
}

export interface Endpoint<T> {
	list(client: CloudClient, scope: string | null): Promise<unknown[]>;
	put(client: CloudClient, id: string, data: T, version: number | 'create'): Promise<unknown>;
	remove(client: CloudClient, id: string, version: number | null): Promise<void>;
	idOf(row: unknown): string;
	dataOf(row: unknown): T;
}

/** What a collection asks of the account data source. */
export type SourceView = Pick<
	DataSource,
	| 'epoch'
	| 'degraded'
	| 'adopted'
	| 'whenAdopted'
	| 'modeFor'
	| 'holds'
	| 'ready'
	| 'reportFailure'
	| 'reportIngestBudget'
> &
	Partial<Pick<DataSource, 'onMove'>>;

export interface CollectionDeps {
	/** Null when the build names no account API: the collection then never leaves the tab. */
	client: CloudClient | null;
	source: SourceView;
	toast?(text: 'refused' | 'conflict' | 'budget'): void;
	log?(message: string, error: unknown): void;
	now?(): number;
}

export interface WriteResult {
	ok: boolean;
	error: unknown;
	unsaved: boolean;
}

type Next<T> = (current: T | undefined) => T | null | undefined;
type Listener = (change: { ids: string[]; source: 'server' | 'local' }) => void;

const versionOf = (row: unknown): number | null => {
	const v = (row as { version?: unknown } | null)?.version;
	return typeof v === 'number' && Number.isSafeInteger(v) && v >= 1 ? v : null;
};

export class SyncedCollection<T> {
	rows = $state<Map<string, SyncedRow<T>>>(new Map());
	loaded = $state(false);
	failed = $state(false);
	readonly name: string;
	readonly #resource: string;
	readonly #endpoint: Endpoint<T>;
	readonly #deps: CollectionDeps;
	readonly #tabOnly: boolean;
	readonly #scope: () => string | null;
	#reloads = 0;
	#loading: Promise<void> | null = null;
	/** Where the rows were last read for; null when that read failed, so that the next use reads again. */
	#readFor: string | null = null;
	#following = false;
	#chains = new Map<string, Promise<unknown>>();
	#listeners = new Set<Listener>();

	constructor(
		name: string,
		options: { resource: string; endpoint: Endpoint<T>; tabOnly?: boolean; scope?: () => string | null },
		deps: CollectionDeps
	) {
		this.name = name;
		this.#resource = options.resource;
		this.#endpoint = options.endpoint;
		this.#tabOnly = options.tabOnly ?? false;
		this.#scope = options.scope ?? (() => null);
		this.#deps = deps;
	}

	get mode() {
		return this.#tabOnly ? 'session' : this.#deps.source.modeFor(this.#resource);
	}

	get tabKey(): string {
		return tabDataKey(this.#resource, this.name);
	}

	get(id: string): T | undefined {
		return this.rows.get(id)?.data;
	}

	get list(): SyncedRow<T>[] {
		return [...this.rows.values()];
	}

	onChange(listener: Listener): () => void {
		this.#listeners.add(listener);
		return () => this.#listeners.delete(listener);
	}

	load(): Promise<void> {
		this.#loading ??= (async () => {
			await this.#deps.source.ready();
			try {
				await this.reload();
			} catch (error) {
				this.#log(`The ${this.name} could not be read:`, error);
			}
			this.loaded = true;
			this.#follow();
		})();
		return this.#loading;
	}

	/** What decides where the rows come from: a change of any of these reads them again. */
	#reloadKey(): string {
		const source = this.#deps.source;
		return JSON.stringify([this.mode, source.degraded, this.#scope(), source.epoch, source.adopted]);
	}

	/**
	 * Once loaded, the collection follows the account by itself: a sign-in, a sign-out, another account,
	 * the server going away or coming back, or another scope reads the rows again from where they now live.
	 */
	#follow(): void {
		if (this.#following) return;
		this.#following = true;
		const follow = () => {
			if (this.#reloadKey() !== this.#readFor) void this.reload().catch(() => {});
		};
		this.#deps.source.onMove?.(follow);
		// The scope (the active character, say) is page state: the page's effects tell of its changes.
		$effect.root(() => {
			$effect(() => {
				this.#reloadKey();
				untrack(follow);
			});
		});
	}

	async reload(): Promise<void> {
		const ticket = ++this.#reloads;
		// An adoption under way is about to move the rows (and clears the tab's copy first): read after it.
		if (this.#deps.source.whenAdopted) await this.#deps.source.whenAdopted.catch(() => {});
		if (ticket !== this.#reloads) return;
		const epoch = this.#deps.source.epoch;
		this.#readFor = this.#reloadKey();
		if (this.mode === 'server') {
			try {
				const list = await this.#endpoint.list(this.#deps.client!, this.#scope());
				if (ticket !== this.#reloads || epoch !== this.#deps.source.epoch) return;
				this.failed = false;
				const rows = new Map<string, SyncedRow<T>>();
				for (const row of list) {
					const id = this.#endpoint.idOf(row);
					rows.set(id, { id, data: this.#endpoint.dataOf(row), version: versionOf(row), updatedAt: 0 });
				}
				this.#serverRows = new Map(rows);
				this.#replace(rows);
				this.#keepCopy(true);
			} catch (error) {
				if (!isServerDown(error)) this.#log(`Reading the ${this.name} from the server failed:`, error);
				if (ticket === this.#reloads) {
					this.#readFor = null;
					if (!isServerDown(error)) this.failed = true;
				}
				throw error;
			}
			return;
		}
		if (this.#deps.source.degraded && this.rows.size > 0) return;
		const copy = readTabJson<unknown>(this.tabKey, []);
		const rows = new Map<string, SyncedRow<T>>();
		if (Array.isArray(copy)) {
			for (const pair of copy) {
				if (!Array.isArray(pair) || typeof pair[0] !== 'string' || !pair[1] || typeof pair[1] !== 'object') continue;
				const entry = pair[1] as Partial<SyncedRow<T>>;
				rows.set(pair[0], {
					id: pair[0],
					data: entry.data as T,
					version: versionOf(entry),
					updatedAt: Number(entry.updatedAt) || 0
				});
			}
		}
		if (ticket !== this.#reloads) return;
		this.failed = false;
		// The tab's rows are no longer the server's as last read (another account's, maybe): their own versions count.
		this.#serverRows = new Map();
		this.#replace(rows);
	}

	#replace(rows: Map<string, SyncedRow<T>>): void {
		const changed: string[] = [];
		for (const [id, row] of rows) {
			const old = this.rows.get(id);
			if (!old || JSON.stringify(old.data) !== JSON.stringify(row.data) || old.version !== row.version)
				changed.push(id);
		}
		for (const id of this.rows.keys()) if (!rows.has(id)) changed.push(id);
		this.rows = rows;
		if (this.loaded && changed.length > 0) this.#notify(changed, 'server');
	}

	#notify(ids: string[], source: 'server' | 'local'): void {
		for (const listener of this.#listeners) listener({ ids, source });
	}

	#keepCopy(fallbackOnly: boolean): void {
		const pairs = [...this.rows].map(([id, row]) => [
			id,
			{ data: row.data, version: row.version, updatedAt: row.updatedAt }
		]);
		if (fallbackOnly) writeTabJson(this.tabKey, pairs);
		else writeTabJsonMakingRoom(this.tabKey, pairs);
	}

	#log(message: string, error: unknown): void {
		(this.#deps.log ?? ((m, e) => console.error(m, e)))(message, error);
	}

	put(id: string, data: T): Promise<boolean> {
		return this.write(id, () => data).then((r) => r.ok);
	}

	remove(id: string): Promise<boolean> {
		return this.write(id, () => null).then((r) => r.ok);
	}

	update(id: string, next: Next<T>): Promise<boolean> {
		return this.write(id, next).then((r) => r.ok);
	}

	/** Applies one change: at once in the view, then in the tab or on the server. */
	async write(id: string, next: Next<T>, options: { quiet?: boolean } = {}): Promise<WriteResult> {
		const source = this.#deps.source;
		const before = this.rows.get(id);
		const epoch = source.epoch;
		const now = (this.#deps.now ?? Date.now)();
		const shown = next(before?.data);
		if (shown === undefined) return { ok: true, error: null, unsaved: false };
		const laid = shown === null ? null : { id, data: shown, version: before?.version ?? null, updatedAt: now };
		this.#lay(id, laid);
		await this.load();
		if (source.whenAdopted) await source.whenAdopted;
		if (this.mode === 'server' && this.#readFor === null) {
			const failure = await this.reload().then(
				() => null,
				(error: unknown) => error
			);
			// A server that went away turns the collection to the tab, where the change is kept.
			if (isServerDown(failure)) await source.reportFailure();
			if (this.mode === 'server' && this.#readFor === null) {
				this.#restore(id, before);
				if (!options.quiet) this.#deps.toast?.('refused');
				return {
					ok: false,
					error: new CloudError(0, 'unreadable', `The ${this.name} could not be read from the server`),
					unsaved: false
				};
			}
		}
		if (epoch !== source.epoch) {
			this.#restore(id, before);
			return {
				ok: false,
				error: new CloudError(0, 'account-changed', 'The account changed meanwhile'),
				unsaved: false
			};
		}
		if (this.mode === 'session') {
			// A first load that ran meanwhile replaced the rows with the tab's copy: make the change on that.
			const held = this.rows.get(id);
			let changedFrom = before;
			if (laid ? held !== laid : held !== undefined) {
				const again = next(held?.data);
				if (again === undefined) return { ok: true, error: null, unsaved: false };
				this.#lay(id, again === null ? null : { id, data: again, version: held?.version ?? null, updatedAt: now });
				changedFrom = held;
			}
			this.#keepCopy(false);
			const unsaved = !this.#tabOnly && source.holds(this.#resource);
			// Signed in but the server is away: the change waits in the tab for the account to be adopted again.
			if (unsaved) this.#keepUnsent(id, before);
			else if (!this.#tabOnly)
				keepSignedOutChange({
					resource: this.#resource,
					id,
					data: this.rows.get(id)?.data ?? null,
					base: changedFrom?.version ?? null
				});
			this.#notify([id], 'local');
			return { ok: true, error: null, unsaved };
		}
		try {
			await this.#chain(id, next, epoch);
			this.#keepCopy(true);
			this.#notify([id], 'local');
			return { ok: true, error: null, unsaved: false };
		} catch (error) {
			if (isServerDown(error)) await source.reportFailure();
			if ((isServerDown(error) && source.degraded) || isIngestBudget(error)) {
				if (isIngestBudget(error) && source.reportIngestBudget(ingestBudgetEnd(error as CloudError)))
					this.#deps.toast?.('budget');
				this.#keepCopy(false);
				this.#keepUnsent(id, before);
				this.#notify([id], 'local');
				return { ok: true, error: null, unsaved: true };
			}
			const current = this.rows.get(id);
			// After the last conflict the server's row is the one to show, not the row the change started from.
			if (isVersionConflict(error)) this.#lay(id, this.#serverRows.get(id) ?? null);
			else if (current === undefined || current.version === before?.version) this.#restore(id, before);
			if (!options.quiet && !(error instanceof CloudError && error.code === 'account-changed')) {
				this.#log(`Saving the ${this.name} failed:`, error);
				this.#deps.toast?.(isVersionConflict(error) ? 'conflict' : 'refused');
			}
			return { ok: false, error, unsaved: false };
		}
	}

	/** Keeps the row's change, as the view now shows it, for the server to get once it is back. */
	#keepUnsent(id: string, before: SyncedRow<T> | undefined): void {
		const base = this.#serverRows.get(id)?.version ?? before?.version ?? null;
		keepUnsentChange({ resource: this.#resource, id, data: this.rows.get(id)?.data ?? null, base });
	}

	/**
	 * A write that counts only when it was made: in server mode it goes straight through the row's chain,
	 * so a change that another window made first (a version conflict settled against it) can still refuse.
	 * Gives true only when something was written.
	 */
	async claim(id: string, next: Next<T>): Promise<boolean> {
		await this.load();
		if (this.mode === 'session') {
			if (next(this.rows.get(id)?.data) === undefined) return false;
			return (await this.write(id, next, { quiet: true })).ok;
		}
		const epoch = this.#deps.source.epoch;
		let wrote = false;
		try {
			await this.#chain(
				id,
				(current) => {
					const data = next(current);
					wrote = data !== undefined;
					return data;
				},
				epoch
			);
			if (wrote) {
				this.#keepCopy(true);
				this.#notify([id], 'local');
			}
			return wrote;
		} catch (error) {
			if (!isServerDown(error) && !isVersionConflict(error) && !isAccountChanged(error))
				this.#log(`Claiming ${this.name} ${id} failed:`, error);
			return false;
		}
	}

	#lay(id: string, row: SyncedRow<T> | null): void {
		const rows = new Map(this.rows);
		if (row === null) rows.delete(id);
		else rows.set(id, row);
		this.rows = rows;
	}

	#restore(id: string, row: SyncedRow<T> | undefined): void {
		this.#lay(id, row ?? null);
	}

	/** Writes of one row run one after another, each against the version the previous one left. */
	#chain(id: string, next: Next<T>, epoch: number): Promise<void> {
		const previous = this.#chains.get(id) ?? Promise.resolve();
		const run = previous.catch(() => {}).then(() => this.#send(id, next, epoch));
		this.#chains.set(id, run);
		run
			.finally(() => {
				if (this.#chains.get(id) === run) this.#chains.delete(id);
			})
			.catch(() => {});
		return run;
	}

	async #send(id: string, next: Next<T>, epoch: number): Promise<void> {
		// The row as the server last gave it: the overlay of this write is not the server's row.
		let server = this.#serverRows.get(id) ?? null;
		for (let attempt = 1; ; attempt++) {
			if (epoch !== this.#deps.source.epoch)
				throw new CloudError(0, 'account-changed', 'The account changed meanwhile');
			const data = next(server?.data);
			if (data === undefined) return;
			try {
				if (data === null) {
					if (server) await this.#endpoint.remove(this.#deps.client!, id, server.version);
					this.#serverRows.delete(id);
					this.#lay(id, null);
				} else {
					const answer = await this.#endpoint.put(this.#deps.client!, id, data, server?.version ?? 'create');
					const row = {
						id,
						data: this.#endpoint.dataOf(answer),
						version: versionOf(answer),
						updatedAt: (this.#deps.now ?? Date.now)()
					};
					this.#serverRows.set(id, row);
					this.#lay(id, row);
				}
				return;
			} catch (error) {
				if (!isVersionConflict(error)) throw error;
				const current = conflictRow(error);
				server =
					current === null
						? null
						: { id, data: this.#endpoint.dataOf(current), version: versionOf(current), updatedAt: 0 };
				if (server) this.#serverRows.set(id, server);
				else this.#serverRows.delete(id);
				if (attempt >= MAX_ATTEMPTS) throw error;
			}
		}
	}

	#serverRows = new Map<string, SyncedRow<T>>();

	/** Takes server rows that arrived by other means, but only those newer than the row held. */
	hold(rows: unknown[]): void {
		if (!this.loaded || this.mode !== 'server') return;
		const taken: string[] = [];
		const next = new Map(this.rows);
		for (const raw of rows) {
			const id = this.#endpoint.idOf(raw);
			const version = versionOf(raw);
			const held = next.get(id);
			if (version === null || (held?.version != null && held.version >= version) || this.#chains.has(id)) continue;
			const row = { id, data: this.#endpoint.dataOf(raw), version, updatedAt: 0 };
			next.set(id, row);
			this.#serverRows.set(id, row);
			taken.push(id);
		}
		if (taken.length === 0) return;
		this.rows = next;
		this.#keepCopy(true);
		this.#notify(taken, 'server');
	}

	forget(ids: string[]): void {
		const next = new Map(this.rows);
		for (const id of ids) {
			next.delete(id);
			this.#serverRows.delete(id);
		}
		this.rows = next;
		this.#keepCopy(this.mode === 'server');
		this.#notify(ids, 'server');
	}
}
