import { beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryStorage } from '$lib/platform/storage/memory-storage';
import { tabCollection } from '$lib/domain/account/resource-collection';
import { useTabStorage } from '$lib/platform/storage/tab-store';
import { PriceCheck, type StoredWatch } from './store.svelte';

const NOW = Date.UTC(2026, 4, 10, 12);

function check(fail = false) {
	const items = tabCollection<StoredWatch>('watch-items', { path: ['watch-items'], read: (r) => r as StoredWatch });
	const fetchPrices = vi.fn(async (_host: string, ids: readonly string[]) => {
		if (fail) throw new Error('API 503');
		return {
			table: Object.fromEntries(
				ids.map((id) => [id, { Martlock: [{ q: 4, sellMin: 1000, sellMax: 0, buyMin: 0, buyMax: 900 }] }])
			),
			times: {}
		};
	});
	const fetchSeries = vi.fn(async () => ({}));
	const store = new PriceCheck({
		items,
		host: () => 'https://europe.example',
		regionId: () => 'europe',
		fetchPrices,
		fetchSeries,
		loadSettings: async () => ({ days: 30, trimOutliers: 'yes' }),
		saveSettings: async () => {},
		now: () => NOW
	});
	return { store, fetchPrices, fail: (on: boolean) => (fail = on) };
}

beforeEach(() => {
	const storage = memoryStorage();
	useTabStorage(() => storage);
	vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('the price check store', () => {
	it('reads its settings checking each value, and syncs nothing without a watched item', async () => {
		const { store, fetchPrices } = check();
		await store.load();
		expect(store.settings).toMatchObject({ days: 30, trimOutliers: true });
		await store.sync();
		expect(fetchPrices).not.toHaveBeenCalled();
		expect(store.lastSync).toBeNull();
	});

	it('caps the list at 100 items, new ones beyond the cap dropped', async () => {
		const { store } = check();
		await store.addKeys(Array.from({ length: 98 }, (_, i) => `T4_ITEM_${i}`));
		expect(await store.addKeys(['T4_BAG', 'T4_BAG@1', 'T4_BAG@2', 'T4_BAG@3', 'T4_ITEM_0'])).toBe(2);
		expect(store.items).toHaveLength(100);
	});

	it('keeps the fetched prices when a later sync fails, and shows the failure', async () => {
		const c = check();
		await c.store.addKeys(['T4_BAG']);
		const quotes = vi.fn();
		c.store.subscribe('quotes', quotes);
		await c.store.sync();
		expect(c.store.rowsAt('T4_BAG').find((r) => r.cityId === 'martlock')).toMatchObject({ sell: 1000, buy: 900 });
		c.fail(true);
		await c.store.sync();
		expect(c.store.error).toBe('prices.fetchFailed');
		expect(c.store.rowsAt('T4_BAG').find((r) => r.cityId === 'martlock')?.sell).toBe(1000);
		expect(quotes).toHaveBeenCalledTimes(1);
	});

	it('applies live quotes of watched items only, and tells when they arrived', async () => {
		const { store } = check();
		await store.addKeys(['T4_BAG']);
		const quote = (id: string, price: number) => ({
			key: `${id}|lymhurst|Sell Order|4`,
			id,
			cityId: 'lymhurst' as const,
			type: 'Sell Order' as const,
			quality: 4,
			price,
			at: NOW - 5
		});
		expect(store.applyLiveQuotes([quote('T4_BAG', 1200), quote('T5_BAG', 10)])).toBe(1);
		expect(store.rowsAt('T4_BAG').find((r) => r.cityId === 'lymhurst')).toMatchObject({ sell: 1200, at: NOW - 5 });
		expect(store.liveAt('T4_BAG')).toBe(NOW - 5);
	});

	it('tells the removed item to its listeners', async () => {
		const { store } = check();
		await store.addKeys(['T4_BAG']);
		const removed = vi.fn();
		store.subscribe('removed', removed);
		await store.removeItem('T4_BAG');
		expect(removed).toHaveBeenCalledWith('T4_BAG');
		expect(store.items).toEqual([]);
	});
});
