/** The live pages' one price store, on the market-data cache and queries of the current price region. */
import { marketCache, marketQueries, pricePreferences } from '$lib/domain/markets/market-data';
import { estimateOf } from '$lib/domain/markets/prices';
import { HISTORY } from '$lib/domain/markets/queries';
import type { HistoryRow } from '$lib/domain/markets/rows';
import { historyAggregatesOf } from '$lib/domain/markets/tables';
import { region, regionHost } from '$lib/domain/markets/region.svelte';
import { liveCapture } from './index';
import { LivePrices, type LivePricesDeps } from './prices.svelte';

export function marketPriceDeps(): LivePricesDeps {
	return {
		host: () => regionHost(region.current),
		fetchHistories: (host, ids, maxAgeMs) => marketQueries.query(HISTORY, host, ids, { maxAgeMs }),
		estimate: (host, id, days) => {
			const rows = marketCache.recent<HistoryRow>('history', host, id, Date.now());
			if (!rows?.length) return 0;
			const { qualities, cities } = pricePreferences();
			return estimateOf(historyAggregatesOf(new Map([[id, rows]]), days), id, qualities, cities);
		},
		cachedAt: (host, id) => {
			const at = marketCache.entry('history', host, id)?.at ?? 0;
			return at > 0 ? at : null;
		},
		onCacheChange: (listener) =>
			marketCache.onChange((kind) => (kind === 'history' || kind === 'prices') && listener()),
		days: () => liveCapture.settings.prices.days,
		pricing: () => 'estimate',
		now: () => Date.now(),
		clock: () => liveCapture.now,
		setTimer: (run, ms) => setTimeout(run, ms)
	};
}

export const livePrices: LivePrices = new LivePrices(marketPriceDeps());
