/**
 * The dashboard's summary of a period, computed from the records the page holds: production, Live and
 * flip results per bucket, their totals and the same sums over the equally long span before.
 */
import { productionSummary, realizedFigures, type LaunchedCraft } from '$lib/domain/production';
import { flipStats, flipTimeline, type FlipStats } from '$lib/domain/flips/figures';
import type { Lot } from '$lib/domain/flips/lots';
import { belongsTo, SPLIT_ACTIVITIES } from '$lib/domain/live/sessions/activities';
import {
	allPeriodStart,
	buckets,
	sumByBucket,
	type Bucket,
	type BucketSize,
	type Period
} from '$lib/domain/live/sessions/periods';
import {
	sessionFigures,
	summarizeSessions,
	type BestLoot,
	type BestSession,
	type LiveTotals,
	type SessionRecord
} from '$lib/domain/live/sessions/sessions';

/**
 * A finished launch of the production tools: when it finished and the profit it made; the card's other
 * figures come from the launch's full record (kind, items, cost, focus) when it has one.
 */
export interface FinishedLaunch {
	finishedAt: number;
	profit: number;
}

export interface DashboardInputs {
	period: Period;
	sessions: readonly SessionRecord[];
	lots: readonly Lot[];
	premium: boolean;
	launches: readonly FinishedLaunch[];
	/** The launches still running, for what is pending. */
	inProgress?: readonly LaunchedCraft[];
	top?: number;
}

export interface Sums {
	production: number;
	live: number;
	flips: number;
	total: number;
}

export interface DashboardSummary {
	from: number;
	to: number;
	bucket: BucketSize;
	series: ({ bucket: Bucket } & Sums)[];
	totals: Sums;
	previous: ({ from: number; to: number } & Sums) | null;
	production: ProductionCard;
	live: LiveCard;
	flips: FlipsCard;
}

export interface ProductionCard {
	launches: number;
	crafts: number;
	units: number;
	focus: number;
	profit: number;
	cost: number;
	profitPerFocus?: number | null;
	bestItems: { kind: string; id: string; crafts: number; profit: number; profitPerCraft: number }[];
	pending: { count: number; profit: number; spend: number };
}

/** A best session of the Live card; the server may leave its fame credits out. */
export type CardSession = Omit<BestSession, 'fameCredits'> & { fameCredits?: number; activities: string[] };

/** A best loot with the activities of its session (the server's answer may leave them out). */
export type CardLoot = Omit<BestLoot, 'origin'> & { origin?: BestLoot['origin']; activities?: string[] };

/** The Live figures of the card, each a sum over the period's sessions. */
export const LIVE_FIGURES = [
	'sessions',
	'durationS',
	'silver',
	'loot',
	'groupLoot',
	'gains',
	'fame',
	'fameCredits',
	'might',
	'favor',
	'rewardsFavor',
	'standing',
	'harvestValue',
	'pvpKills',
	'pvpDeaths',
	'pvpFame'
] as const;

export type LiveCard = Pick<LiveTotals, (typeof LIVE_FIGURES)[number]> & {
	tokens: { itemId: string; quantity: number }[];
	bestSessions: CardSession[];
	bestLoot: CardLoot[];
};

export type FlipsCard = Pick<FlipStats, 'realized' | 'feesLost' | 'routes'> & {
	closed: number;
	bestItems: (Omit<FlipStats['best'][number], 'units'> & { units?: number })[];
};

function earliestOf(inputs: DashboardInputs): number | null {
	const times: number[] = [];
	for (const s of inputs.sessions) times.push(s.startedAt);
	for (const l of inputs.launches) times.push(l.finishedAt);
	for (const lot of inputs.lots) for (const sale of lot.sales) times.push(sale.at);
	return times.length ? Math.min(...times) : null;
}

/** The three sums over [from, to), each rounded, and their total. */
function sumsOver(inputs: DashboardInputs, from: number, to: number): Sums {
	const inSpan = (t: number) => t >= from && t < to;
	const production = Math.round(
		inputs.launches.filter((l) => inSpan(l.finishedAt)).reduce((s, l) => s + realizedFigures(l).profit, 0)
	);
	const live = Math.round(
		inputs.sessions.filter((r) => inSpan(r.startedAt)).reduce((s, r) => s + sessionFigures(r).gains, 0)
	);
	const flips = Math.round(flipTimeline(inputs.lots, inputs.premium, { starts: [from], to })[0]?.profit ?? 0);
	return { production, live, flips, total: production + live + flips };
}

export function dashboardSummary(inputs: DashboardInputs): DashboardSummary {
	const { period } = inputs;
	const top = inputs.top ?? 4;
	const to = period.to;
	const from = period.from ?? allPeriodStart(earliestOf(inputs), to, period.tz);
	const cut = buckets(from, to, period.tz, period.bucket);
	const starts = cut.buckets.map((b) => b.start);
	const production = sumByBucket(
		inputs.launches,
		cut.buckets,
		to,
		(l) => (l.finishedAt >= from ? l.finishedAt : -Infinity),
		(l) => realizedFigures(l).profit
	);
	const live = sumByBucket(
		inputs.sessions,
		cut.buckets,
		to,
		(s) => (s.startedAt >= from ? s.startedAt : -Infinity),
		(s) => sessionFigures(s).gains
	);
	const flips = flipTimeline(inputs.lots, inputs.premium, { starts, to });
	const series = cut.buckets.map((bucket, i) => {
		const p = Math.round(production[i]);
		const l = Math.round(live[i]);
		const f = Math.round(flips[i].profit);
		return { bucket, production: p, live: l, flips: f, total: p + l + f };
	});
	const totals = series.reduce<Sums>(
		(s, b) => ({
			production: s.production + b.production,
			live: s.live + b.live,
			flips: s.flips + b.flips,
			total: s.total + b.total
		}),
		{ production: 0, live: 0, flips: 0, total: 0 }
	);
	const prevFrom = Math.max(0, from - (to - from));
	const previous = period.from === null ? null : { from: prevFrom, to: from, ...sumsOver(inputs, prevFrom, from) };
	const stats = flipStats(inputs.lots, inputs.premium, { since: from, until: to, top });
	return {
		from,
		to,
		bucket: cut.bucket,
		series,
		totals,
		previous,
		production: productionCard(inputs, from, to, top),
		live: liveCard(inputs.sessions, { from, to, tz: period.tz, bucket: cut.bucket, top }),
		flips: {
			realized: stats.realized,
			closed: stats.closedPositions,
			feesLost: Math.round(stats.feesLost),
			bestItems: stats.best,
			routes: stats.routes
		}
	};
}

function productionCard(inputs: DashboardInputs, from: number, to: number, top: number): ProductionCard {
	const p = productionSummary(inputs.launches, inputs.inProgress ?? [], { from, to, top });
	const t = p.totals;
	return {
		launches: t.launches,
		crafts: t.crafts,
		units: t.units,
		focus: Math.round(t.focus),
		profit: t.profit,
		cost: t.cost,
		profitPerFocus: t.profitPerFocus,
		bestItems: p.bestItems.map((b) => ({
			kind: b.kind,
			id: b.id,
			crafts: b.crafts,
			profit: Math.round(b.profit),
			profitPerCraft: b.profitPerCraft
		})),
		pending: {
			count: p.pending.open,
			profit: Math.round(p.pending.expectedProfit),
			spend: Math.round(p.pending.committedSpend)
		}
	};
}

function liveCard(sessions: readonly SessionRecord[], options: Parameters<typeof summarizeSessions>[1]): LiveCard {
	const s = summarizeSessions(sessions, options);
	const t = s.totals;
	const byId = new Map(sessions.map((r) => [r.id, r]));
	const activitiesOf = (id: string) => {
		const record = byId.get(id);
		return record ? SPLIT_ACTIVITIES.filter((a) => belongsTo(record, a)) : [];
	};
	return {
		...(Object.fromEntries(LIVE_FIGURES.map((k) => [k, t[k]])) as Pick<LiveTotals, (typeof LIVE_FIGURES)[number]>),
		pvpFame: Math.round(t.pvpFame),
		tokens: [],
		bestSessions: s.bestSessions.map((b) => ({ ...b, activities: activitiesOf(b.id) })),
		bestLoot: s.bestLoot.map((l) => ({ ...l, activities: activitiesOf(l.sessionId) }))
	};
}

/** The change against the previous span, in percent; null without a previous value. */
export function changePct(
	current: number,
	previous: number | null | undefined
): { pct: number; direction: 'up' | 'down' | 'flat' } | null {
	if (previous === null || previous === undefined || previous === 0) return null;
	const pct = ((current - previous) / Math.abs(previous)) * 100;
	return { pct, direction: pct > 1 ? 'up' : pct < -1 ? 'down' : 'flat' };
}
