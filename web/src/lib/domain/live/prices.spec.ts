import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LivePrices, type LivePricesDeps } from './prices.svelte';

/** A market whose histories arrive when a test says so: fetches wait on `answer`. */
function fakeMarket(options: { prices?: Record<string, number>; cached?: Record<string, number> } = {}) {
	const prices: Record<string, number> = { ...options.prices };
	const cached: Record<string, number> = { ...options.cached };
	const fetches: { ids: string[]; maxAgeMs: number; done: (error?: Error) => void }[] = [];
	let listener: (() => void) | null = null;
	const deps: LivePricesDeps = {
		host: () => 'https://europe.example',
		fetchHistories: (_host, ids, maxAgeMs) =>
			new Promise<void>((resolve, reject) => {
				fetches.push({ ids: [...ids], maxAgeMs, done: (error) => (error ? reject(error) : resolve()) });
			}),
		estimate: (_host, id) => prices[id] ?? 0,
		cachedAt: (_host, id) => cached[id] ?? null,
		onCacheChange: (l) => {
			listener = l;
			return () => (listener = null);
		},
		days: () => 7,
		pricing: () => 'estimate',
		now: () => Date.now(),
		clock: () => Date.now(),
		setTimer: (run, ms) => setTimeout(run, ms)
	};
	return { deps, prices, cached, fetches, changed: () => listener?.() };
}

beforeEach(() => {
	vi.useFakeTimers();
	vi.setSystemTime(1_800_000_000_000);
});
afterEach(() => vi.useRealTimers());

describe('live prices', () => {
	it('gathers requests for 1500 ms into one batch, and runs batches one after another', async () => {
		const market = fakeMarket();
		const store = new LivePrices(market.deps);
		store.request(['t4_bag', 'T4_BAG']);
		await vi.advanceTimersByTimeAsync(1000);
		store.request(['T5_ORE']);
		expect(market.fetches).toHaveLength(0);
		await vi.advanceTimersByTimeAsync(500);
		expect(market.fetches.map((f) => [f.ids, f.maxAgeMs])).toEqual([[['T4_BAG', 'T5_ORE'], 3600000]]);
		expect(store.loading).toBe(true);
		// A refresh waits for the running batch, then asks with a five-minute age.
		const refreshed = store.refresh(['T6_HIDE']);
		await vi.advanceTimersByTimeAsync(0);
		expect(market.fetches).toHaveLength(1);
		market.fetches[0].done(new Error('Service unavailable'));
		await vi.advanceTimersByTimeAsync(0);
		expect(store.error).toBe('Service unavailable');
		expect(market.fetches.map((f) => [f.ids, f.maxAgeMs])[1]).toEqual([['T6_HIDE'], 300000]);
		expect(store.loading).toBe(true);
		market.fetches[1].done();
		await refreshed;
		expect(store.error).toBeNull();
		expect(store.loading).toBe(false);
	});

	it('prices an id by its estimate, none below 1, and reads again when the cache changes', () => {
		const market = fakeMarket({ prices: { T4_BAG: 1200 } });
		const store = new LivePrices(market.deps);
		store.start();
		expect(store.unitPrice('t4_bag')).toBe(1200);
		expect(store.estimate('T4_BAG')).toBe(1200);
		expect(store.unitPrice('T5_ORE')).toBeNull();
		market.prices.T4_BAG = 1500;
		market.prices.T5_ORE = 80;
		// The same figures until the cache says it changed.
		expect(store.unitPrice('T4_BAG')).toBe(1200);
		market.changed();
		expect(store.unitPrice('T4_BAG')).toBe(1500);
		expect(store.unitPrice('T5_ORE')).toBe(80);
		// A new minute reads again as well.
		market.prices.T4_BAG = 1600;
		store.tick(Date.now() + 60_000);
		expect(store.unitPrice('T4_BAG')).toBe(1600);
	});

	it('surveys the ids that are not silver, answering within ten seconds with what is cached', async () => {
		const market = fakeMarket({
			prices: { T4_BAG: 1200.4, T5_ORE: 0.4, T8_SILVERBAG_NONTRADABLE: 200000 },
			cached: { T4_BAG: 1_799_999_000_000 }
		});
		const store = new LivePrices(market.deps);
		const survey = store.survey(['T4_BAG', 't5_ore', 'T6_HIDE', 'T8_SILVERBAG_NONTRADABLE']);
		await vi.advanceTimersByTimeAsync(0);
		// Only what is neither cached nor silver is fetched; the fetch never ends in time.
		expect(market.fetches.map((f) => f.ids)).toEqual([['T5_ORE', 'T6_HIDE']]);
		await vi.advanceTimersByTimeAsync(10_000);
		expect(await survey).toEqual({ prices: { T4_BAG: 1200 }, pricing: 'estimate', pricedAt: 1_800_000_010_000 });
	});

	it('logs a failed survey fetch and still answers', async () => {
		const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
		const market = fakeMarket({ prices: { T4_BAG: 10 } });
		const store = new LivePrices(market.deps);
		const survey = store.survey(['T4_BAG']);
		await vi.advanceTimersByTimeAsync(0);
		market.fetches[0].done(new Error('offline'));
		expect(await survey).toMatchObject({ prices: { T4_BAG: 10 } });
		expect(errors).toHaveBeenCalledWith('Reading the prices of a Live session failed:', expect.any(Error));
		errors.mockRestore();
	});

	it('dates prices by the oldest cached history among the ids', () => {
		const market = fakeMarket({ cached: { A: 300, B: 100 } });
		const store = new LivePrices(market.deps);
		expect(store.pricedAt(['A', 'B', 'C'])).toBe(100);
		expect(store.pricedAt(['C'])).toBeNull();
	});
});
