/**
 * The durable local store of the desktop program: what the user keeps (the account data's local copies, the
 * planners' lists, finished runs) lives in the program's database rather than in the web view's session
 * storage, which ends with the program. The page reads it synchronously: every small key is read once before
 * the stores hydrate, and a Storage-like facade answers from memory; writes go behind in batches, durable
 * within a second of the change, and the close-time flush writes what still waits.
 *
 * As a web site nothing changes: every tab key stays in the tab's session storage.
 */
import { debounce } from './flush';
import { reportSaved, reportUnreadable, reportUnsaved } from './warnings';

/** The shell's local store commands, as `invoke` of the bridge reaches them. */
export type LocalStoreInvoke = <T>(command: string, args?: Record<string, unknown>) => Promise<T>;

export const LOCAL_STORE_FILE = 'local-store.db';
/** The small keys, read before the stores hydrate: one read of each prefix. */
export const HYDRATED_PREFIXES = ['tq-manager/', 'tq-manager:'] as const;
/**
 * The saved Live sessions, one key each: too many and too large to read at start, they are read when the
 * sessions are first shown.
 */
export const LIVE_SESSIONS_AREA = 'tq-manager.live-sessions/';
/** Areas read on demand rather than at start. */
export const LAZY_AREAS: readonly string[] = [LIVE_SESSIONS_AREA];
/** A change is written at most this long after it was made (the first unsaved change starts the timer). */
export const WRITE_BEHIND_MS = 250;
/** A failed write is tried again after this long. */
export const RETRY_MS = 5000;
/** What the store takes: one value and one write (in UTF-8 bytes). */
export const MAX_VALUE_BYTES = 8 * 1024 * 1024;
export const MAX_WRITE_BYTES = 64 * 1024 * 1024;

/**
 * Tab keys whose value truly belongs to one run of the page: they stay in session storage on the desktop too.
 * Every other tab key holds something the user keeps and goes to the local store.
 */
export const PER_RUN_TAB_KEYS: readonly string[] = [
	// reload marker of a tool frame, a sign-in under way
	'tq-manager:tool-reload',
	'tq-manager/signing-in',
	'tq-manager/set-aside-told',
	// open panels and sub-pages
	'tq-manager/live-tab',
	'tq-manager/header-live-open',
	'tq-manager/flips-ask-hidden',
	// view filters
	'tq-manager/prices-tab',
	'tq-manager/prices-source',
	'tq-manager/prices-seen-equipment',
	'tq-manager/prices-seen-best',
	'tq-manager/flips-positions-city',
	'tq-manager/flips-city',
	'tq-manager/flips-folded',
	'tq-manager/flips-history-period',
	'tq-manager/crafting-min-daily-sell',
	'tq-manager/journal-tab',
	'tq-manager/journal-status',
	'tq-manager/live-summary-view',
	'tq-manager/summary-period',
	'tq-manager/production-view',
	'tq-manager/world-layers',
	// caches of fetched market data, fetched again in the next run
	'tq-manager/tqdp-cache',
	'tq-manager:crafting-daily-sales'
];
const perRun = new Set(PER_RUN_TAB_KEYS);

const CORRUPT_SUFFIX = /:corrupt-\d+$/;

export type TabRoute = 'local' | 'tab';

/** Where a tab key lives on the desktop. A backup of an unreadable value (":corrupt-" and a time) follows its key. */
export function routeOf(key: string): TabRoute {
	const base = key.replace(CORRUPT_SUFFIX, '');
	if (LAZY_AREAS.some((area) => base.startsWith(area))) return 'local';
	if (!base.startsWith('tq-manager/') && !base.startsWith('tq-manager:')) return 'tab';
	return perRun.has(base) ? 'tab' : 'local';
}

const KEY_PATTERN = /^[A-Za-z0-9\-_/:.]{1,200}$/;

/** Whether the store takes this key (1 to 200 bytes of A-Z a-z 0-9 and - _ / : .). */
export function isStoreKey(key: string): boolean {
	return KEY_PATTERN.test(key);
}

/** UTF-8 length, counted only when the text could be near a limit. */
function byteLength(text: string, limit: number): number {
	if (text.length * 3 <= limit) return text.length;
	return new TextEncoder().encode(text).length;
}

interface StoredEntry {
	key: string;
	value: string;
}

/** The local store's values in memory, with the writes that have not reached the database yet. */
export class LocalStore {
	readonly #invoke: LocalStoreInvoke;
	readonly #values = new Map<string, string>();
	/** Key -> the text to write, or null to remove. */
	#dirty = new Map<string, string | null>();
	#hydrated = false;
	#hydrating: Promise<void> | null = null;
	/**
	 * The start's read failed: what is kept is not in memory, so no write goes out before a read has
	 * succeeded, or the page's values would replace kept ones it never saw.
	 */
	#unread = false;
	/** Keys changed in this run: a later read (hydration, an area read on demand) must not bring back older values. */
	readonly #touched = new Set<string>();
	readonly #areas = new Map<string, Promise<void>>();
	#chain: Promise<void> = Promise.resolve();
	// Both join the close-time flush, so what waits (or waits for another try) is written before the window goes.
	readonly #save = debounce(() => this.#writeBatch(), WRITE_BEHIND_MS);
	readonly #retry = debounce(() => this.#writeBatch(), RETRY_MS);

	constructor(invoke: LocalStoreInvoke) {
		this.#invoke = invoke;
	}

	get hydrated(): boolean {
		return this.#hydrated;
	}

	/**
	 * Reads every key under the prefix into memory (once). A failure is logged and reported as a storage
	 * warning, and the store starts empty so that the page still runs; its writes wait until a read succeeds.
	 * Values changed before the read finished are kept over the stored ones.
	 */
	hydrate(): Promise<void> {
		this.#hydrating ??= (async () => {
			try {
				await this.#readHydrated();
			} catch (error) {
				console.error('Reading the local store failed:', error);
				this.#unread = true;
				reportUnreadable({ key: LOCAL_STORE_FILE, backupKey: null });
			}
			this.#hydrated = true;
		})();
		return this.#hydrating;
	}

	#readHydrated(): Promise<void> {
		return Promise.all(HYDRATED_PREFIXES.map((prefix) => this.#read(prefix))).then(() => {});
	}

	/** Reads an area kept out of the start (once; a failure is logged and may be tried again). */
	loadArea(area: string): Promise<void> {
		let loading = this.#areas.get(area);
		if (!loading) {
			loading = this.#read(area).catch((error) => {
				this.#areas.delete(area);
				console.error('Reading the local store failed:', error);
			});
			this.#areas.set(area, loading);
		}
		return loading;
	}

	/** Every area read on demand, so that whatever lists the keys sees them all (a reset of all data). */
	loadAreas(): Promise<void> {
		return Promise.all(LAZY_AREAS.map((area) => this.loadArea(area))).then(() => {});
	}

	async #read(prefix: string) {
		const rows = await this.#invoke<StoredEntry[]>('local_store_read_prefix', { prefix });
		for (const row of Array.isArray(rows) ? rows : []) {
			if (!row || typeof row.key !== 'string' || typeof row.value !== 'string') continue;
			if (this.#touched.has(row.key) || routeOf(row.key) !== 'local') continue;
			this.#values.set(row.key, row.value);
		}
	}

	// ---- the synchronous facade

	get length(): number {
		return this.#values.size;
	}

	key(index: number): string | null {
		let i = 0;
		for (const key of this.#values.keys()) if (i++ === index) return key;
		return null;
	}

	keys(): string[] {
		return [...this.#values.keys()];
	}

	getItem(key: string): string | null {
		return this.#values.get(key) ?? null;
	}

	/** Throws, as a full storage does, for a key or value the store would refuse, so the caller knows at once. */
	setItem(key: string, value: string): void {
		if (!isStoreKey(key)) throw new DOMException(`invalid-key: ${key}`, 'InvalidCharacterError');
		if (byteLength(value, MAX_VALUE_BYTES) > MAX_VALUE_BYTES)
			throw new DOMException(`too-large: ${key}`, 'QuotaExceededError');
		if (this.#values.get(key) === value && !this.#dirty.has(key)) return;
		this.#values.set(key, value);
		this.#mark(key, value);
	}

	removeItem(key: string): void {
		const known = this.#hydrated && !LAZY_AREAS.some((area) => key.startsWith(area) && !this.#areas.has(area));
		if (!this.#values.has(key) && known) return;
		this.#values.delete(key);
		if (isStoreKey(key)) this.#mark(key, null);
	}

	/** Whether changes wait for the database (tests and the close-time flush). */
	pending(): boolean {
		return this.#dirty.size > 0;
	}

	/** Writes what waits now; resolves when it is in the database (or the write failed). */
	async flush(): Promise<void> {
		this.#retry.cancel();
		if (this.#dirty.size > 0) {
			this.#save.cancel();
			await this.#writeBatch();
		}
		await this.#chain;
	}

	#mark(key: string, value: string | null) {
		this.#touched.add(key);
		this.#dirty.set(key, value);
		// The first unsaved change starts the timer; later ones join the same batch.
		if (!this.#save.pending()) this.#save();
	}

	/** One batch: the waiting writes in as few transactions as the size limit allows, then the removals. */
	#writeBatch(): Promise<void> {
		const run = this.#chain.then(async () => {
			if (this.#dirty.size === 0) return;
			const batch = this.#dirty;
			this.#dirty = new Map();
			const writes: StoredEntry[] = [];
			const removes: string[] = [];
			for (const [key, value] of batch) {
				if (value === null) removes.push(key);
				else writes.push({ key, value });
			}
			try {
				if (this.#unread) {
					await this.#readHydrated();
					this.#unread = false;
				}
				for (const chunk of chunks(writes)) await this.#invoke('local_store_write', { entries: chunk });
				if (removes.length > 0) await this.#invoke('local_store_remove', { keys: removes });
				this.#retry.cancel();
				reportSaved(LOCAL_STORE_FILE);
			} catch (error) {
				// Nothing is dropped: what failed waits again, under any newer change of the same key.
				for (const [key, value] of batch) if (!this.#dirty.has(key)) this.#dirty.set(key, value);
				reportUnsaved(LOCAL_STORE_FILE, error);
				if (!this.#retry.pending()) this.#retry();
			}
		});
		this.#chain = run.catch(() => {});
		return run;
	}
}

/** The entries split so that no write exceeds the store's limit for one write. */
function chunks(entries: StoredEntry[]): StoredEntry[][] {
	const out: StoredEntry[][] = [];
	let current: StoredEntry[] = [];
	let size = 0;
	for (const entry of entries) {
		const bytes = byteLength(entry.key, MAX_WRITE_BYTES) + byteLength(entry.value, MAX_VALUE_BYTES * 2);
		if (current.length > 0 && size + bytes > MAX_WRITE_BYTES) {
			out.push(current);
			current = [];
			size = 0;
		}
		current.push(entry);
		size += bytes;
	}
	if (current.length > 0) out.push(current);
	return out;
}

export type TabStorageLike = Pick<Storage, 'getItem' | 'setItem' | 'removeItem' | 'key' | 'length'>;

/** One storage over both halves: each key goes where `routeOf` sends it; listing gives the local keys first. */
export function routedStorage(local: LocalStore, tab: () => TabStorageLike | undefined): TabStorageLike {
	const of = (key: string): TabStorageLike | undefined => (routeOf(key) === 'local' ? local : tab());
	const listed = (): string[] => {
		const out = local.keys();
		const session = tab();
		if (session) {
			for (let i = 0; i < session.length; i++) {
				const key = session.key(i);
				if (key !== null && routeOf(key) === 'tab') out.push(key);
			}
		}
		return out;
	};
	return {
		get length() {
			return listed().length;
		},
		key: (index: number) => listed()[index] ?? null,
		getItem: (key: string) => of(key)?.getItem(key) ?? null,
		setItem(key: string, value: string) {
			const storage = of(key);
			if (!storage) throw new DOMException('The tab has no storage', 'QuotaExceededError');
			storage.setItem(key, value);
		},
		removeItem: (key: string) => of(key)?.removeItem(key)
	};
}

const session = (): TabStorageLike | undefined => (typeof sessionStorage === 'undefined' ? undefined : sessionStorage);

let desktopStore: LocalStore | null = null;
let desktopStorage: TabStorageLike | null = null;

/**
 * Turns the local store on (the desktop program's start). Resolves once its values are in memory, so that
 * whatever the page reads synchronously afterwards is what was kept.
 */
export function startLocalStore(invoke: LocalStoreInvoke): Promise<void> {
	if (!desktopStore) {
		desktopStore = new LocalStore(invoke);
		desktopStorage = routedStorage(desktopStore, session);
	}
	return desktopStore.hydrate();
}

/** The local store of this run, or null as a web site. */
export function localStore(): LocalStore | null {
	return desktopStore;
}

/** The storage of the tab's keys: routed on the desktop, the tab's session storage as a web site. */
export function tabStorage(): TabStorageLike | undefined {
	return desktopStorage ?? session();
}
