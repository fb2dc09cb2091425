/**
 * The dashboard summary as the account service adds it up: the request for a period and the reading of its
 * answer. An answer is taken only when every figure the page shows has the right form; anything else is
 * refused whole, so the page never shows half of a broken answer.
 */
import { periodSummaryQuery } from '$lib/domain/account/client';
import type { BucketSize, Period } from '$lib/domain/live/sessions/periods';
import {
	LIVE_FIGURES,
	type CardLoot,
	type CardSession,
	type DashboardSummary,
	type FlipsCard,
	type LiveCard,
	type ProductionCard,
	type Sums
} from './summary';

export const SUMMARY_PATH = '/dashboard/summary';
export const SERVER_TOP = 4;

/** The request path of a period's summary: `from` only when the period has one, `bucket` and the character when set. */
export function summaryPath(period: Period, characterId: string | null, top = SERVER_TOP): string {
	return (
		SUMMARY_PATH +
		periodSummaryQuery({ from: period.from, to: period.to, tz: period.tz, bucket: period.bucket, characterId, top })
	);
}

type Obj = Record<string, unknown>;
const BUCKETS: readonly BucketSize[] = ['day', 'week', 'month'];
const DATE = /^\d{4}-\d{2}-\d{2}$/;

const isObj = (v: unknown): v is Obj => !!v && typeof v === 'object' && !Array.isArray(v);
const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isWhole = (v: unknown): v is number => Number.isSafeInteger(v);
const isText = (v: unknown): v is string => typeof v === 'string';
const allNum = (o: Obj, keys: readonly string[]) => keys.every((k) => isNum(o[k]));
/** The list when every entry reads, else null. */
function listOf<T>(v: unknown, read: (entry: unknown) => T | null): T[] | null {
	if (!Array.isArray(v)) return null;
	const out: T[] = [];
	for (const entry of v) {
		const read1 = read(entry);
		if (read1 === null) return null;
		out.push(read1);
	}
	return out;
}

const SUMS = ['production', 'live', 'flips', 'total'] as const;
const sumsOf = (o: Obj): Sums => ({
	production: o.production as number,
	live: o.live as number,
	flips: o.flips as number,
	total: o.total as number
});

const PRODUCTION = ['launches', 'crafts', 'units', 'focus', 'profit', 'cost'] as const;
function readProduction(v: unknown): ProductionCard | null {
	if (!isObj(v) || !allNum(v, PRODUCTION)) return null;
	if (v.profitPerFocus !== undefined && v.profitPerFocus !== null && !isNum(v.profitPerFocus)) return null;
	const bestItems = listOf(v.bestItems, (b) =>
		isObj(b) && isText(b.kind) && isText(b.id) && allNum(b, ['crafts', 'profit', 'profitPerCraft'])
			? {
					kind: b.kind,
					id: b.id,
					crafts: b.crafts as number,
					profit: b.profit as number,
					profitPerCraft: b.profitPerCraft as number
				}
			: null
	);
	const p = v.pending;
	if (!bestItems || !isObj(p) || !allNum(p, ['count', 'profit', 'spend'])) return null;
	const card: ProductionCard = {
		...(Object.fromEntries(PRODUCTION.map((k) => [k, v[k]])) as Pick<ProductionCard, (typeof PRODUCTION)[number]>),
		bestItems,
		pending: { count: p.count as number, profit: p.profit as number, spend: p.spend as number }
	};
	if (isNum(v.profitPerFocus)) card.profitPerFocus = v.profitPerFocus;
	return card;
}

const SESSION_FIGURES = [
	'startedAt',
	'endedAt',
	'durationS',
	'silver',
	'loot',
	'gains',
	'gainsPerHour',
	'fame'
] as const;
function readSession(v: unknown): CardSession | null {
	if (!isObj(v) || !isText(v.id) || !allNum(v, SESSION_FIGURES)) return null;
	if (v.fameCredits !== undefined && !isNum(v.fameCredits)) return null;
	const activities = listOf(v.activities, (a) => (isText(a) ? a : null));
	if (!activities) return null;
	const session = {
		id: v.id,
		...(Object.fromEntries(SESSION_FIGURES.map((k) => [k, v[k]])) as Omit<CardSession, 'id' | 'activities'>),
		activities
	};
	if (isNum(v.fameCredits)) session.fameCredits = v.fameCredits;
	return session;
}

function readLoot(v: unknown): CardLoot | null {
	if (!isObj(v) || !isText(v.itemId) || !isNum(v.quantity) || !isNum(v.value)) return null;
	if (v.origin !== undefined && v.origin !== 'loot' && v.origin !== 'harvest') return null;
	if (!isText(v.sessionId) || !isNum(v.startedAt)) return null;
	const loot: CardLoot = {
		itemId: v.itemId,
		quantity: v.quantity,
		value: v.value,
		sessionId: v.sessionId,
		startedAt: v.startedAt
	};
	if (v.origin !== undefined) loot.origin = v.origin;
	return loot;
}

function readLive(v: unknown): LiveCard | null {
	if (!isObj(v) || !allNum(v, LIVE_FIGURES)) return null;
	// Missing tokens read as none; present ones must each name an item and a count.
	const tokens =
		v.tokens === undefined
			? []
			: listOf(v.tokens, (t) =>
					isObj(t) && isText(t.itemId) && isNum(t.quantity) ? { itemId: t.itemId, quantity: t.quantity } : null
				);
	const bestSessions = listOf(v.bestSessions, readSession);
	const bestLoot = listOf(v.bestLoot, readLoot);
	if (!tokens || !bestSessions || !bestLoot) return null;
	return {
		...(Object.fromEntries(LIVE_FIGURES.map((k) => [k, v[k]])) as Omit<
			LiveCard,
			'tokens' | 'bestSessions' | 'bestLoot'
		>),
		tokens,
		bestSessions,
		bestLoot
	};
}

function readFlips(v: unknown): FlipsCard | null {
	if (!isObj(v) || !allNum(v, ['realized', 'closed', 'feesLost'])) return null;
	const bestItems = listOf(v.bestItems, (b) =>
		isObj(b) && isText(b.itemId) && isNum(b.profit) ? { itemId: b.itemId, profit: b.profit } : null
	);
	const routes = listOf(v.routes, (r) =>
		isObj(r) && isText(r.from) && isText(r.to) && allNum(r, ['units', 'cost', 'revenue', 'profit'])
			? {
					from: r.from,
					to: r.to,
					units: r.units as number,
					cost: r.cost as number,
					revenue: r.revenue as number,
					profit: r.profit as number
				}
			: null
	);
	if (!bestItems || !routes) return null;
	return {
		realized: v.realized as number,
		closed: v.closed as number,
		feesLost: v.feesLost as number,
		bestItems,
		routes
	};
}

/**
 * The server's answer as a dashboard summary, or null when any part has the wrong form. An answer for
 * "all" may leave `from` out: it then starts at its first bucket.
 */
export function readServerSummary(body: unknown): DashboardSummary | null {
	if (!isObj(body)) return null;
	if (!isWhole(body.to) || (body.from !== undefined && body.from !== null && !isWhole(body.from))) return null;
	if (!BUCKETS.includes(body.bucket as BucketSize)) return null;
	const series = listOf(body.series, (b) => {
		if (!isObj(b) || !allNum(b, SUMS) || !isObj(b.bucket)) return null;
		const { start, date } = b.bucket;
		return isWhole(start) && isText(date) && DATE.test(date) ? { bucket: { start, date }, ...sumsOf(b) } : null;
	});
	if (!series || !isObj(body.totals) || !allNum(body.totals, SUMS)) return null;
	let previous: DashboardSummary['previous'] = null;
	if (body.previous !== null) {
		const p = body.previous;
		if (!isObj(p) || !isWhole(p.from) || !isWhole(p.to) || !allNum(p, SUMS)) return null;
		previous = { from: p.from, to: p.to, ...sumsOf(p) };
	}
	const production = readProduction(body.production);
	const live = readLive(body.live);
	const flips = readFlips(body.flips);
	if (!production || !live || !flips) return null;
	const from = isWhole(body.from) ? body.from : (series[0]?.bucket.start ?? body.to);
	return {
		from,
		to: body.to,
		bucket: body.bucket as BucketSize,
		series,
		totals: sumsOf(body.totals),
		previous,
		production,
		live,
		flips
	};
}
