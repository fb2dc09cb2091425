/**
 * Figures of the price check: history windows with outliers trimmed, averages and trends, the rows per
 * city of a watched item and their summary, the reference index and the buy-here-sell-there comparison.
 */
import * as v from 'valibot';
import { lenientObject } from '$lib/platform/schemas';
import { BLACK_MARKET, MARKET_PLACES, ROYAL_CITIES, type CityId } from '$lib/domain/markets/places';
import type { PriceEntry, PriceTable, TimeTable } from '$lib/domain/markets/quotes';
import { mergeSeries, priceTrend } from '$lib/platform/formats/trend';
import type { Series, SeriesPoint } from '$lib/domain/markets/market-data';

const DAY_MS = 86_400_000;

export const DAY_CHOICES = [3, 7, 14, 30, 60, 90] as const;
/** The price check's settings as kept: each one that does not read takes its default. */
const priceCheckSettingsSchema = lenientObject({
	days: v.fallback(v.picklist(DAY_CHOICES), 7),
	avgMethod: v.fallback(v.picklist(['mean', 'weighted']), 'mean'),
	trimOutliers: v.fallback(v.boolean(), true),
	showChart: v.fallback(v.boolean(), false),
	referenceIndex: v.fallback(v.boolean(), false)
});
export type PriceCheckSettings = v.InferOutput<typeof priceCheckSettingsSchema>;

export const DEFAULT_SETTINGS: PriceCheckSettings = v.parse(priceCheckSettingsSchema, {});

export const readSettings = (raw: unknown): PriceCheckSettings => v.parse(priceCheckSettingsSchema, raw);

export interface Fetched {
	region: string;
	table: PriceTable;
	times: TimeTable;
	/** Item key → city name → quality → points. */
	history: Series;
}

function median(values: number[]): number {
	const s = [...values].sort((a, b) => a - b);
	const mid = s.length >> 1;
	return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
}

/**
 * The points of a window: positive averages younger than `days`, counted back from the newest such point or
 * from `now`; with trimming, more than two points keep those within half and twice the median.
 */
export function historyWindow(
	points: readonly SeriesPoint[],
	days: number,
	options: { trim: boolean; from: number | 'newest' }
): SeriesPoint[] {
	const positive = points.filter((p) => p.avg > 0);
	if (positive.length === 0) return [];
	const end = options.from === 'newest' ? Math.max(...positive.map((p) => p.at)) : options.from;
	const window = positive.filter((p) => end - p.at < days * DAY_MS && p.at <= end);
	if (!options.trim || window.length <= 2) return window;
	const m = median(window.map((p) => p.avg));
	return window.filter((p) => p.avg >= m / 2 && p.avg <= m * 2);
}

/** The window's average (weighted by quantity when asked and possible) and its daily quantity. */
export function windowFigures(
	window: readonly SeriesPoint[],
	method: PriceCheckSettings['avgMethod']
): { avg: number; qty: number } {
	if (window.length === 0) return { avg: 0, qty: 0 };
	const qty = window.reduce((s, p) => s + p.qty, 0);
	const avg =
		method === 'weighted' && qty > 0
			? window.reduce((s, p) => s + p.avg * p.qty, 0) / qty
			: window.reduce((s, p) => s + p.avg, 0) / window.length;
	return { avg: Math.round(avg), qty: Math.round(qty / window.length) };
}

/** Several windows merged by time: the mean (or quantity-weighted mean) of the averages at each time. */
export function mergeByTime(windows: readonly (readonly SeriesPoint[])[], weighted = false): SeriesPoint[] {
	const merged = mergeSeries(
		windows.map((w) => w.map((p) => ({ at: p.at, avg: p.avg, quantity: p.qty }))),
		weighted
	);
	return merged.map((p) => ({ at: p.at, avg: p.avg, qty: p.quantity ?? 0 }));
}

export interface Trend {
	pct: number;
	direction: 'up' | 'down' | 'flat';
	days: number;
}

/** A least-squares line through the averages; the change from its first to its last value. */
export function trendOf(points: readonly SeriesPoint[]): Trend | null {
	const trend = priceTrend(points);
	return trend && { pct: trend.change, direction: trend.direction, days: trend.days };
}

export interface CityRow {
	cityId: CityId;
	cityName: string;
	sell: number;
	buy: number;
	avg: number;
	qty: number;
	trend: Trend | null;
	at: number;
}

const positiveMean = (values: number[]) => {
	const p = values.filter((v) => v > 0);
	return p.length ? p.reduce((a, b) => a + b, 0) / p.length : 0;
};

export interface RowOptions {
	qualities: readonly number[];
	days: number;
	settings: PriceCheckSettings;
	now: number;
	/** Newest live quote time per "item|cityId". */
	liveTimes?: ReadonlyMap<string, number>;
}

/** The windows of one city for the chosen qualities, from now (trends, charts). */
export function cityWindows(fetched: Fetched, itemKey: string, cityName: string, options: RowOptions): SeriesPoint[][] {
	const byQuality = fetched.history[itemKey]?.[cityName] ?? {};
	return options.qualities.map((q) =>
		historyWindow(byQuality[q] ?? [], options.days, { trim: options.settings.trimOutliers, from: options.now })
	);
}

/** One row per market place: sell and buy of the chosen qualities, history average and quantity, trend, time. */
export function cityRows(fetched: Fetched, itemKey: string, options: RowOptions): CityRow[] {
	const { qualities, settings } = options;
	return MARKET_PLACES.map((place) => {
		const entries: PriceEntry[] = (fetched.table[itemKey]?.[place.name] ?? []).filter((e) => qualities.includes(e.q));
		const byQuality = fetched.history[itemKey]?.[place.name] ?? {};
		const perQuality = qualities.map((q) =>
			windowFigures(
				historyWindow(byQuality[q] ?? [], options.days, { trim: settings.trimOutliers, from: 'newest' }),
				settings.avgMethod
			)
		);
		const trend = trendOf(mergeByTime(cityWindows(fetched, itemKey, place.name, options)));
		const live = options.liveTimes?.get(`${itemKey}|${place.id}`) ?? 0;
		return {
			cityId: place.id,
			cityName: place.name,
			sell: Math.round(positiveMean(entries.map((e) => e.sellMin))),
			buy: Math.round(positiveMean(entries.map((e) => e.buyMax))),
			avg: Math.round(positiveMean(perQuality.map((f) => f.avg))),
			qty: perQuality.reduce((s, f) => s + f.qty, 0),
			trend,
			at: Math.max(fetched.times[`${itemKey}|${place.name}`] ?? 0, live)
		};
	});
}

/** The cities an item's summary reads: all but the black market when none is chosen. */
export function summaryCities(chosen: readonly CityId[]): CityId[] {
	if (chosen.length === 0) return MARKET_PLACES.map((p) => p.id).filter((id) => id !== BLACK_MARKET);
	const withoutBm = chosen.filter((c) => c !== BLACK_MARKET);
	return withoutBm.length > 0 ? withoutBm : [BLACK_MARKET];
}

export interface ItemSummary {
	cheapestSell: CityRow | null;
	bestBuy: CityRow | null;
	avg: number;
}

export function summarize(rows: readonly CityRow[], cities: readonly CityId[]): ItemSummary {
	const inScope = rows.filter((r) => cities.includes(r.cityId));
	let cheapestSell: CityRow | null = null;
	let bestBuy: CityRow | null = null;
	for (const r of inScope) {
		if (r.sell > 0 && (!cheapestSell || r.sell < cheapestSell.sell)) cheapestSell = r;
		if (r.buy > 0 && (!bestBuy || r.buy > bestBuy.buy)) bestBuy = r;
	}
	return { cheapestSell, bestBuy, avg: Math.round(positiveMean(inScope.map((r) => r.avg))) };
}

/** The reference index: the cities' values weighted by their daily quantities (plain means without any). */
export function indexRow(rows: readonly CityRow[]): Omit<CityRow, 'cityId' | 'cityName' | 'trend'> {
	const qty = rows.reduce((s, r) => s + r.qty, 0);
	const value = (pick: (r: CityRow) => number) => {
		const priced = rows.filter((r) => pick(r) > 0);
		const w = priced.reduce((s, r) => s + r.qty, 0);
		if (w > 0) return Math.round(priced.reduce((s, r) => s + pick(r) * r.qty, 0) / w);
		return Math.round(positiveMean(priced.map(pick)));
	};
	return {
		sell: value((r) => r.sell),
		buy: value((r) => r.buy),
		avg: value((r) => r.avg),
		qty,
		at: Math.max(0, ...rows.map((r) => r.at))
	};
}

export type CompareSellType = 'Sell Order' | 'Buy Order' | 'Avg';

/** Profit of buying at `buy` and selling at `sell` after the sales tax (and the setup fee of an order). */
export function compareProfit(
	buy: number,
	sell: number,
	sellType: CompareSellType,
	premium: boolean
): { profit: number; profitPct: number } | null {
	if (!(buy > 0) || !(sell > 0)) return null;
	const taxPct = (premium ? 4 : 8) + (sellType === 'Buy Order' ? 0 : 2.5);
	const profit = Math.round(sell * (1 - taxPct / 100) - buy);
	return { profit, profitPct: (profit / buy) * 100 };
}

/** The header of the average column for the chosen cities. */
export function scopeLabel(chosen: readonly CityId[], referenceIndex: boolean): 'all' | 'royal' | 'chosen' | 'index' {
	if (referenceIndex) return 'index';
	if (chosen.length === 0) return 'all';
	if (chosen.length === ROYAL_CITIES.length && ROYAL_CITIES.every((c) => chosen.includes(c))) return 'royal';
	return 'chosen';
}
