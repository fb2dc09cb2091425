/**
 * The parts of the capture snapshot the page reads. Every field comes from the native side and is checked
 * where it is used, so all of them are optional here.
 */
import { objectOrNull } from '$lib/platform/schemas';

export type ScopeName = 'meter' | 'fights' | 'loot' | 'harvest';
export type ResetScope = ScopeName | 'pvp';
export const RESET_SCOPES: readonly ResetScope[] = ['meter', 'fights', 'loot', 'harvest', 'pvp'];

export interface MeterSource {
	id?: number;
	name?: string;
	kind?: string;
	guild?: string | null;
	alliance?: string | null;
}

export interface SpellValue {
	id?: number;
	name?: string;
	value?: number;
}

export interface MeterRow {
	source?: MeterSource;
	weapon?: string | null;
	damage?: number;
	healing?: number;
	healingReceived?: number;
	dps?: number;
	spells?: SpellValue[];
	consumables?: SpellValue[];
}

export interface PveFight {
	startedAt?: number;
	endedAt?: number;
	durationS?: number;
	damageDone?: number;
	damageTaken?: number;
	dps?: number;
	mainTarget?: { name?: string } | null;
	kills?: number;
	died?: boolean;
	fame?: number;
	fameCredits?: number;
	instanced?: boolean;
}

export interface Pickup {
	seq?: number;
	at?: number;
	looter?: string;
	looterGuild?: string | null;
	looterAlliance?: string | null;
	from?: string;
	itemId?: string | null;
	name?: string;
	quantity?: number;
	silver?: boolean;
	zone?: string;
	instanced?: boolean;
	source?: string;
}

export interface SnapshotSession {
	player?: string;
	guild?: string | null;
	alliance?: string | null;
	zone?: string;
	zoneName?: string;
	zoneTier?: number | null;
	startedAt?: number;
	lastAt?: number;
	durationS?: number;
	scopeResetAt?: Partial<Record<ScopeName, number | null>>;
	fameGained?: number;
	fameCredits?: number;
	silverGained?: number;
	[key: string]: unknown;
}

/** Sums over rows of a meter: damage, healing and the number of rows. */
export interface MeterSums {
	damage?: number;
	healing?: number;
	sources?: number;
}

/**
 * The figures over every row a meter holds, beside the meter in the snapshot ("damageMeterTotals",
 * "openWorldMeterTotals"): the meter itself lists only its first rows (the own character, the party, then the
 * largest), so shares and team totals are taken from here. `guild` and `alliance` sum the rows of the own
 * character and of the players of the own guild or alliance; null when the own character has none.
 */
export interface MeterTotals extends MeterSums {
	guild?: MeterSums | null;
	alliance?: MeterSums | null;
}

export interface Snapshot {
	session?: SnapshotSession;
	decoder?: { messages?: number; unnamed?: number; events?: number; [key: string]: unknown };
	damageMeter?: MeterRow[];
	damageMeterTotals?: MeterTotals | null;
	openWorldMeter?: MeterRow[];
	openWorldMeterTotals?: MeterTotals | null;
	currentFight?: PveFight | null;
	fights?: PveFight[];
	loot?: { kind?: string; at?: number; [key: string]: unknown }[];
	lootLog?: Pickup[];
	party?: string[];
	harvest?: unknown[];
	harvestLog?: unknown[];
	harvestTotals?: unknown[];
	pvpFights?: unknown[];
	myDeaths?: unknown[];
	[key: string]: unknown;
}

export const asRecord = objectOrNull;

export const listOf = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

const SILVER_BAGS = new Set([
	...Array.from({ length: 8 }, (_, i) => `T${i + 1}_SILVERBAG_NONTRADABLE`),
	'UNIQUE_SILVERBAG_ADC_GENERAL_01'
]);

/** True for the item ids of silver bags (compared in upper case). */
export function isSilverBag(itemId: unknown): boolean {
	return typeof itemId === 'string' && SILVER_BAGS.has(itemId.toUpperCase());
}

/**
 * The snapshot as the pages see it: silver-bag pickups never count as items. Read by hand, not through a
 * schema: it runs for every snapshot, and a schema makes it about a third slower (snapshot.bench.ts).
 */
export function cleanSnapshot(raw: unknown): Snapshot | null {
	const snapshot = asRecord(raw) as Snapshot | null;
	if (!snapshot) return null;
	if (!Array.isArray(snapshot.lootLog)) return snapshot;
	return { ...snapshot, lootLog: snapshot.lootLog.filter((row) => !isSilverBag(row?.itemId)) };
}

/** How many loot log rows the page keeps; the snapshot itself carries only the newest ones. */
export const LOOT_LOG_KEPT = 500;

const lootScope = (snapshot: Snapshot) => {
	const session = asRecord(snapshot.session);
	return `${session?.startedAt ?? ''}:${asRecord(session?.scopeResetAt)?.loot ?? ''}`;
};

/**
 * The snapshot with the loot log rows of the previous one that have left its cut: the rows older than the
 * oldest one it carries, newest first, up to LOOT_LOG_KEPT in all. A new capture run, a loot reset or an
 * empty log starts afresh.
 */
export function keepLootLog(previous: Snapshot | null, next: Snapshot | null): Snapshot | null {
	if (
		!previous ||
		!next ||
		!Array.isArray(next.lootLog) ||
		!Array.isArray(previous.lootLog) ||
		lootScope(previous) !== lootScope(next)
	)
		return next;
	// An empty log has been emptied: the capture keeps its rows until a reset.
	const seqs = next.lootLog.map((row) => row?.seq).filter((seq): seq is number => typeof seq === 'number');
	if (!seqs.length) return next;
	const oldest = Math.min(...seqs);
	const older = previous.lootLog.filter((row) => typeof row?.seq === 'number' && row.seq < oldest);
	if (!older.length) return next;
	return { ...next, lootLog: [...next.lootLog, ...older].slice(0, LOOT_LOG_KEPT) };
}

/** How many PvP fights the page keeps, the open one counted; the snapshot carries only the newest. */
export const PVP_FIGHTS_KEPT = 30;

const runOf = (snapshot: Snapshot) => String(asRecord(snapshot.session)?.startedAt ?? '');

/** Both snapshots of one capture run, each with the list: else the next one stands as it is. */
const sameRunLists = (previous: Snapshot | null, next: Snapshot | null, key: string): next is Snapshot =>
	!!previous &&
	!!next &&
	Array.isArray(previous[key]) &&
	Array.isArray(next[key]) &&
	(next[key] as unknown[]).length > 0 &&
	runOf(previous) === runOf(next);

/**
 * The snapshot with the past PvP fights of the previous one that have left its cut, after its own (the open
 * fight first, then the newest), up to PVP_FIGHTS_KEPT in all. A new capture run or an emptied list starts
 * afresh (the capture store empties the page's list at a PvP reset).
 */
export function keepPvpFights(previous: Snapshot | null, next: Snapshot | null): Snapshot | null {
	if (!sameRunLists(previous, next, 'pvpFights')) return next;
	const fights = next.pvpFights!;
	const carried = new Set(fights.map((f) => asRecord(f)?.id));
	const older = previous!.pvpFights!.filter((f) => {
		const fight = asRecord(f);
		return fight !== null && fight.active !== true && !carried.has(fight.id);
	});
	if (!older.length) return next;
	return { ...next, pvpFights: [...fights, ...older].slice(0, PVP_FIGHTS_KEPT) };
}

/**
 * The snapshot with every own death of the capture run: the deaths of the previous one older than the
 * oldest it carries come first (the list runs oldest first).
 */
export function keepMyDeaths(previous: Snapshot | null, next: Snapshot | null): Snapshot | null {
	if (!sameRunLists(previous, next, 'myDeaths')) return next;
	const deaths = next.myDeaths!;
	const atOf = (d: unknown) => asRecord(d)?.at;
	const times = deaths.map(atOf).filter((at): at is number => typeof at === 'number');
	if (!times.length) return next;
	const oldest = Math.min(...times);
	const older = previous!.myDeaths!.filter((d) => {
		const at = atOf(d);
		return typeof at === 'number' && at < oldest;
	});
	if (!older.length) return next;
	return { ...next, myDeaths: [...older, ...deaths] };
}

/** The lists the page keeps longer than the snapshot's cuts: the loot log, the PvP fights, the own deaths. */
export const keepLists = (previous: Snapshot | null, next: Snapshot | null): Snapshot | null =>
	keepMyDeaths(previous, keepPvpFights(previous, keepLootLog(previous, next)));

/** What a scope reset clears, applied to the page's copy when no running session does it. */
export function resetSnapshotScope(snapshot: Snapshot, scope: ResetScope, now: number): Snapshot {
	const next: Snapshot = { ...snapshot };
	if (scope === 'meter') {
		next.damageMeter = [];
		next.damageMeterTotals = null;
	} else if (scope === 'fights') {
		next.fights = [];
		next.currentFight = null;
	} else if (scope === 'loot') {
		next.lootLog = [];
		next.loot = listOf<{ kind?: string }>(snapshot.loot).filter((row) => row?.kind !== 'bag');
	} else if (scope === 'harvest') {
		next.harvest = [];
		next.harvestLog = [];
		next.harvestTotals = [];
	} else next.pvpFights = [];
	if (scope !== 'pvp') {
		const session = asRecord(snapshot.session) ?? {};
		next.session = { ...session, scopeResetAt: { ...(asRecord(session.scopeResetAt) ?? {}), [scope]: now } };
	}
	return next;
}

/**
 * Whether two values read from snapshots hold the same, deeply. An object's plain values are compared before
 * its nested ones: a changed meter row differs in its figures, and is told apart without a walk through its
 * spells.
 */
export function sameValue(a: unknown, b: unknown): boolean {
	if (a === b) return true;
	if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
	if (Array.isArray(a)) {
		if (!Array.isArray(b) || a.length !== b.length) return false;
		for (let i = 0; i < a.length; i++) if (!sameValue(a[i], b[i])) return false;
		return true;
	}
	if (Array.isArray(b)) return false;
	const x = a as Record<string, unknown>;
	const y = b as Record<string, unknown>;
	let keys = 0;
	let nested = false;
	for (const key in x) {
		keys++;
		const value = x[key];
		if (value !== null && typeof value === 'object') nested = true;
		else if (value !== y[key] || !(key in y)) return false;
	}
	if (Object.keys(y).length !== keys) return false;
	if (nested)
		for (const key in x) {
			const value = x[key];
			if (value !== null && typeof value === 'object' && !sameValue(value, y[key])) return false;
		}
	return true;
}

/**
 * `next` with every top-level list that holds exactly what the previous snapshot's held replaced by that
 * very list, and in a list that changed, each row equal to the previous one at its place by that row. A
 * snapshot brings every list anew ten times a second, most of them unchanged: what the pages make of a list
 * (kept by the list it was made of) then stays, and the new copies are dropped at once.
 */
export function shareUnchanged(previous: Snapshot | null, next: Snapshot | null): Snapshot | null {
	if (!previous || !next) return next;
	let out: Snapshot | null = null;
	for (const key in next) {
		const list = next[key];
		const before = previous[key];
		if (!Array.isArray(list) || !Array.isArray(before) || list === before) continue;
		let rows: unknown[] | null = null;
		let same = list.length === before.length;
		for (let i = 0; i < list.length; i++) {
			if (i >= before.length || !sameValue(list[i], before[i])) same = false;
			else if (list[i] !== before[i]) (rows ??= list.slice())[i] = before[i];
		}
		const shared = same ? before : rows;
		if (shared) (out ??= { ...next })[key] = shared;
	}
	return out ?? next;
}

/**
 * `make` answered from its last `kept` calls when called again with the very same arguments. Snapshots keep
 * the lists that did not change (see shareUnchanged), so what is made of them is made once per change.
 */
export function lastCalls<A extends unknown[], R>(make: (...args: A) => R, kept = 1): (...args: A) => R {
	const calls: { args: A; result: R }[] = [];
	return (...args: A) => {
		const same = calls.find((call) => call.args.every((arg, i) => arg === args[i]));
		if (same) return same.result;
		const result = make(...args);
		if (calls.unshift({ args, result }) > kept) calls.pop();
		return result;
	};
}
