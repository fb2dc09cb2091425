import { describe, expect, it } from 'vitest';
import { readMarkets, readPrices, type Market } from './markets';

describe('the stored prices of a table planner', () => {
	it.each<[string, unknown, Record<string, number>]>([
		['positive finite prices', { a: 12, b: 0.5 }, { a: 12, b: 0.5 }],
		[
			'zero, negative, endless and non-number prices left out',
			{ a: 0, b: -3, c: Infinity, d: NaN, e: '7', f: null, g: 4 },
			{ g: 4 }
		],
		['a list', [5, 6], {}],
		['text', 'prices', {}],
		['nothing stored', undefined, {}]
	])('%s', (_, stored, prices) => {
		expect(readPrices(stored)).toEqual(prices);
	});
});

describe('the stored markets of a table planner', () => {
	it.each<[string, unknown, Record<string, Market>]>([
		[
			'known cities and price types on both sides',
			{ a: { buyCity: 'martlock', buyType: 'Avg', sellCity: 'lymhurst', sellType: 'Buy Order' } },
			{ a: { buyCity: 'martlock', buyType: 'Avg', sellCity: 'lymhurst', sellType: 'Buy Order' } }
		],
		[
			'unknown cities, types and keys left out, field by field',
			{ a: { buyCity: 'atlantis', buyType: 'Sell Order', sellCity: 5, sellType: 'Cheapest', note: 'x' } },
			{ a: { buyType: 'Sell Order' } }
		],
		[
			'an entry with nothing left dropped',
			{ a: { buyCity: 'atlantis' }, b: {}, c: { sellCity: 'martlock' } },
			{ c: { sellCity: 'martlock' } }
		],
		['entries that are not records dropped', { a: 'martlock', b: ['martlock'], c: null }, {}],
		['a list', [{ buyCity: 'martlock' }], {}],
		['nothing stored', null, {}]
	])('%s', (_, stored, markets) => {
		expect(readMarkets(stored)).toEqual(markets);
	});
});
