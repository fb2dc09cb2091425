/**
 * Carrying a signed-out tab's data into the account at sign-in. Units go one at a time, as creations, in
 * a fixed order (a character before its specs). A server that goes away stops the carry at once and
 * leaves the tab as it was, so the next adoption carries again: what already arrived then meets a version
 * conflict with equal data and counts as done, so nothing is sent twice and nothing is lost.
 */
import { CloudError, conflictRow, isServerDown, isVersionConflict, type CloudClient, type Row } from './client';
import {
	clearTabData,
	keptCopy,
	readTabJson,
	removeTabKey,
	tabCopies,
	UNSENT_KEY,
	writeTabJson,
	type KeptCopy
} from '$lib/platform/storage/tab-store';
import { requestPath } from '$lib/platform/net/path';
import { COUNTERS_KEY, countersToSet, readCounters, readTabCounters, type Counters } from './launch-counters';
import { isCountersOnly, isUnsentChange, type UnsentChange } from './unsent-changes';

export interface CarryUnit {
	resource: string;
	id: string;
	data: unknown;
	/** A launched craft's progress counters, to be set after the launch. */
	counters?: unknown;
	told?: boolean;
}

const split = (id: string) => {
	const first = id.indexOf('|');
	const last = id.lastIndexOf('|');
	if (first < 0 || first === last) throw new Error(`Not a price checkpoint: ${id}`);
	return [id.slice(0, first), id.slice(first + 1, last), id.slice(last + 1)];
};

/** The resources carried into an account, in the order they are sent, with the path of one unit. */
export const CARRIED: readonly { resource: string; path: (id: string) => string; create: boolean }[] = [
	{ resource: 'settings', path: (id) => requestPath('settings', id), create: true },
	{ resource: 'characters', path: (id) => requestPath('characters', id), create: true },
	{ resource: 'character-specs', path: (id) => requestPath('characters', id, 'specs'), create: true },
	{ resource: 'character-settings', path: (id) => requestPath('characters', id, 'settings'), create: true },
	{ resource: 'character-journal', path: (id) => requestPath('characters', id, 'journal'), create: true },
	{ resource: 'templates', path: (id) => requestPath('templates', id), create: true },
	{ resource: 'launched-crafts', path: (id) => requestPath('launched-crafts', id), create: true },
	{ resource: 'watch-items', path: (id) => requestPath('watch-items', id), create: true },
	{ resource: 'price-alerts', path: (id) => requestPath('price-alerts', id), create: true },
	{ resource: 'price-checkpoints', path: (id) => requestPath('price-checkpoints', ...split(id)), create: true },
	{ resource: 'flip-rules', path: (id) => requestPath('flip-rules', id), create: true },
	{ resource: 'flip-lots', path: (id) => requestPath('flips', 'lots', id), create: true },
	{ resource: 'market-asked', path: (id) => requestPath('market', 'asked', id), create: false },
	{ resource: 'market-declined', path: (id) => requestPath('market', 'declined', id), create: false },
	{ resource: 'farm-sites', path: (id) => requestPath('farm-sites', id), create: true }
];
const ORDER = new Map(CARRIED.map((entry, index) => [entry.resource, index]));

/** Resources whose unit is stored again under a new id when the server holds other data at its id. */
const RENAMED = new Set(['templates', 'launched-crafts', 'flip-lots']);
const MAX_RENAMES = 3;

const REFUSED_CODES = new Set([
	'bad-request',
	'unknown-setting',
	'payload-too-large',
	'demo-read-only',
	'unknown-character',
	'precondition-required',
	'query-timeout'
]);
const KNOWN_CODES = new Set([
	...REFUSED_CODES,
	'unauthorized',
	'not-found',
	'version-conflict',
	'source-known',
	'craft-finished',
	'account-changed',
	'rate-limited',
	'ingest-budget',
	'database-unavailable',
	'internal'
]);

/** Whether the failure carries one of the codes by which the server refuses a unit for good. */
export const isRefusedCode = (error: unknown) => error instanceof CloudError && REFUSED_CODES.has(error.code);

/** Whether the server refused a unit for good (it is then dropped) rather than failing for now. */
export function isRefusal(error: unknown): boolean {
	if (!(error instanceof CloudError)) return true;
	if (error.status === 0) return false;
	if (REFUSED_CODES.has(error.code)) return true;
	return !KNOWN_CODES.has(error.code) && !isServerDown(error);
}

export function newId(prefix: string, now = Date.now()): string {
	let tail = '';
	for (let i = 0; i < 5; i++) tail += Math.floor(Math.random() * 36).toString(36);
	return `${prefix}${now.toString(36)}_${tail}`;
}

const withoutMeta = (value: unknown) => {
	if (!value || typeof value !== 'object') return value;
	const { id: _id, version: _version, updatedAt: _updatedAt, ...rest } = value as Record<string, unknown>;
	return rest;
};

function sameData(resource: string, server: unknown, data: unknown): boolean {
	const pick = RENAMED.has(resource) ? withoutMeta : (v: unknown) => (v && typeof v === 'object' ? withoutMeta(v) : v);
	return stableJson(pick(server)) === stableJson(pick(data));
}

function stableJson(value: unknown): string {
	if (Array.isArray(value)) return `[${value.map(stableJson).join(',')}]`;
	if (value && typeof value === 'object') {
		const entries = Object.entries(value as Record<string, unknown>).sort(([a], [b]) => (a < b ? -1 : 1));
		return `{${entries.map(([k, v]) => `${JSON.stringify(k)}:${stableJson(v)}`).join(',')}}`;
	}
	return JSON.stringify(value) ?? 'null';
}

function isUnit(value: unknown): value is CarryUnit {
	const unit = value as CarryUnit;
	return !!unit && typeof unit === 'object' && typeof unit.id === 'string' && ORDER.has(unit.resource);
}

/**
 * The units to send: the unsent list first, then, when carrying, the entries of the tab's copies. A copy the
 * device kept when an account signed out gives that account the rows changed since (its own rows as changes
 * on the versions they were read at, so nothing it holds comes back twice) and gives any other account only
 * the rows made on the device since: what came from one account never reaches another.
 */
function collect(carry: boolean, account: string): { units: CarryUnit[]; unsent: CarryUnit[] } {
	const kept = carry ? keptCopy() : null;
	const foreign = kept !== null && kept.account !== account;
	const stored = foreign ? [] : readTabJson<unknown>(UNSENT_KEY, []);
	const unsent: CarryUnit[] = Array.isArray(stored) ? stored.filter(isUnit) : [];
	const units = [...unsent];
	if (carry) {
		const seen = new Set(units.map((u) => `${u.resource}\n${u.id}`));
		for (const copy of tabCopies()) {
			if (!ORDER.has(copy.resource)) continue;
			for (const [id, entry] of copy.pairs) {
				if (seen.has(`${copy.resource}\n${id}`)) continue;
				seen.add(`${copy.resource}\n${id}`);
				const unit = keptUnit(copy.resource, id, entry as KeptEntry, kept, foreign);
				if (unit) units.push(unit);
			}
		}
	}
	return { units: units.sort((a, b) => ORDER.get(a.resource)! - ORDER.get(b.resource)!), unsent };
}

interface KeptEntry {
	data: unknown;
	version?: unknown;
	updatedAt?: unknown;
}

function keptUnit(
	resource: string,
	id: string,
	entry: KeptEntry,
	kept: KeptCopy | null,
	foreign: boolean
): CarryUnit | null {
	if (kept === null) return { resource, id, data: entry.data };
	const version = versionOf(entry);
	const changed = Number(entry.updatedAt) >= kept.since;
	if (version === null) return foreign && !changed ? null : { resource, id, data: entry.data };
	if (foreign || !changed) return null;
	return { resource, id, data: entry.data, base: version } as CarryUnit & UnsentChange;
}

const anyRow = (body: unknown): Row | null =>
	body && typeof body === 'object' ? ({ version: 1, ...body } as Row) : null;

const versionOf = (row: unknown): number | null => {
	const v = (row as { version?: unknown } | null)?.version;
	return typeof v === 'number' && Number.isSafeInteger(v) && v >= 1 ? v : null;
};

/**
 * Makes a change kept while the server was away on the server's row: on the version it was made on, or, when
 * the row changed meanwhile, on the server's current version (the user's later change wins). A row already
 * as the change leaves it counts as done, so a change sent twice after an interruption is made once.
 */
async function replay(client: CloudClient, unit: UnsentChange): Promise<void> {
	const entry = CARRIED[ORDER.get(unit.resource)!];
	const path = entry.path(unit.id);
	let version = unit.base;
	for (let attempt = 1; ; attempt++) {
		try {
			if (unit.data === null) await client.remove(path, version);
			else await client.put(path, unit.data, version ?? (entry.create ? 'create' : null), anyRow);
			return;
		} catch (error) {
			if (unit.data === null && error instanceof CloudError && error.code === 'not-found') return;
			if (!isVersionConflict(error)) throw error;
			const current = conflictRow(error);
			if (unit.data === null ? current === null : current !== null && sameData(unit.resource, current, unit.data))
				return;
			if (attempt >= MAX_RENAMES) throw error;
			version = versionOf(current);
		}
	}
}

/** Sends one unit; answers the id it is stored under in the account (a new one when it had to be renamed). */
async function send(client: CloudClient, unit: CarryUnit): Promise<string> {
	if (isUnsentChange(unit)) {
		await replay(client, unit);
		return unit.id;
	}
	const entry = CARRIED[ORDER.get(unit.resource)!];
	let id = unit.id;
	for (let attempt = 0; ; attempt++) {
		try {
			await client.put(entry.path(id), unit.data, entry.create ? 'create' : null, anyRow);
			return id;
		} catch (error) {
			if (!isVersionConflict(error)) throw error;
			const current = conflictRow(error);
			if (current !== null && sameData(unit.resource, current, unit.data)) return id;
			if (!RENAMED.has(unit.resource) || attempt >= MAX_RENAMES - 1) return id;
			id = newId(`${unit.resource.replace(/s$/, '')}_`);
		}
	}
}

/** The tab's progress counters of launched crafts; unreadable ones count as none. */
function tabCounters(log: (message: string, error: unknown) => void): Record<string, Counters> {
	try {
		return readTabCounters(readTabJson<unknown>(COUNTERS_KEY, null));
	} catch (error) {
		log('The craft counters of the tab could not be read:', error);
		return {};
	}
}

export interface CarryOverDeps {
	toast(text: { key: 'unsent' | 'refused'; count: number }): void;
	log?(message: string, error: unknown): void;
}

/** Sends the tab's data into the account; gives whether the server went away and how many units failed. */
export async function carryOver(
	client: CloudClient,
	options: { carry: boolean; account: string },
	deps: CarryOverDeps
): Promise<{ unreachable: boolean; failed: number }> {
	const log = deps.log ?? ((message, error) => console.error(message, error));
	const { units, unsent } = collect(options.carry, options.account);
	const done = new Set<CarryUnit>();
	// Counters are set, not added, so sending them again after an interrupted carry changes nothing.
	const counters = options.carry ? tabCounters(log) : {};
	const kept: CarryUnit[] = [];
	const refused: CarryUnit[] = [];
	const failedCharacters = new Set<string>();
	for (const unit of units) {
		const onlyCounters = isCountersOnly(unit);
		try {
			const id = onlyCounters ? unit.id : await send(client, unit);
			const progress = unit.resource === 'launched-crafts' ? (countersOf(unit) ?? counters[unit.id]) : undefined;
			if (progress && Object.keys(countersToSet(progress).counters).length > 0)
				await client.put(requestPath('launched-crafts', id, 'counters'), countersToSet(progress), null, anyRow);
			done.add(unit);
		} catch (error) {
			// Counters of a launch that is gone or finished elsewhere have nothing left to count.
			const over =
				onlyCounters && error instanceof CloudError && (error.code === 'not-found' || error.code === 'craft-finished');
			if (over || (error instanceof CloudError && error.code === 'source-known')) {
				done.add(unit);
				continue;
			}
			if (isServerDown(error)) {
				// What arrived before the server went away is not sent again; the rest waits for the next time.
				if (unsent.some((unit) => done.has(unit)))
					writeTabJson(
						UNSENT_KEY,
						unsent.filter((unit) => !done.has(unit))
					);
				return { unreachable: true, failed: 0 };
			}
			log(`Carrying ${unit.resource} ${unit.id} into the account failed:`, error);
			const ownCharacterWaits =
				error instanceof CloudError && error.code === 'unknown-character' && failedCharacters.has(characterOf(unit));
			if (isRefusal(error) && !ownCharacterWaits) refused.push(unit);
			else {
				kept.push(unit);
				if (unit.resource === 'characters') failedCharacters.add(unit.id);
			}
		}
	}
	if (options.carry) clearTabData();
	if (kept.length > 0)
		writeTabJson(
			UNSENT_KEY,
			kept.map((unit) => ({ ...unit, told: true }))
		);
	else if (units.length > 0 || refused.length > 0) removeTabKey(UNSENT_KEY);
	const untold = kept.filter((unit) => !unit.told).length;
	if (untold > 0) deps.toast({ key: 'unsent', count: untold });
	if (refused.length > 0) deps.toast({ key: 'refused', count: refused.length });
	return { unreachable: false, failed: kept.length + refused.length };
}

/** The counters a unit of a running launch brings along; none for a launch it removes or finishes. */
function countersOf(unit: CarryUnit): Counters | undefined {
	if (unit.counters === undefined || unit.data === null) return undefined;
	const finishedAt = (unit.data as { finishedAt?: unknown } | undefined)?.finishedAt;
	return finishedAt === null || finishedAt === undefined ? readCounters(unit.counters) : undefined;
}

/** The character a unit hangs on: its own id for the character rows kept per character. */
function characterOf(unit: CarryUnit): string {
	if (unit.resource.startsWith('character-')) return unit.id;
	const data = unit.data as { characterId?: unknown } | null;
	return data && typeof data.characterId === 'string' ? data.characterId : '';
}
