/**
 * The page's market-data reads: one client, one limiter and one cache for every caller. Hosts come from
 * the price region (`regionHost`).
 */
import { tqdpFetch } from '$lib/platform/bridge';
import type { LiveQuote } from '$lib/domain/markets/quotes';
import { marketCache } from './cache';
import { MarketDataClient } from './client';
import { HISTORY, MarketQueries, PRICES, seriesSpec, type QueryOptions } from './queries';
import { DEFAULT_SALE_QUALITIES, liveQuoteTime as liveTimeOfRows, ROYAL_CITY_NAMES, type PriceKind } from './prices';
import { PriceSync } from './price-sync.svelte';
import { region, regionHost } from '$lib/domain/markets/region.svelte';
import { t } from '$lib/platform/i18n/translate.svelte';
import type { PriceRow } from './rows';
import { historyAggregatesOf, priceTableOf, seriesOf, type HistoryAggregate, type Series } from './tables';

export { marketCache, MarketCache, type CacheSnapshot } from './cache';
export { MarketDataClient, MarketDataError } from './client';
export { RateLimiter } from './rate-limiter';
export { parseMarketDate, type PriceRow, type HistoryRow } from './rows';
export {
	priceFor,
	estimatePrice,
	historyAverage,
	sellPrice,
	buyPrice,
	DEFAULT_SALE_QUALITIES,
	ROYAL_CITY_NAMES,
	type PriceKind
} from './prices';
export type { HistoryAggregate, Series, SeriesPoint } from './tables';
export { PriceSync } from './price-sync.svelte';

export const marketDataClient = new MarketDataClient({ transport: (url, signal) => tqdpFetch(url, signal) });
export const marketQueries = new MarketQueries(marketDataClient, marketCache);

export async function fetchPrices(host: string, ids: readonly string[], options: QueryOptions = {}) {
	return priceTableOf(await marketQueries.query(PRICES, host, ids, options));
}

export async function fetchHistory(
	host: string,
	ids: readonly string[],
	days = 7,
	options: QueryOptions = {}
): Promise<Map<string, HistoryAggregate>> {
	return historyAggregatesOf(await marketQueries.query(HISTORY, host, ids, options), days);
}

export async function fetchSeries(
	host: string,
	ids: readonly string[],
	days = 30,
	options: QueryOptions = {}
): Promise<Series> {
	const spec = seriesSpec(days, options.now ?? Date.now());
	return seriesOf(await marketQueries.query(spec, host, ids, options));
}

export function foldLiveQuotes(host: string, quotes: readonly LiveQuote[]): void {
	marketQueries.foldLiveQuotes(host, quotes);
}

export function liveQuoteTime(
	host: string,
	item: string,
	city: string,
	type: PriceKind,
	now = Date.now(),
	qualities?: readonly number[]
): number {
	return liveTimeOfRows(marketCache.recent<PriceRow>('prices', host, item, now), city, type, now, qualities);
}

/** Gold prices, cached as kind "gold" under the count. */
export async function fetchGold(host: string, count = 48, signal?: AbortSignal | null): Promise<unknown[]> {
	const now = Date.now();
	const id = String(count);
	const fresh = marketCache.fresh<unknown>('gold', host, id, now);
	if (fresh) return fresh;
	const answer = await marketDataClient.get(`${host}/api/v2/stats/gold.json?count=${count}`, signal);
	const rows = Array.isArray(answer) ? answer : [];
	marketCache.store('gold', host, id, rows, Date.now());
	return rows;
}

export interface Festivals {
	Events: unknown[];
	ConfirmedAt: string | null;
	ExpiresAt: string | null;
}

/**
 * The sale qualities and estimation cities the price computations use; the synced settings set them once
 * they are loaded. Until then the defaults hold.
 */
const preferences = {
	qualities: DEFAULT_SALE_QUALITIES as readonly number[],
	cities: ROYAL_CITY_NAMES as readonly string[],
	ready: Promise.resolve() as Promise<void>
};

export function setPricePreferences(next: Partial<typeof preferences>): void {
	Object.assign(preferences, next);
}

export function pricePreferences(): Readonly<typeof preferences> {
	return preferences;
}

/** A price synchroniser for one pricing page, on the current region's host. */
export function createPriceSync(options: { failedKey?: string; cacheFirst?: boolean } = {}): PriceSync {
	return new PriceSync(
		{
			host: () => regionHost(region.current),
			fetchPrices: (host, ids, opts) => fetchPrices(host, ids, opts),
			fetchHistory: (host, ids, days) => fetchHistory(host, ids, days),
			cache: marketCache,
			settingsReady: () => preferences.ready,
			qualities: () => preferences.qualities,
			cities: () => preferences.cities,
			message: (key) => t(key)
		},
		options
	);
}
