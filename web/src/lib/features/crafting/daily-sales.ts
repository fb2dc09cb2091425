/**
 * The crafting planner's daily sales: units sold a day per item, city and quality, taken from the synced
 * history and kept in the tab so the figures survive a reload. A cache made on another market-data region
 * does not count.
 */
import { BLACK_MARKET, MARKET_PLACES } from '$lib/domain/markets/places';
import type { HistoryAggregate } from '$lib/domain/markets/tables';
import type { DailySell } from '$lib/domain/price-check/market-price-settings';
import * as v from 'valibot';
import { finiteNumber, listOfValid, mapOfValid, plainObjectWith, readOrNull } from '$lib/platform/schemas';

export const DAILY_SALES_KEY = 'tq-manager:crafting-daily-sales';

/** item → city id → quality → units a day. */
export type DailySales = Record<string, Record<string, Record<string, number>>>;

export interface DailySalesCache {
	/** The market-data region's host the sales were read from. */
	host: string;
	sales: DailySales;
	ids: string[];
}

const twoDecimals = (x: number) => Math.round(x * 100) / 100;

/** The sales of the items from histories keyed "item|City Name", for the qualities given; positive values only. */
export function salesFromHistories(
	histories: ReadonlyMap<string, HistoryAggregate>,
	items: readonly string[],
	qualities: readonly number[]
): DailySales {
	const sales: DailySales = {};
	for (const item of items) {
		for (const place of MARKET_PLACES) {
			const aggregate = histories.get(`${item}|${place.name}`);
			if (!aggregate) continue;
			for (const [q, figures] of Object.entries(aggregate.byQuality)) {
				const units = twoDecimals(figures.qty);
				if (!qualities.includes(Number(q)) || !(units > 0)) continue;
				((sales[item] ??= {})[place.id] ??= {})[q] = units;
			}
		}
	}
	return sales;
}

/** A map of the entries whose value `item` reads, refused when none does. */
const filledMapOf = <S extends v.GenericSchema>(item: S) =>
	v.pipe(
		mapOfValid(item),
		v.check((map) => Object.keys(map).length > 0)
	);

const storedCacheSchema = plainObjectWith({
	host: v.string(),
	/** The positive units kept; a city or an item left with none is left out. */
	sales: mapOfValid(filledMapOf(filledMapOf(v.pipe(finiteNumber, v.gtValue(0))))),
	ids: v.fallback(v.optional(listOfValid(v.string())), undefined)
});

/** A stored cache read back, or null when it is of the wrong shape or was made on another region's host. */
export function readDailySalesCache(value: unknown, host: string): DailySalesCache | null {
	const stored = readOrNull(storedCacheSchema, value);
	if (!stored || stored.host !== host) return null;
	return { host, sales: stored.sales, ids: stored.ids ?? Object.keys(stored.sales) };
}

const cityUnits = (sales: DailySales, item: string, city: string, qualities: readonly number[]) =>
	Object.entries(sales[item]?.[city] ?? {}).reduce(
		(sum, [q, units]) => (qualities.includes(Number(q)) ? sum + units : sum),
		0
	);

/**
 * What an item sells a day for the daily-sell settings: the sell city's volume (always for the Black
 * Market), or with the method "market" the sum over the chosen cities; rounded.
 */
export function dailySellOf(sales: DailySales, item: string, sellCity: string, daily: DailySell): number {
	const cities = daily.method === 'sellCity' || sellCity === BLACK_MARKET ? [sellCity] : daily.cities;
	return Math.round(cities.reduce((sum, city) => sum + cityUnits(sales, item, city, daily.qualities), 0));
}
