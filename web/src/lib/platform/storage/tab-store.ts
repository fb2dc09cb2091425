/**
 * The tab's copy of the account data, in session storage: one key per collection, the account the copy
 * belongs to, the list of units not yet sent to the account, and the copy set aside when a session ended.
 * In the desktop program the keys that hold what the user keeps live in the durable local store instead
 * (see `tabStorage`). Every function answers and never throws: a tab without storage simply keeps nothing.
 */
import { tabStorage } from '$lib/platform/storage/local-store';

export const TAB_PREFIX = 'tq-manager';
export const TAB_ACCOUNT_KEY = 'tq-manager/tab-account';
export const UNSENT_KEY = 'tq-manager/unsent-data';
export const ASIDE_PREFIX = 'tq-manager/aside/';
export const ASIDE_ACCOUNT_KEY = 'tq-manager/aside-account';
export const MARKET_CACHE_KEY = 'tq-manager/tqdp-cache';
/** The account a copy kept after signing out came from, and since when it is the device's. */
export const KEPT_ACCOUNT_KEY = 'tq-manager/kept-account';
const DATA_PREFIX = 'tq-manager/data/';

export type TabStorage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem' | 'key' | 'length'>;

let storageOf: () => TabStorage | undefined = tabStorage;

/** Points the tab store at another storage (tests). */
export function useTabStorage(storage: () => TabStorage | undefined): void {
	storageOf = storage;
}

export function tabDataKey(resource: string, name: string): string {
	return `${DATA_PREFIX}${resource}/${name}`;
}

/** The resource a data key belongs to, or null for other keys. */
export function resourceOfKey(key: string): string | null {
	if (!key.startsWith(DATA_PREFIX)) return null;
	const rest = key.slice(DATA_PREFIX.length);
	const slash = rest.indexOf('/');
	return slash > 0 ? rest.slice(0, slash) : null;
}

function keys(): string[] {
	const storage = storageOf();
	if (!storage) return [];
	const out: string[] = [];
	for (let i = 0; i < storage.length; i++) {
		const key = storage.key(i);
		if (key !== null) out.push(key);
	}
	return out;
}

export function readTabJson<T>(key: string, fallback: T): T {
	try {
		const text = storageOf()?.getItem(key);
		if (text === null || text === undefined) return fallback;
		return JSON.parse(text) as T;
	} catch {
		return fallback;
	}
}

export function writeTabJson(key: string, value: unknown): boolean {
	try {
		const storage = storageOf();
		if (!storage) return false;
		storage.setItem(key, JSON.stringify(value));
		return true;
	} catch (error) {
		console.error(`The tab could not keep "${key}":`, error);
		return false;
	}
}

/** As `writeTabJson`, but a full storage first gives up the market-data cache and tries once more. */
export function writeTabJsonMakingRoom(key: string, value: unknown): boolean {
	if (writeTabJson(key, value)) return true;
	if (key === MARKET_CACHE_KEY) return false;
	removeTabKey(MARKET_CACHE_KEY);
	return writeTabJson(key, value);
}

export function removeTabKey(key: string): void {
	try {
		storageOf()?.removeItem(key);
	} catch {
		// Nothing to remove from a storage that cannot be used.
	}
}

/** Removes the data keys of the matching resources; without a filter also the unsent list. */
export function clearTabData(filter?: (resource: string) => boolean): void {
	for (const key of keys()) {
		const resource = resourceOfKey(key);
		if (resource !== null && (!filter || filter(resource))) removeTabKey(key);
	}
	if (!filter) {
		removeTabKey(UNSENT_KEY);
		removeTabKey(KEPT_ACCOUNT_KEY);
	}
}

type ForgetListener = (filter: (resource: string) => boolean) => void;
const forgetListeners = new Set<ForgetListener>();

/**
 * Calls back whenever the tab's data of matching resources is dropped because the tab no longer belongs to
 * its account: for a copy kept outside the data keys (the desktop's saved Live sessions, one key each).
 * Returns the function that stops it.
 */
export function onTabDataForgotten(listener: ForgetListener): () => void {
	forgetListeners.add(listener);
	return () => void forgetListeners.delete(listener);
}

/**
 * As `clearTabData`, for data that goes because its account left the tab (signed out, another account), not
 * because it was carried into the account: the copies kept outside the data keys go too.
 */
export function forgetTabData(filter?: (resource: string) => boolean): void {
	clearTabData(filter);
	for (const listener of [...forgetListeners]) {
		try {
			listener(filter ?? (() => true));
		} catch (error) {
			console.error('Dropping a copy of the tab failed:', error);
		}
	}
}

export function clearAllTabData(): void {
	for (const key of keys()) if (key.startsWith(TAB_PREFIX)) removeTabKey(key);
}

/** Every collection copy of the tab: the data key with its [id, entry] pairs. */
export function tabCopies(): { key: string; resource: string; name: string; pairs: [string, { data: unknown }][] }[] {
	const out = [];
	for (const key of keys()) {
		const resource = resourceOfKey(key);
		if (resource === null) continue;
		const value = readTabJson<unknown>(key, null);
		if (!Array.isArray(value)) continue;
		const pairs = value.filter(
			(p): p is [string, { data: unknown }] =>
				Array.isArray(p) && typeof p[0] === 'string' && !!p[1] && typeof p[1] === 'object'
		);
		out.push({ key, resource, name: key.slice(DATA_PREFIX.length + resource.length + 1), pairs });
	}
	return out;
}

export function tabOwner(): string | null {
	const owner = readTabJson<unknown>(TAB_ACCOUNT_KEY, null);
	return typeof owner === 'string' && owner !== '' ? owner : null;
}

export function setTabOwner(account: string | null): void {
	if (account === null) removeTabKey(TAB_ACCOUNT_KEY);
	else writeTabJson(TAB_ACCOUNT_KEY, account);
}

export interface KeptCopy {
	account: string;
	/** From this time on the rows changed are the device's changes, made while signed out. */
	since: number;
}

/** The account whose copy the device kept when it signed out, or null. */
export function keptCopy(): KeptCopy | null {
	const kept = readTabJson<Partial<KeptCopy> | null>(KEPT_ACCOUNT_KEY, null);
	if (
		!kept ||
		typeof kept.account !== 'string' ||
		kept.account === '' ||
		typeof kept.since !== 'number' ||
		!Number.isFinite(kept.since)
	)
		return null;
	return { account: kept.account, since: kept.since };
}

/**
 * The account leaves, its copy stays as the device's: the rows it showed keep showing while signed out and
 * outlive restarts. The account is remembered, so that the next sign-in carries into it only what is its own.
 */
export function keepTabCopy(account: string, now: number): void {
	writeTabJson(KEPT_ACCOUNT_KEY, { account, since: now } satisfies KeptCopy);
}

export function asideAccount(): string | null {
	const owner = readTabJson<unknown>(ASIDE_ACCOUNT_KEY, null);
	return typeof owner === 'string' && owner !== '' ? owner : null;
}

function isDataOrUnsent(key: string): boolean {
	return key === UNSENT_KEY || resourceOfKey(key) !== null;
}

/** Moves every data key and the unsent list aside for the account whose session ended. */
export function setAsideSessionData(account: string): void {
	dropAside();
	const failed: string[] = [];
	for (const key of keys()) {
		if (!isDataOrUnsent(key)) continue;
		const text = storageOf()?.getItem(key);
		if (text === null || text === undefined) continue;
		try {
			storageOf()?.setItem(ASIDE_PREFIX + key, text);
			removeTabKey(key);
		} catch {
			failed.push(key);
		}
	}
	writeTabJson(ASIDE_ACCOUNT_KEY, account);
	if (failed.length > 0) throw new Error(`The tab had no room to set aside ${failed.join(', ')}`);
}

function merge(current: unknown, aside: unknown): unknown {
	if (current === undefined) return aside;
	if (Array.isArray(current) && Array.isArray(aside)) {
		const pairs = (list: unknown[]) => list.every((p) => Array.isArray(p) && typeof p[0] === 'string');
		if (pairs(current) && pairs(aside)) {
			const ids = new Set(current.map((p) => (p as [string])[0]));
			return [...current, ...aside.filter((p) => !ids.has((p as [string])[0]))];
		}
		const seen = new Set(current.map((item) => JSON.stringify(item)));
		return [...current, ...aside.filter((item) => !seen.has(JSON.stringify(item)))];
	}
	if (current && aside && typeof current === 'object' && typeof aside === 'object') return { ...aside, ...current };
	return current;
}

/** Gives back the set-aside keys accepted by the filter, merged with what the tab holds now. */
export function restoreAside(filter: (resource: string) => boolean = () => true): void {
	const failed: string[] = [];
	for (const asideKey of keys()) {
		if (!asideKey.startsWith(ASIDE_PREFIX)) continue;
		const key = asideKey.slice(ASIDE_PREFIX.length);
		const resource = resourceOfKey(key);
		if (key === UNSENT_KEY || (resource !== null && filter(resource))) {
			const aside = readTabJson<unknown>(asideKey, undefined);
			const current = readTabJson<unknown>(key, undefined);
			if (aside !== undefined && !writeTabJson(key, merge(current, aside))) failed.push(key);
		}
	}
	dropAside();
	if (failed.length > 0) throw new Error(`The tab had no room to give back ${failed.join(', ')}`);
}

export function dropAside(): void {
	for (const key of keys()) if (key.startsWith(ASIDE_PREFIX)) removeTabKey(key);
	removeTabKey(ASIDE_ACCOUNT_KEY);
}
