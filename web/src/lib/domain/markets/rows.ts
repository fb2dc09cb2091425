/** The compact rows the cache keeps, and how the service's answers become them. */

/** One market and quality of one item: [city, quality, sellMin, sellMax, buyMin, buyMax, sellAt, buyAt, sellLive, buyLive]. */
export type PriceRow = [string, number, number, number, number, number, number, number, 0 | 1, 0 | 1];
export type HistoryPoint = [at: number, avg: number, count: number];
export interface HistoryRow {
	location: string;
	quality: number;
	points: HistoryPoint[];
}

const YEAR_2000_MS = 946684800000;
export const DAY_MS = 86400000;

/** A service date (UTC, with or without "Z") in ms; 0 when unreadable or not after 2000. */
export function parseMarketDate(text: unknown): number {
	if (typeof text !== 'string') return 0;
	const iso = /[zZ]$|[+-]\d\d:?\d\d$/.test(text) ? text : `${text}Z`;
	const ms = Date.parse(iso);
	return Number.isFinite(ms) && ms > YEAR_2000_MS ? ms : 0;
}

const num = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
const text = (value: unknown) => (typeof value === 'string' ? value : value == null ? '' : String(value));

/** The prices answer grouped by item id; rows without any price are left out. */
export function parsePricesAnswer(answer: unknown): Map<string, PriceRow[]> {
	const out = new Map<string, PriceRow[]>();
	for (const raw of Array.isArray(answer) ? answer : []) {
		if (!raw || typeof raw !== 'object') continue;
		const r = raw as Record<string, unknown>;
		const prices = [num(r.sell_price_min), num(r.sell_price_max), num(r.buy_price_min), num(r.buy_price_max)];
		if (prices.every((p) => p === 0)) continue;
		const id = text(r.item_id);
		const sellAt = Math.max(parseMarketDate(r.sell_price_min_date), parseMarketDate(r.sell_price_max_date));
		const buyAt = Math.max(parseMarketDate(r.buy_price_min_date), parseMarketDate(r.buy_price_max_date));
		const row: PriceRow = [
			text(r.city),
			num(r.quality),
			prices[0],
			prices[1],
			prices[2],
			prices[3],
			sellAt,
			buyAt,
			0,
			0
		];
		const list = out.get(id);
		if (list) list.push(row);
		else out.set(id, [row]);
	}
	return out;
}

/** The history answer grouped by item id. */
export function parseHistoryAnswer(answer: unknown): Map<string, HistoryRow[]> {
	const out = new Map<string, HistoryRow[]>();
	for (const raw of Array.isArray(answer) ? answer : []) {
		if (!raw || typeof raw !== 'object') continue;
		const r = raw as Record<string, unknown>;
		const points: HistoryPoint[] = (Array.isArray(r.data) ? r.data : []).map((p: Record<string, unknown> | null) => [
			parseMarketDate(p?.timestamp),
			num(p?.avg_price),
			num(p?.item_count)
		]);
		const row: HistoryRow = { location: text(r.location), quality: num(r.quality) || 1, points };
		const id = text(r.item_id);
		const list = out.get(id);
		if (list) list.push(row);
		else out.set(id, [row]);
	}
	return out;
}

type Side = [min: number, max: number, at: number, live: 0 | 1];
const sellSide = (r: PriceRow): Side => [r[2], r[3], r[6], r[8]];
const buySide = (r: PriceRow): Side => [r[4], r[5], r[7], r[9]];
const EMPTY_SIDE: Side = [0, 0, 0, 0];
const rowOf = (city: string, quality: number, sell: Side, buy: Side): PriceRow => [
	city,
	quality,
	sell[0],
	sell[1],
	buy[0],
	buy[1],
	sell[2],
	buy[2],
	sell[3],
	buy[3]
];
const placeKey = (r: PriceRow) => `${r[0]}|${r[1]}`;

/** Lays the new rows over the cached ones, per city, quality and side, where `keepCached` says so. */
function mergeSides(
	cached: PriceRow[],
	incoming: PriceRow[],
	keepCached: (old: Side, fresh: Side) => boolean,
	incomingOnly: boolean
): PriceRow[] {
	const byPlace = new Map<string, PriceRow>();
	const fresh = new Map(incoming.map((r) => [placeKey(r), r]));
	const keys = new Set([...cached.map(placeKey), ...fresh.keys()]);
	const old = new Map(cached.map((r) => [placeKey(r), r]));
	for (const key of keys) {
		const was = old.get(key);
		const now = fresh.get(key);
		if (!now && !incomingOnly && was) {
			byPlace.set(key, was);
			continue;
		}
		const pick = (side: (r: PriceRow) => Side) => {
			const a = was ? side(was) : EMPTY_SIDE;
			const b = now ? side(now) : EMPTY_SIDE;
			return was && keepCached(a, b) ? a : b;
		};
		const template = (now ?? was)!;
		byPlace.set(key, rowOf(template[0], template[1], pick(sellSide), pick(buySide)));
	}
	return [...byPlace.values()].filter((r) => r[2] || r[3] || r[4] || r[5]);
}

/** A fetched answer replaces the cached rows, except live sides younger than a day. */
export function mergeFetchedPrices(cached: PriceRow[], fetched: PriceRow[], now: number): PriceRow[] {
	return mergeSides(cached, fetched, (old) => old[3] === 1 && now - old[2] < DAY_MS, true);
}

/** Live quotes replace cached sides that are not live, or live but not newer. */
export function mergeLivePrices(cached: PriceRow[], live: PriceRow[]): PriceRow[] {
	return mergeSides(cached, live, (old, fresh) => fresh[3] !== 1 || (old[3] === 1 && old[2] > fresh[2]), false);
}
