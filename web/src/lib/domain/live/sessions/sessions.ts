/**
 * The Live session summary of a period: the saved sessions that started in it summed overall and per
 * bucket, with the best sessions and the best loot. Money comes from each session's own price table; a
 * silver bag is never loot.
 */
import { effectiveShare, personalLoot } from '$lib/domain/live/sessions/loot-share';
import {
	activitySplit,
	belongsTo,
	dungeonTypes,
	mergedCounters,
	ownLootRows,
	PAGE_ACTIVITIES,
	type PageActivity,
	type RunRecord
} from './activities';
import { allPeriodStart, bucketIndex, buckets, type Bucket, type BucketSize } from './periods';

export interface LootRow {
	looter?: string;
	itemId?: string | null;
	quantity?: number;
	silver?: boolean;
	source?: string;
	from?: string;
	instanced?: boolean;
	zone?: string;
}

export interface SegmentRecord {
	durationS?: number;
	silver?: number;
	fame?: number;
	fameCredits?: number;
	might?: number;
	favor?: number;
	rewardsFavor?: number;
	standing?: number;
	smugglersStanding?: number;
	gatherFame?: number;
	player?: string;
	harvest?: Record<string, number>;
	loot?: LootRow[];
	pvp?: { kills?: number; deaths?: number; fame?: number; fights?: number; durationS?: number };
	damageDone?: number;
	fights?: number;
	lootBagsSeen?: number;
	countersByActivity?: ({ activity?: string } & Record<string, unknown>)[];
}

export interface SessionRecord {
	id: string;
	startedAt: number;
	endedAt: number;
	segments: SegmentRecord[];
	prices?: Record<string, number>;
	/** One of the loot-share forms; anything else counts as own. */
	lootShare?: unknown;
	removedPages?: string[];
	runs?: RunRecord[];
	dungeons?: { durationS?: number }[];
}

const COUNTERS = [
	'durationS',
	'silver',
	'fame',
	'fameCredits',
	'might',
	'favor',
	'rewardsFavor',
	'standing',
	'smugglersStanding',
	'gatherFame'
] as const;
type Counter = (typeof COUNTERS)[number];

export interface LiveTotals extends Record<Counter, number> {
	sessions: number;
	segments: number;
	loot: number;
	gains: number;
	harvestValue: number;
	harvestUnits: number;
	lootItems: number;
	pvpKills: number;
	pvpDeaths: number;
	pvpFame: number;
	groupLoot: number;
	pvpFights: number;
	pvpActiveTime: number;
	dungeonTime: number;
	unpriced: { loot: number; harvest: number };
}

export interface SeriesBucket {
	bucket: Bucket;
	sessions: number;
	durationS: number;
	silver: number;
	loot: number;
	gains: number;
	fame: number;
	harvestValue: number;
}

export interface BestLoot {
	itemId: string;
	origin: 'loot' | 'harvest';
	quantity: number;
	value: number;
	sessionId: string;
	startedAt: number;
}

export interface BestSession {
	id: string;
	startedAt: number;
	endedAt: number;
	durationS: number;
	silver: number;
	loot: number;
	gains: number;
	gainsPerHour: number;
	fame: number;
	fameCredits: number;
}

export interface ActivityTotals {
	activity: PageActivity;
	sessions: number;
	durationS: number;
	silver: number;
	loot: number;
	groupLoot: number;
	gains: number;
	fame: number;
}

export interface DungeonType {
	kind: string;
	runs: number;
	durationS: number;
	silver: number;
	loot: number;
	fame: number;
	gains: number;
	gainsPerHour: number;
}

export interface LiveSummary {
	from: number;
	to: number;
	bucket: BucketSize;
	totals: LiveTotals;
	/** Sessions saved before the split per activity, counted whole. */
	countedWhole: number;
	series: SeriesBucket[];
	activities: ActivityTotals[];
	byDungeonType: DungeonType[];
	bestLoot: BestLoot[];
	bestSessions: BestSession[];
}

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0);
const same = (a: string | undefined, b: string | undefined) =>
	(a ?? '').trim().toLowerCase() === (b ?? '').trim().toLowerCase();

/** What one session adds up to: its counters, its own loot and its harvest, valued at its own prices. */
export interface SessionFigures extends Record<Counter, number> {
	loot: number;
	harvestValue: number;
	harvestUnits: number;
	lootUnits: number;
	gains: number;
	pvpKills: number;
	pvpDeaths: number;
	pvpFame: number;
	/** The own pickups' value before the loot share. */
	groupLoot: number;
	pvpFights: number;
	pvpTime: number;
	dungeonTime: number;
	items: { itemId: string; origin: 'loot' | 'harvest'; quantity: number; value: number }[];
	unpricedLoot: Set<string>;
	unpricedHarvest: Set<string>;
}

export function sessionFigures(record: SessionRecord): SessionFigures {
	const f = Object.fromEntries(COUNTERS.map((c) => [c, 0])) as Record<Counter, number>;
	const prices = record.prices ?? {};
	const loot = new Map<string, number>();
	const harvest = new Map<string, number>();
	let pvpKills = 0;
	let pvpDeaths = 0;
	let pvpFame = 0;
	for (const seg of record.segments) {
		for (const c of COUNTERS) f[c] += num(seg[c]);
		for (const row of seg.loot ?? []) {
			if (row.silver || !row.itemId || !same(row.looter, seg.player)) continue;
			loot.set(row.itemId, (loot.get(row.itemId) ?? 0) + num(row.quantity));
		}
		for (const [itemId, units] of Object.entries(seg.harvest ?? {}))
			harvest.set(itemId, (harvest.get(itemId) ?? 0) + num(units));
		pvpKills += num(seg.pvp?.kills);
		pvpDeaths += num(seg.pvp?.deaths);
		pvpFame += num(seg.pvp?.fame);
	}
	const items: SessionFigures['items'] = [];
	const unpricedLoot = new Set<string>();
	const unpricedHarvest = new Set<string>();
	const value = (map: Map<string, number>, origin: 'loot' | 'harvest', unpriced: Set<string>) => {
		let sum = 0;
		let units = 0;
		for (const [itemId, quantity] of map) {
			const price = num(prices[itemId]);
			if (price === 0) unpriced.add(itemId);
			const v = price * quantity;
			sum += v;
			units += quantity;
			items.push({ itemId, origin, quantity, value: v });
		}
		return { sum, units };
	};
	const own = value(loot, 'loot', unpricedLoot);
	const gathered = value(harvest, 'harvest', unpricedHarvest);
	const share = effectiveShare(record.lootShare);
	// The share says how much of the group loot was the player's: all, none, a sum of silver or chest takes.
	const lootValue = personalLoot(share, own.sum);
	const personal =
		share.mode === 'own'
			? items
			: share.mode === 'chest'
				? share.takes.map((t) => ({ itemId: t.item, origin: 'loot' as const, quantity: t.quantity, value: t.value }))
				: [];
	const removedDungeons = record.removedPages?.includes('dungeons') ?? false;
	const runTime = (record.runs ?? []).reduce(
		(sum, r) => sum + Math.max(0, (num(r.endedAt) - num(r.startedAt)) / 1000),
		0
	);
	const dungeonTime = removedDungeons
		? 0
		: record.runs?.length
			? runTime
			: (record.dungeons ?? []).reduce((sum, d) => sum + num(d.durationS), 0);
	return {
		...f,
		loot: lootValue,
		groupLoot: own.sum,
		harvestValue: gathered.sum,
		harvestUnits: gathered.units,
		lootUnits: share.mode === 'own' ? own.units : 0,
		gains: f.silver + lootValue + gathered.sum,
		pvpKills,
		pvpDeaths,
		pvpFame,
		pvpFights: record.segments.reduce((sum, seg) => sum + num(seg.pvp?.fights), 0),
		pvpTime: record.segments.reduce((sum, seg) => sum + num(seg.pvp?.durationS), 0),
		dungeonTime,
		items: [...personal.filter((i) => i.origin === 'loot'), ...items.filter((i) => i.origin === 'harvest')],
		unpricedLoot,
		unpricedHarvest
	};
}

/**
 * A session's figures under an activity filter: the activity's own counters, its loot rows (or share of
 * the loot) and its time; harvest counts under gathering only. Without a split activity, the whole
 * session (harvest only without any filter).
 */
export function filteredFigures(record: SessionRecord, activity: PageActivity | null): SessionFigures {
	const whole = sessionFigures(record);
	if (activity === null) return whole;
	if (activity === 'loot') {
		const items = whole.items.filter((i) => i.origin === 'loot');
		return {
			...whole,
			harvestValue: 0,
			harvestUnits: 0,
			gains: whole.silver + whole.loot,
			items,
			unpricedHarvest: new Set()
		};
	}
	const split = activitySplit(record, activity, { ...whole, groupLoot: whole.groupLoot });
	const gathering = activity === 'gathering';
	const own = effectiveShare(record.lootShare).mode === 'own';
	const rows = ownLootRows(record).filter((r) => r.activity === activity);
	const items = own && !gathering ? mergeItems(rows) : [];
	return {
		...whole,
		durationS: split.durationS,
		silver: split.silver,
		fame: split.fame,
		fameCredits: split.fameCredits,
		gatherFame: split.gatherFame,
		loot: split.loot,
		harvestValue: gathering ? whole.harvestValue : 0,
		harvestUnits: gathering ? whole.harvestUnits : 0,
		lootUnits: own ? rows.reduce((sum, r) => sum + r.quantity, 0) : 0,
		gains: split.silver + split.loot + (gathering ? whole.harvestValue : 0),
		items: [...items, ...(gathering ? whole.items.filter((i) => i.origin === 'harvest') : [])],
		unpricedLoot: new Set(rows.filter((r) => r.value === 0).map((r) => r.itemId)),
		unpricedHarvest: gathering ? whole.unpricedHarvest : new Set()
	};
}

function mergeItems(rows: readonly { itemId: string; quantity: number; value: number }[]): SessionFigures['items'] {
	const byId = new Map<string, SessionFigures['items'][number]>();
	for (const row of rows) {
		const into = byId.get(row.itemId) ?? { itemId: row.itemId, origin: 'loot', quantity: 0, value: 0 };
		into.quantity += row.quantity;
		into.value += row.value;
		byId.set(row.itemId, into);
	}
	return [...byId.values()];
}

function emptyTotals(): LiveTotals {
	return {
		...(Object.fromEntries(COUNTERS.map((c) => [c, 0])) as Record<Counter, number>),
		sessions: 0,
		segments: 0,
		loot: 0,
		gains: 0,
		harvestValue: 0,
		harvestUnits: 0,
		lootItems: 0,
		pvpKills: 0,
		pvpDeaths: 0,
		pvpFame: 0,
		groupLoot: 0,
		pvpFights: 0,
		pvpActiveTime: 0,
		dungeonTime: 0,
		unpriced: { loot: 0, harvest: 0 }
	};
}

export const BEST_SESSION_MIN_S = 600;

export function summarizeSessions(
	records: readonly SessionRecord[],
	options: {
		from: number | null;
		to: number;
		tz: string;
		bucket?: BucketSize | null;
		top?: number;
		activity?: PageActivity | null;
	}
): LiveSummary {
	const activity = options.activity ?? null;
	const { to, tz } = options;
	const top = options.top ?? 5;
	const starts = records.map((r) => r.startedAt).filter((t) => t < to);
	const from = options.from ?? allPeriodStart(starts.length ? Math.min(...starts) : null, to, tz);
	const cut = buckets(from, to, tz, options.bucket ?? null);
	const sessions = records.filter(
		(r) => r.startedAt >= from && r.startedAt < to && (activity === null || belongsTo(r, activity))
	);
	const totals = emptyTotals();
	const series: SeriesBucket[] = cut.buckets.map((bucket) => ({
		bucket,
		sessions: 0,
		durationS: 0,
		silver: 0,
		loot: 0,
		gains: 0,
		fame: 0,
		harvestValue: 0
	}));
	const unpricedLoot = new Set<string>();
	const unpricedHarvest = new Set<string>();
	const loot = new Map<string, BestLoot & { best: number }>();
	const best: BestSession[] = [];
	const activities: ActivityTotals[] =
		activity === null
			? PAGE_ACTIVITIES.map((a) => ({
					activity: a,
					sessions: 0,
					durationS: 0,
					silver: 0,
					loot: 0,
					groupLoot: 0,
					gains: 0,
					fame: 0
				}))
			: [];
	const types = new Map<string, DungeonType>();
	let countedWhole = 0;
	for (const record of sessions) {
		const f = filteredFigures(record, activity);
		if (!mergedCounters(record)) countedWhole++;
		totals.groupLoot += f.groupLoot;
		totals.pvpFights += f.pvpFights;
		totals.pvpActiveTime += f.pvpTime;
		totals.dungeonTime += f.dungeonTime;
		for (const into of activities) {
			if (!belongsTo(record, into.activity)) continue;
			const part = filteredFigures(record, into.activity);
			into.sessions++;
			into.durationS += part.durationS;
			into.silver += part.silver;
			into.loot += part.loot;
			into.groupLoot += part.groupLoot;
			into.gains += part.gains;
			into.fame += part.fame;
		}
		if (activity === null || activity === 'dungeons') {
			const dungeonLoot = activitySplit(record, 'dungeons', f).loot;
			for (const t of dungeonTypes(record, dungeonLoot)) {
				const into = types.get(t.kind) ?? {
					kind: t.kind,
					runs: 0,
					durationS: 0,
					silver: 0,
					loot: 0,
					fame: 0,
					gains: 0,
					gainsPerHour: 0
				};
				into.runs += t.runs;
				into.durationS += t.durationS;
				into.silver += t.silver;
				into.loot += t.loot;
				into.fame += t.fame;
				types.set(t.kind, into);
			}
		}
		totals.sessions++;
		totals.segments += record.segments.length;
		for (const c of COUNTERS) totals[c] += f[c];
		totals.loot += f.loot;
		totals.gains += f.gains;
		totals.harvestValue += f.harvestValue;
		totals.harvestUnits += f.harvestUnits;
		totals.lootItems += f.lootUnits;
		totals.pvpKills += f.pvpKills;
		totals.pvpDeaths += f.pvpDeaths;
		totals.pvpFame += f.pvpFame;
		f.unpricedLoot.forEach((i) => unpricedLoot.add(i));
		f.unpricedHarvest.forEach((i) => unpricedHarvest.add(i));
		const b = series[bucketIndex(cut.buckets, record.startedAt)];
		if (b) {
			b.sessions++;
			b.durationS += f.durationS;
			b.silver += f.silver;
			b.loot += f.loot;
			b.gains += f.gains;
			b.fame += f.fame;
			b.harvestValue += f.harvestValue;
		}
		for (const item of f.items) {
			const key = `${item.origin}|${item.itemId}`;
			const kept = loot.get(key);
			const better =
				!kept ||
				item.value > kept.best ||
				(item.value === kept.best &&
					(record.startedAt > kept.startedAt || (record.startedAt === kept.startedAt && record.id < kept.sessionId)));
			const merged = kept ?? {
				...item,
				sessionId: record.id,
				startedAt: record.startedAt,
				best: item.value,
				quantity: 0,
				value: 0
			};
			merged.quantity += item.quantity;
			merged.value += item.value;
			if (better) Object.assign(merged, { sessionId: record.id, startedAt: record.startedAt, best: item.value });
			loot.set(key, merged);
		}
		if (f.durationS >= BEST_SESSION_MIN_S) {
			best.push({
				id: record.id,
				startedAt: record.startedAt,
				endedAt: record.endedAt,
				durationS: f.durationS,
				silver: Math.round(f.silver),
				loot: Math.round(f.loot),
				gains: Math.round(f.gains),
				gainsPerHour: (f.gains * 3600) / f.durationS,
				fame: f.fame,
				fameCredits: f.fameCredits
			});
		}
	}
	totals.unpriced = { loot: unpricedLoot.size, harvest: unpricedHarvest.size };
	for (const key of ['silver', 'loot', 'gains', 'harvestValue'] as const) totals[key] = Math.round(totals[key]);
	for (const b of series)
		for (const key of ['silver', 'loot', 'gains', 'harvestValue'] as const) b[key] = Math.round(b[key]);
	const bestLoot = [...loot.values()]
		.filter((l) => l.value > 0)
		.sort(
			(a, b) => b.value - a.value || (a.itemId < b.itemId ? -1 : a.itemId > b.itemId ? 1 : a.origin === 'loot' ? -1 : 1)
		)
		.slice(0, top)
		.map(({ best: _b, ...l }) => ({ ...l, value: Math.round(l.value) }));
	const bestSessions = best
		.sort((a, b) => b.gainsPerHour - a.gainsPerHour || b.startedAt - a.startedAt || (a.id < b.id ? -1 : 1))
		.slice(0, top);
	for (const a of activities)
		for (const key of ['silver', 'loot', 'groupLoot', 'gains'] as const) a[key] = Math.round(a[key]);
	totals.groupLoot = Math.round(totals.groupLoot);
	const byDungeonType = [...types.values()]
		.map((t) => {
			const gains = t.silver + t.loot;
			return {
				...t,
				silver: Math.round(t.silver),
				loot: Math.round(t.loot),
				gains: Math.round(gains),
				gainsPerHour: t.durationS > 0 ? (gains * 3600) / t.durationS : 0
			};
		})
		.sort((a, b) => b.gains - a.gains || (a.kind < b.kind ? -1 : a.kind > b.kind ? 1 : 0));
	return {
		from,
		to,
		bucket: cut.bucket,
		totals,
		countedWhole,
		series,
		activities,
		byDungeonType,
		bestLoot,
		bestSessions
	};
}
