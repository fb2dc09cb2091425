import { describe, expect, it } from 'vitest';
import { regionHost, region } from '$lib/domain/markets/region.svelte';
import { quoteLookup, type LiveQuote } from '$lib/domain/markets/quotes';
import type { HistoryAggregate } from '$lib/domain/markets/tables';
import { DEFAULT_DAILY_SELL } from '$lib/domain/price-check/market-price-settings';
import { dailySellOf, readDailySalesCache, salesFromHistories } from './daily-sales';
import { CraftingPlanner } from './planner.svelte';
import { RECIPE_ROW_DEFAULTS, rowIdOf } from './rows';

const aggregate = (byQuality: Record<number, number>): HistoryAggregate => ({
	qty: Object.values(byQuality).reduce((a, b) => a + b, 0),
	byQuality: Object.fromEntries(
		Object.entries(byQuality).map(([q, qty]) => [q, { weighted: 0, count: 0, mean: 0, qty }])
	)
});

describe('daily sales', () => {
	const histories = new Map([
		['T4_BAG|Martlock', aggregate({ 1: 10.456, 2: 3, 5: 7 })],
		['T4_BAG|Lymhurst', aggregate({ 1: 4, 2: 0 })],
		['T4_BAG|Black Market', aggregate({ 1: 2.5 })],
		['T4_CAPE|Martlock', aggregate({ 1: 9 })]
	]);

	it('keeps the positive units a day of the chosen qualities, to two decimals', () => {
		expect(salesFromHistories(histories, ['T4_BAG'], [1, 2, 3, 4])).toEqual({
			T4_BAG: { martlock: { 1: 10.46, 2: 3 }, lymhurst: { 1: 4 }, black_market: { 1: 2.5 } }
		});
	});

	it.each([
		['the sell city', 'martlock', DEFAULT_DAILY_SELL, 13],
		['the market, summed over its cities', 'martlock', { ...DEFAULT_DAILY_SELL, method: 'market' as const }, 17],
		[
			'the chosen cities and qualities',
			'martlock',
			{ method: 'market' as const, cities: ['lymhurst'], qualities: [1] },
			4
		],
		[
			'always the Black Market’s own volume there',
			'black_market',
			{ ...DEFAULT_DAILY_SELL, method: 'market' as const },
			3
		],
		['nothing for an item without sales', 'martlock', DEFAULT_DAILY_SELL, 0]
	])('counts %s', (_name, city, daily, expected) => {
		const sales = salesFromHistories(histories, ['T4_BAG'], [1, 2, 3, 4]);
		expect(dailySellOf(sales, expected === 0 ? 'T5_BAG' : 'T4_BAG', city, daily)).toBe(expected);
	});

	it('reads a stored cache only for the host it was made on, dropping bad values', () => {
		const stored = {
			host: 'https://a.example',
			sales: { T4_BAG: { martlock: { 1: 3, 2: -1, 3: 'x' }, lymhurst: 5 }, bad: 1 },
			ids: ['T4_BAG', 7]
		};
		expect(readDailySalesCache(stored, 'https://a.example')).toEqual({
			host: 'https://a.example',
			sales: { T4_BAG: { martlock: { 1: 3 } } },
			ids: ['T4_BAG']
		});
		expect(readDailySalesCache(stored, 'https://b.example')).toBeNull();
		expect(readDailySalesCache('text', 'https://a.example')).toBeNull();
		expect(readDailySalesCache([stored], 'https://a.example')).toBeNull();
		expect(readDailySalesCache({ ...stored, sales: [] }, 'https://a.example')).toBeNull();
	});

	it('leaves out the items and cities left with no sales, and lists the items kept where no ids were stored', () => {
		const stored = {
			host: 'https://a.example',
			sales: { T4_BAG: { martlock: { 1: 2 }, lymhurst: { 1: 0 } }, T5_BAG: { martlock: { 1: NaN } }, T6_BAG: {} },
			ids: 'all'
		};
		expect(readDailySalesCache(stored, 'https://a.example')).toEqual({
			host: 'https://a.example',
			sales: { T4_BAG: { martlock: { 1: 2 } } },
			ids: ['T4_BAG']
		});
	});
});

describe('the crafting planner', () => {
	const row = {
		...RECIPE_ROW_DEFAULTS,
		id: rowIdOf('MAIN_SWORD', 4, 0),
		baseId: 'MAIN_SWORD',
		name: 'Sword',
		category: 'weapons',
		subcategory: 'sword',
		tiers: [4],
		tier: 4,
		enchant: 0,
		qty: 10,
		craft: true,
		sellCity: 'martlock',
		sellType: 'Sell Order',
		manualSell: 5000,
		updatedAt: 0
	};
	const planner = () => {
		const p = new CraftingPlanner();
		p.state = {
			...p.state,
			rows: [row],
			resourcePrices: {
				T4_METALBAR: { manual: 100, buyType: 'Sell Order', buyCity: 'thetford' },
				T4_PLANKS: { manual: 90, buyType: 'Avg', buyCity: 'fort_sterling' }
			}
		};
		return p;
	};
	const quote = (
		id: string,
		cityId: string,
		type: 'Sell Order' | 'Buy Order',
		price: number,
		at: number
	): LiveQuote => ({
		key: `${id}|${cityId}|${type}|1`,
		id,
		cityId: cityId as LiveQuote['cityId'],
		type,
		quality: 1,
		price,
		at
	});

	it('takes live quotes of the entries’ own city and type, and stamps their time', () => {
		const p = planner();
		const lookup = quoteLookup([
			quote('T4_METALBAR', 'thetford', 'Sell Order', 140, 1000),
			quote('T4_METALBAR', 'martlock', 'Sell Order', 1, 1000),
			quote('T4_PLANKS', 'fort_sterling', 'Sell Order', 1, 1000),
			quote('T4_MAIN_SWORD', 'martlock', 'Sell Order', 7000, 2000)
		]);
		expect(p.applyLiveQuotes(lookup)).toBe(2);
		expect(p.state.resourcePrices.T4_METALBAR.manual).toBe(140);
		expect(p.state.resourcePrices.T4_PLANKS.manual).toBe(90);
		expect(p.state.rows[0].manualSell).toBe(7000);
		expect(p.prices.times['T4_MAIN_SWORD|Martlock']).toBe(2000);
		expect(p.applyLiveQuotes(quoteLookup([]))).toBe(0);
	});

	it('counts daily sales only from a cache of the current region', () => {
		const p = planner();
		const view = p.plan.rows[0];
		expect(p.dailySellOf(view)).toBeNull();
		p.dailySales = {
			host: regionHost(region.current),
			sales: { [view.marketId]: { martlock: { 1: 6.4, 2: 2 } } },
			ids: [view.marketId]
		};
		expect(p.dailySellOf(view)).toBe(8);
		p.dailySales = { ...p.dailySales, host: 'https://another-region.example' };
		expect(p.dailySellOf(view)).toBeNull();
	});
});
