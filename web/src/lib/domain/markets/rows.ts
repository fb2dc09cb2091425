/** The compact rows the cache keeps, and how the service's answers become them. */
import * as v from 'valibot';
import { anyObject, finiteNumber, lenientObject, listOfValid } from '$lib/platform/schemas';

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

/** A figure of the service: anything but a finite number is none. */
const figure = v.fallback(finiteNumber, 0);
/** A text of the service; a number or other value in its place is written out, a missing one is empty. */
const label = v.fallback(v.pipe(v.nonNullish(v.unknown()), v.transform(String)), '');
const marketDate = v.fallback(
	v.pipe(
		v.string(),
		v.transform((text: string) => parseMarketDate(text))
	),
	0
);
/** An entry of an answer's list: any object, every field read leniently; anything else is skipped. */
const entryOf = <const E extends v.ObjectEntries>(entries: E) => v.pipe(anyObject, v.object(entries));
const answerListOf = <S extends v.GenericSchema>(entry: S) => v.fallback(listOfValid(entry), () => []);

const pricesAnswerSchema = answerListOf(
	entryOf({
		item_id: label,
		city: label,
		quality: figure,
		sell_price_min: figure,
		sell_price_max: figure,
		buy_price_min: figure,
		buy_price_max: figure,
		sell_price_min_date: marketDate,
		sell_price_max_date: marketDate,
		buy_price_min_date: marketDate,
		buy_price_max_date: marketDate
	})
);

const historyAnswerSchema = answerListOf(
	entryOf({
		item_id: label,
		location: label,
		quality: figure,
		data: v.fallback(v.array(lenientObject({ timestamp: marketDate, avg_price: figure, item_count: figure })), () => [])
	})
);

/** The prices answer grouped by item id; rows without any price are left out. */
export function parsePricesAnswer(answer: unknown): Map<string, PriceRow[]> {
	const out = new Map<string, PriceRow[]>();
	for (const r of v.parse(pricesAnswerSchema, answer)) {
		const prices = [r.sell_price_min, r.sell_price_max, r.buy_price_min, r.buy_price_max];
		if (prices.every((p) => p === 0)) continue;
		const sellAt = Math.max(r.sell_price_min_date, r.sell_price_max_date);
		const buyAt = Math.max(r.buy_price_min_date, r.buy_price_max_date);
		const row: PriceRow = [r.city, r.quality, prices[0], prices[1], prices[2], prices[3], sellAt, buyAt, 0, 0];
		const list = out.get(r.item_id);
		if (list) list.push(row);
		else out.set(r.item_id, [row]);
	}
	return out;
}

/** The history answer grouped by item id. */
export function parseHistoryAnswer(answer: unknown): Map<string, HistoryRow[]> {
	const out = new Map<string, HistoryRow[]>();
	for (const r of v.parse(historyAnswerSchema, answer)) {
		const points = r.data.map((p): HistoryPoint => [p.timestamp, p.avg_price, p.item_count]);
		const row: HistoryRow = { location: r.location, quality: r.quality || 1, points };
		const list = out.get(r.item_id);
		if (list) list.push(row);
		else out.set(r.item_id, [row]);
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
