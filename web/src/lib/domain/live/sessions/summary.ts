/**
 * Session summaries: what one capture run says about the play so far, and the arithmetic that lets a
 * segment measure a run against a baseline so that a restarted capture or a reloaded page never counts
 * anything twice.
 */
import { asRecord, listOf, type Snapshot } from '../snapshot';

export const COUNTERS = [
	'fame',
	'fameCredits',
	'gatherFame',
	'silver',
	'fights',
	'kills',
	'deaths',
	'damageDone',
	'lootBagsSeen',
	'marketQuotes',
	'marketMails',
	'might',
	'favor',
	'rewardsFavor',
	'standing',
	'smugglersStanding'
] as const;
export type Counter = (typeof COUNTERS)[number];

/** Per-zone and per-activity lists: rows keyed by one text field, every other field a number. */
export const KEYED_LISTS = {
	conquerorByZone: 'zone',
	standingByZone: 'zone',
	smugglersStandingByZone: 'zone',
	countersByZone: 'zone',
	countersByActivity: 'activity'
} as const;
export type KeyedList = keyof typeof KEYED_LISTS;

export type NumberMap = Record<string, number>;
export type KeyedRow = Record<string, unknown>;

export interface SessionSummary extends Record<Counter, number> {
	player: string | null;
	zones: string[];
	startedAt: number | null;
	endedAt: number | null;
	durationS: number;
	bestDps: number;
	topSpells: { name: string; value: number }[];
	harvest: NumberMap;
	otherStanding: NumberMap;
	conquerorByZone: KeyedRow[];
	standingByZone: KeyedRow[];
	smugglersStandingByZone: KeyedRow[];
	countersByZone: KeyedRow[];
	countersByActivity: KeyedRow[];
}

/** Every number is non-negative; anything else reads as 0. */
export const count = (value: unknown): number =>
	typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0;
const time = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);

function numberMap(value: unknown): NumberMap {
	const out: NumberMap = {};
	for (const [key, v] of Object.entries(asRecord(value) ?? {})) if (count(v) > 0) out[key] = count(v);
	return out;
}

function keyedRows(value: unknown, key: string): KeyedRow[] {
	return listOf<unknown>(value)
		.map(asRecord)
		.filter((row): row is KeyedRow => row !== null && typeof row[key] === 'string');
}

export function emptySummary(): SessionSummary {
	return normaliseSummary({});
}

export function normaliseSummary(raw: unknown): SessionSummary {
	const v = asRecord(raw) ?? {};
	const summary = {
		player: typeof v.player === 'string' ? v.player : null,
		zones: listOf<unknown>(v.zones).filter((z): z is string => typeof z === 'string'),
		startedAt: time(v.startedAt),
		endedAt: time(v.endedAt),
		durationS: count(v.durationS),
		bestDps: count(v.bestDps),
		topSpells: listOf<unknown>(v.topSpells)
			.map(asRecord)
			.filter((s): s is Record<string, unknown> => s !== null && typeof s.name === 'string')
			.map((s) => ({ name: s.name as string, value: count(s.value) })),
		harvest: numberMap(v.harvest),
		otherStanding: numberMap(v.otherStanding)
	} as SessionSummary;
	for (const counter of COUNTERS) summary[counter] = count(v[counter]);
	for (const [list, key] of Object.entries(KEYED_LISTS) as [KeyedList, string][])
		summary[list] = keyedRows(v[list], key);
	return summary;
}

/** The snapshot's own summary, or one made from its session counters. */
export function snapshotSummary(snapshot: Snapshot | null): SessionSummary | null {
	if (!snapshot) return null;
	if (asRecord(snapshot.summary)) return normaliseSummary(snapshot.summary);
	const session = asRecord(snapshot.session);
	if (!session) return null;
	return normaliseSummary({
		player: session.player,
		zones: [],
		startedAt: session.startedAt,
		endedAt: session.lastAt,
		durationS: session.durationS,
		fame: session.fameGained,
		fameCredits: session.fameCredits,
		gatherFame: session.gatherFame,
		silver: session.silverGained,
		might: session.might,
		favor: session.favor,
		rewardsFavor: session.rewardsFavor,
		standing: session.standing,
		smugglersStanding: session.smugglersStanding
	});
}

function mapDifference(later: NumberMap, base: NumberMap): NumberMap {
	const out: NumberMap = {};
	for (const [key, v] of Object.entries(later)) {
		const d = v - (base[key] ?? 0);
		if (d > 0) out[key] = d;
	}
	return out;
}

function rowDifference(later: KeyedRow[], base: KeyedRow[], key: string): KeyedRow[] {
	const baseOf = new Map(base.map((row) => [row[key], row]));
	const out: KeyedRow[] = [];
	for (const row of later) {
		const before = baseOf.get(row[key]) ?? {};
		const next: KeyedRow = { [key]: row[key] };
		let positive = false;
		for (const [field, value] of Object.entries(row)) {
			if (field === key) continue;
			if (typeof value === 'number') {
				const d = Math.max(0, count(value) - count(before[field]));
				next[field] = d;
				positive ||= d > 0;
			} else if (asRecord(value)) {
				const d = mapDifference(numberMap(value), numberMap(before[field]));
				next[field] = d;
				positive ||= Object.keys(d).length > 0;
			}
		}
		if (positive) out.push(next);
	}
	return out;
}

/**
 * A later summary minus a baseline of the same capture run (same start); of another run, the later one
 * counts whole.
 */
export function summaryDifference(later: SessionSummary, base: SessionSummary | null): SessionSummary {
	if (!base || base.startedAt !== later.startedAt) return later;
	const out: SessionSummary = { ...later };
	for (const counter of COUNTERS) out[counter] = Math.max(0, later[counter] - base[counter]);
	out.durationS = Math.max(0, later.durationS - base.durationS);
	out.harvest = mapDifference(later.harvest, base.harvest);
	out.otherStanding = mapDifference(later.otherStanding, base.otherStanding);
	const spells = mapDifference(
		Object.fromEntries(later.topSpells.map((s) => [s.name, s.value])),
		Object.fromEntries(base.topSpells.map((s) => [s.name, s.value]))
	);
	out.topSpells = Object.entries(spells).map(([name, value]) => ({ name, value }));
	for (const [list, key] of Object.entries(KEYED_LISTS) as [KeyedList, string][])
		out[list] = rowDifference(later[list], base[list], key);
	return out;
}

function mapSum(a: NumberMap, b: NumberMap): NumberMap {
	const out = { ...a };
	for (const [key, v] of Object.entries(b)) out[key] = (out[key] ?? 0) + v;
	return out;
}

function rowSum(a: KeyedRow[], b: KeyedRow[], key: string): KeyedRow[] {
	const out = new Map<unknown, KeyedRow>(a.map((row) => [row[key], { ...row }]));
	for (const row of b) {
		const into = out.get(row[key]);
		if (!into) {
			out.set(row[key], { ...row });
			continue;
		}
		for (const [field, value] of Object.entries(row)) {
			if (field === key) continue;
			if (typeof value === 'number') into[field] = count(into[field]) + count(value);
			else if (asRecord(value)) into[field] = mapSum(numberMap(into[field]), numberMap(value));
		}
	}
	return [...out.values()];
}

/** Totals of two pieces of play (carried runs): counters and per-key values add up. */
export function summarySum(a: SessionSummary | null, b: SessionSummary): SessionSummary {
	if (!a) return b;
	const out: SessionSummary = { ...a };
	for (const counter of COUNTERS) out[counter] = a[counter] + b[counter];
	out.durationS = a.durationS + b.durationS;
	out.bestDps = Math.max(a.bestDps, b.bestDps);
	out.harvest = mapSum(a.harvest, b.harvest);
	out.otherStanding = mapSum(a.otherStanding, b.otherStanding);
	const spells = mapSum(
		Object.fromEntries(a.topSpells.map((s) => [s.name, s.value])),
		Object.fromEntries(b.topSpells.map((s) => [s.name, s.value]))
	);
	out.topSpells = Object.entries(spells)
		.map(([name, value]) => ({ name, value }))
		.sort((x, y) => y.value - x.value)
		.slice(0, 30);
	out.zones = [...new Set([...a.zones, ...b.zones])];
	for (const [list, key] of Object.entries(KEYED_LISTS) as [KeyedList, string][])
		out[list] = rowSum(a[list], b[list], key);
	return out;
}
