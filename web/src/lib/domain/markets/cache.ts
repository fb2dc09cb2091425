/**
 * The answers of the market-data service, kept per kind, host and item with the time they were fetched,
 * so that repeated visits within a kind's freshness make no request. The background work keeps a snapshot
 * in the tab and restores it at start; every query waits for that restore first (the gate).
 */
export const DAY_MS = 86400000;
export const MAX_ENTRIES = 20000;
export const SNAPSHOT_VERSION = 4;
export const SNAPSHOT_LIMIT_CHARS = 2000000;

const FRESHNESS_MS: Record<string, number> = {
	prices: 600000,
	history: 3600000,
	series: 3600000,
	gold: 600000
};

/** Kinds kept in the tab snapshot, in order, with their entry limits. */
const SNAPSHOT_KINDS: [string, number][] = [
	['prices', 1500],
	['history', 100],
	['series', 50]
];

export interface CacheEntry<R = unknown> {
	/** Time of the fetch that produced the rows; 0 when they hold only live quotes. */
	at: number;
	/** Latest time the entry was written or refreshed. */
	seen: number;
	rows: R[];
}

export type SnapshotEntry = [key: string, at: number, rows: unknown[], seen: number];
export interface CacheSnapshot {
	v: number;
	entries: SnapshotEntry[];
}

export const kindName = (kind: string) => kind.split(':')[0];

export function freshnessOf(kind: string): number {
	return Math.min(FRESHNESS_MS[kindName(kind)] ?? FRESHNESS_MS.prices, DAY_MS);
}

export function cacheKey(kind: string, host: string, id: string): string {
	return `${kind}|${host}|${id}`;
}

export type Merge<R> = (cached: R[], fetched: R[], now: number) => R[];

export class MarketCache {
	readonly #entries = new Map<string, CacheEntry>();
	readonly #listeners = new Set<(kind: string) => void>();
	#gate: Promise<void> = Promise.resolve();

	get size(): number {
		return this.#entries.size;
	}

	/** What every query awaits first: the restore from the tab. */
	get gate(): Promise<void> {
		return this.#gate;
	}

	setGate(gate: Promise<unknown>): void {
		this.#gate = gate.then(
			() => {},
			() => {}
		);
	}

	entry<R>(kind: string, host: string, id: string): CacheEntry<R> | undefined {
		return this.#entries.get(cacheKey(kind, host, id)) as CacheEntry<R> | undefined;
	}

	/** Rows fetched within `maxAgeMs` (the kind's freshness when not given). */
	fresh<R>(kind: string, host: string, id: string, now: number, maxAgeMs?: number): R[] | undefined {
		const entry = this.entry<R>(kind, host, id);
		if (!entry || entry.at <= 0) return undefined;
		const age = Math.min(maxAgeMs ?? freshnessOf(kind), DAY_MS);
		return now - entry.at < age ? entry.rows : undefined;
	}

	/** Rows seen within a day, fresh or not (with folded live quotes). */
	recent<R>(kind: string, host: string, id: string, now: number): R[] | undefined {
		const entry = this.entry<R>(kind, host, id);
		return entry && now - entry.seen < DAY_MS ? entry.rows : undefined;
	}

	seenAt(kind: string, host: string, id: string): number {
		return this.entry(kind, host, id)?.seen ?? 0;
	}

	store<R>(kind: string, host: string, id: string, rows: R[], now: number, merge?: Merge<R>): void {
		const previous = this.entry<R>(kind, host, id);
		const merged = merge && previous ? merge(previous.rows, rows, now) : rows;
		this.#put(cacheKey(kind, host, id), { at: now, seen: Math.max(now, previous?.seen ?? 0), rows: merged });
		this.#emit(kind);
	}

	/** Changes an entry's rows without making it fresh: `at` stays (0 for a new entry). */
	update<R>(kind: string, host: string, id: string, change: (rows: R[]) => R[], seen: number): void {
		const previous = this.entry<R>(kind, host, id);
		const rows = change(previous?.rows ?? []);
		this.#put(cacheKey(kind, host, id), { at: previous?.at ?? 0, seen: Math.max(seen, previous?.seen ?? 0), rows });
		this.#emit(kind);
	}

	/** The ids of a kind and host seen within a day. */
	idsOf(kind: string, host: string, now: number): string[] {
		const prefix = `${kind}|${host}|`;
		const ids: string[] = [];
		for (const [key, entry] of this.#entries) {
			if (key.startsWith(prefix) && now - entry.seen < DAY_MS) ids.push(key.slice(prefix.length));
		}
		return ids;
	}

	onChange(listener: (kind: string) => void): () => void {
		this.#listeners.add(listener);
		return () => this.#listeners.delete(listener);
	}

	snapshot(now: number, limit = SNAPSHOT_LIMIT_CHARS): CacheSnapshot {
		const chosen: SnapshotEntry[] = [];
		for (const [kind, max] of SNAPSHOT_KINDS) {
			const ofKind: SnapshotEntry[] = [];
			for (const [key, e] of this.#entries) {
				if (kindName(key.slice(0, key.indexOf('|'))) === kind && now - e.seen < DAY_MS)
					ofKind.push([key, e.at, e.rows, e.seen]);
			}
			ofKind.sort((a, b) => b[3] - a[3]);
			chosen.push(...ofKind.slice(0, max));
		}
		const entries: SnapshotEntry[] = [];
		let total = 0;
		for (const entry of chosen) {
			const length = JSON.stringify(entry).length + 1;
			if (total + length > limit) break;
			total += length;
			entries.push(entry);
		}
		return { v: SNAPSHOT_VERSION, entries };
	}

	restore(snapshot: unknown, now: number): void {
		if (!snapshot || typeof snapshot !== 'object') return;
		const { v, entries } = snapshot as { v?: unknown; entries?: unknown };
		if (v !== SNAPSHOT_VERSION || !Array.isArray(entries)) return;
		const valid = entries.filter(
			(e): e is SnapshotEntry =>
				Array.isArray(e) && typeof e[0] === 'string' && Number.isFinite(e[1]) && Array.isArray(e[2])
		);
		const seenOf = (e: SnapshotEntry) => (Number.isFinite(e[3]) ? e[3] : e[1]);
		valid.sort((a, b) => seenOf(a) - seenOf(b));
		const kinds = new Set<string>();
		for (const e of valid) {
			const seen = seenOf(e);
			if (now - seen >= DAY_MS) continue;
			const held = this.#entries.get(e[0]);
			if (held && held.seen >= seen) continue;
			this.#put(e[0], { at: e[1], seen, rows: e[2] });
			kinds.add(e[0].slice(0, e[0].indexOf('|')));
		}
		for (const kind of kinds) this.#emit(kind);
	}

	clear(): void {
		this.#entries.clear();
	}

	#put(key: string, entry: CacheEntry): void {
		this.#entries.delete(key);
		this.#entries.set(key, entry);
		while (this.#entries.size > MAX_ENTRIES) this.#entries.delete(this.#entries.keys().next().value as string);
	}

	#emit(kind: string): void {
		for (const listener of this.#listeners) {
			try {
				listener(kind);
			} catch (error) {
				console.error('A market cache listener failed:', error);
			}
		}
	}
}

export const marketCache = new MarketCache();
