import { describe, expect, it, vi } from 'vitest';
import { MarketCache } from './cache';
import { MarketDataOffError, PRICES_OFF_KEY } from './client';
import { PriceSync, type PriceSyncDeps } from './price-sync.svelte';
import type { PriceRow } from './rows';

const now = Date.parse('2026-12-16T12:00:00Z');

function setup(cacheFirst = false) {
	const cache = new MarketCache();
	const deps: PriceSyncDeps = {
		host: () => 'h',
		fetchPrices: vi.fn(async () => ({
			table: { A: { Lymhurst: [{ q: 1, sellMin: 100, sellMax: 120, buyMin: 50, buyMax: 60 }] } },
			times: { 'A|Lymhurst': now - 60000 }
		})),
		fetchHistory: vi.fn(
			async () =>
				new Map([
					[
						'A|Lymhurst',
						{
							qty: 30,
							byQuality: {
								1: { weighted: 900, count: 10, mean: 90, qty: 10 },
								2: { weighted: 0, count: 0, mean: 0, qty: 20 }
							}
						}
					]
				])
		),
		cache,
		settingsReady: async () => {},
		qualities: () => [1, 2, 3, 4],
		cities: () => ['Lymhurst'],
		message: (key) => `text of ${key}`,
		now: () => now
	};
	return { sync: new PriceSync(deps, { failedKey: 'prices.fetchFailed', cacheFirst }), deps, cache };
}

describe('PriceSync', () => {
	it('reads synced prices, and a newer live quote of the cache over them', async () => {
		const { sync, cache } = setup();
		const done = vi.fn();
		await sync.sync(['A'], 7, done);
		expect(done).toHaveBeenCalledWith('h');
		expect(sync.lastSync).toBe(now);
		expect(sync.select('A', 'lymhurst', 'Sell Order')).toBe(100);
		expect(sync.select('A', 'lymhurst', 'Avg')).toBe(90);
		expect(sync.dailyQty('A', 'lymhurst')).toBe(30);
		expect(sync.dailyQty('A', 'lymhurst', [2])).toBe(20);
		const live: PriceRow = ['Lymhurst', 1, 95, 95, 0, 0, now - 1000, 0, 1, 0];
		cache.update<PriceRow>('prices', 'h', 'A', () => [live], now - 1000);
		expect(sync.select('A', 'lymhurst', 'Sell Order')).toBe(95);
		expect(sync.priceTime('A', 'lymhurst', 'Sell Order')).toBe(now - 1000);
		// The buy side has no newer live quote: the synced table holds.
		expect(sync.select('A', 'lymhurst', 'Buy Order')).toBe(60);
		sync.stamp('A', 'lymhurst', now);
		expect(sync.select('A', 'lymhurst', 'Sell Order')).toBe(100);
		expect(sync.priceTime('A', 'lymhurst', 'Estimation')).toBe(0);
	});

	it('reads the cache first when asked to', async () => {
		const { sync, cache } = setup(true);
		await sync.sync(['A']);
		cache.store<PriceRow>('prices', 'h', 'A', [['Lymhurst', 1, 80, 80, 0, 0, now - 3600000, 0, 0, 0]], now);
		expect(sync.select('A', 'lymhurst', 'Sell Order')).toBe(80);
	});

	it('keeps what it had when a sync fails, and tells the error', async () => {
		const { sync, deps } = setup();
		await sync.sync(['A']);
		vi.mocked(deps.fetchPrices).mockRejectedValueOnce(new Error('API 503'));
		const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
		await sync.sync(['A']);
		expect(errors).toHaveBeenCalledWith('Price sync failed:', expect.any(Error));
		expect(sync.error).toBe('text of prices.fetchFailed');
		expect(sync.select('A', 'lymhurst', 'Sell Order')).toBe(100);
		errors.mockRestore();
	});

	it('says that prices are off in a build with no market-data host, and logs no failure', async () => {
		const { sync, deps } = setup();
		vi.mocked(deps.fetchPrices).mockRejectedValueOnce(new MarketDataOffError());
		const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
		await sync.sync(['A']);
		expect(sync.error).toBe(`text of ${PRICES_OFF_KEY}`);
		expect(errors).not.toHaveBeenCalled();
		// A later sync that reaches a service clears it.
		await sync.sync(['A']);
		expect(sync.error).toBeNull();
		errors.mockRestore();
	});
});
