/**
 * A saved Live session split by activity: which live pages list it, what each activity brought (its own
 * counters when the session kept them, its share of the loot by where the loot came from), and the
 * session's dungeon runs by kind.
 */
import { lootSource } from '$lib/domain/live/loot-groups';
import { dungeonKind, instancedByRules } from '$lib/domain/live/dungeons/zones';
import { effectiveShare, personalLoot } from '$lib/domain/live/sessions/loot-share';
import type { SessionRecord } from './sessions';

export const PAGE_ACTIVITIES = ['dps', 'gathering', 'dungeons', 'pvp', 'loot'] as const;
export type PageActivity = (typeof PAGE_ACTIVITIES)[number];
/** The page activities that have counters of their own (and a loot share), in order. */
export const SPLIT_ACTIVITIES = ['dps', 'gathering', 'dungeons', 'pvp'] as const;
export type SplitActivity = (typeof SPLIT_ACTIVITIES)[number];
const COUNTER_OF: Record<SplitActivity, string> = {
	dps: 'pve',
	gathering: 'gathering',
	dungeons: 'dungeons',
	pvp: 'pvp'
};

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0);
const same = (a: unknown, b: unknown) =>
	String(a ?? '')
		.trim()
		.toLowerCase() ===
	String(b ?? '')
		.trim()
		.toLowerCase();

export type ActivityCounters = Record<string, number>;

/** The per-activity counters of all segments added up; null when no segment kept any (an older session). */
export function mergedCounters(record: SessionRecord): Map<string, ActivityCounters> | null {
	let any = false;
	const out = new Map<string, ActivityCounters>();
	for (const seg of record.segments) {
		if (!Array.isArray(seg.countersByActivity)) continue;
		any = true;
		for (const row of seg.countersByActivity) {
			if (!row || typeof row.activity !== 'string') continue;
			const into = out.get(row.activity) ?? {};
			for (const [k, v] of Object.entries(row)) if (typeof v === 'number') into[k] = (into[k] ?? 0) + num(v);
			out.set(row.activity, into);
		}
	}
	return any ? out : null;
}

export interface OwnLootRow {
	itemId: string;
	quantity: number;
	value: number;
	/** dps, pvp or dungeons: the activity this pickup counts under. */
	activity: 'dps' | 'pvp' | 'dungeons';
	source: 'mob' | 'chest' | 'player' | 'none';
}

/** The player's own pickups with their values and the activity and source each counts under. */
export function ownLootRows(record: SessionRecord): OwnLootRow[] {
	const prices = record.prices ?? {};
	const rows: OwnLootRow[] = [];
	for (const seg of record.segments) {
		for (const row of seg.loot ?? []) {
			if (row.silver || !row.itemId || !same(row.looter, seg.player)) continue;
			const quantity = num(row.quantity);
			const kind = lootSource(
				{ source: row.source, from: row.from, instanced: row.instanced, zone: row.zone },
				(zone) => instancedByRules(zone) === true
			);
			const activity = kind === 'player' ? 'pvp' : kind === 'dungeon' ? 'dungeons' : 'dps';
			const source = kind === 'player' ? 'player' : kind === 'chest' ? 'chest' : kind === 'none' ? 'none' : 'mob';
			rows.push({ itemId: row.itemId, quantity, value: num(prices[row.itemId]) * quantity, activity, source });
		}
	}
	return rows;
}

/** Whether the session shows on a page: its counters say so, or (older sessions) what it holds. */
export function belongsTo(record: SessionRecord, page: PageActivity): boolean {
	if (record.removedPages?.includes(page)) return false;
	const counters = mergedCounters(record);
	if (counters && page !== 'loot') return counters.has(COUNTER_OF[page]);
	const sum = (f: (s: SessionRecord['segments'][number]) => number) => record.segments.reduce((a, s) => a + f(s), 0);
	if (page === 'dps') return sum((s) => num(s.damageDone) + num(s.fights)) > 0;
	if (page === 'gathering')
		return sum((s) => Object.values(s.harvest ?? {}).reduce((a, b) => a + num(b), 0) + num(s.gatherFame)) > 0;
	if (page === 'dungeons')
		return sum((s) => num(s.fame) + num(s.fameCredits) + num(s.fights) + num(s.lootBagsSeen)) > 0;
	if (page === 'pvp') return sum((s) => num(s.pvp?.fights)) > 0;
	return sum((s) => num(s.silver) + num(s.lootBagsSeen) + (s.loot?.length ?? 0)) > 0;
}

export interface ActivitySplit {
	durationS: number;
	silver: number;
	fame: number;
	fameCredits: number;
	gatherFame: number;
	loot: number;
	lootBySource: Record<OwnLootRow['source'], number>;
	countedWhole: boolean;
}

const emptySources = () => ({ mob: 0, chest: 0, player: 0, none: 0 });

/**
 * What one activity of a session brought. With a share other than own, the session's personal loot is
 * divided among PvE, dungeons and PvP in proportion to their rows' values; with no row of value it all goes
 * to the activity with the longest time.
 */
export function activitySplit(
	record: SessionRecord,
	activity: SplitActivity,
	session: {
		durationS: number;
		silver: number;
		fame: number;
		fameCredits: number;
		gatherFame: number;
		groupLoot: number;
		pvpFame: number;
		pvpTime: number;
		dungeonTime: number;
	}
): ActivitySplit {
	const counters = mergedCounters(record);
	const own = counters?.get(COUNTER_OF[activity]);
	const pick = (field: 'silver' | 'fame' | 'fameCredits' | 'gatherFame') =>
		counters ? num(own?.[field]) : session[field];
	const rows = ownLootRows(record);
	const share = effectiveShare(record.lootShare);
	const lootBySource = emptySources();
	if (activity !== 'gathering') {
		if (share.mode === 'own') {
			for (const row of rows) if (row.activity === activity) lootBySource[row.source] += row.value;
		} else {
			const personal = personalLoot(share, session.groupLoot);
			const total = rows.reduce((s, r) => s + r.value, 0);
			if (total > 0) {
				for (const row of rows)
					if (row.activity === activity) lootBySource[row.source] += (personal * row.value) / total;
			} else if (personal > 0 && longestActivity(counters, session) === activity) lootBySource.none += personal;
		}
	}
	const loot = Object.values(lootBySource).reduce((a, b) => a + b, 0);
	const time = (field: string) => num(own?.[field]);
	let durationS: number;
	if (activity === 'pvp') durationS = counters ? time('combatS') : session.pvpTime;
	else if (activity === 'dungeons') durationS = time('combatS') || session.dungeonTime;
	else if (activity === 'dps') durationS = time('combatS') || (counters ? time('durationS') : session.durationS);
	else durationS = counters ? time('durationS') : session.durationS;
	return {
		durationS,
		silver: pick('silver'),
		fame: activity === 'pvp' ? session.pvpFame : pick('fame'),
		fameCredits: pick('fameCredits'),
		gatherFame: pick('gatherFame'),
		loot,
		lootBySource,
		countedWhole: !counters
	};
}

function longestActivity(
	counters: Map<string, ActivityCounters> | null,
	session: { durationS: number; pvpTime: number; dungeonTime: number }
): SplitActivity {
	const times: [SplitActivity, number][] = counters
		? (['dps', 'dungeons', 'pvp'] as const).map((a) => [
				a,
				num(counters.get(COUNTER_OF[a])?.durationS) || num(counters.get(COUNTER_OF[a])?.combatS)
			])
		: [
				['dps', session.durationS - session.pvpTime - session.dungeonTime],
				['dungeons', session.dungeonTime],
				['pvp', session.pvpTime]
			];
	return times.reduce((best, next) => (next[1] > best[1] ? next : best))[0];
}

export interface RunRecord {
	id?: string;
	kind?: string;
	zone?: string;
	startedAt?: number;
	endedAt?: number;
	combatS?: number;
	silver?: number;
	fame?: number;
	player?: string;
	loot?: { looter?: string; itemId?: string | null; quantity?: number; silver?: boolean }[];
}

export interface DungeonTypeFigures {
	kind: string;
	runs: number;
	durationS: number;
	silver: number;
	loot: number;
	fame: number;
}

/** The session's runs by kind; the loot is the runs' own for an own share, else the dungeon loot shared by value. */
export function dungeonTypes(record: SessionRecord, dungeonLoot: number): DungeonTypeFigures[] {
	if (record.removedPages?.includes('dungeons')) return [];
	const prices = record.prices ?? {};
	const share = effectiveShare(record.lootShare);
	const runs = (record.runs ?? []).map((run) => {
		const value = (run.loot ?? []).reduce(
			(s, row) =>
				row.silver || !row.itemId || (run.player && !same(row.looter, run.player))
					? s
					: s + num(prices[row.itemId]) * num(row.quantity),
			0
		);
		const duration = num(run.combatS) || Math.max(0, (num(run.endedAt) - num(run.startedAt)) / 1000);
		return { kind: run.kind ?? dungeonKind(run.zone), duration, silver: num(run.silver), fame: num(run.fame), value };
	});
	const totalValue = runs.reduce((s, r) => s + r.value, 0);
	const byKind = new Map<string, DungeonTypeFigures>();
	for (const run of runs) {
		const into = byKind.get(run.kind) ?? { kind: run.kind, runs: 0, durationS: 0, silver: 0, loot: 0, fame: 0 };
		into.runs += 1;
		into.durationS += run.duration;
		into.silver += run.silver;
		into.fame += run.fame;
		into.loot += share.mode === 'own' ? run.value : totalValue > 0 ? (dungeonLoot * run.value) / totalValue : 0;
		byKind.set(run.kind, into);
	}
	return [...byKind.values()];
}
