import { describe, expect, it } from 'vitest';
import { BLACK_MARKET, ROYAL_CITIES } from '$lib/domain/markets/places';
import {
	cityRows,
	compareProfit,
	DEFAULT_SETTINGS,
	historyWindow,
	indexRow,
	summarize,
	summaryCities,
	trendOf,
	windowFigures,
	type CityRow,
	type Fetched
} from './figures';

const DAY = 86_400_000;
const NOW = Date.UTC(2026, 4, 10, 12);
const pts = (avgs: number[], qty = 10) => avgs.map((avg, i) => ({ at: NOW - (avgs.length - 1 - i) * DAY, avg, qty }));

describe('history figures of the price check', () => {
	it('drops an average beyond twice the median when trimming, keeps it otherwise', () => {
		const points = pts([100, 105, 98, 400]);
		expect(historyWindow(points, 7, { trim: true, from: 'newest' }).map((p) => p.avg)).toEqual([100, 105, 98]);
		expect(historyWindow(points, 7, { trim: false, from: 'newest' })).toHaveLength(4);
	});

	it.each([
		['a plain mean', 'mean', pts([100, 200], 10), 150],
		[
			'a mean weighted by quantities',
			'weighted',
			[
				{ at: 1, avg: 100, qty: 30 },
				{ at: 2, avg: 200, qty: 10 }
			],
			125
		],
		['the plain mean when every quantity is 0', 'weighted', pts([100, 200], 0), 150]
	] as const)('averages with %s', (_name, method, points, avg) => {
		expect(windowFigures(points, method).avg).toBe(avg);
	});

	it('windows from the newest point or from now, skipping prices of 0', () => {
		const points = [...pts([10, 20, 30]), { at: NOW, avg: 0, qty: 5 }];
		expect(historyWindow(points, 2, { trim: false, from: 'newest' }).map((p) => p.avg)).toEqual([20, 30]);
		expect(historyWindow(points, 2, { trim: false, from: NOW + 5 * DAY })).toEqual([]);
	});

	it('reads a trend from a fitted line: up, down or flat within one percent', () => {
		expect(trendOf(pts([100, 110, 120]))).toMatchObject({ direction: 'up', pct: 20, days: 3 });
		expect(trendOf(pts([120, 110, 100]))?.direction).toBe('down');
		expect(trendOf(pts([100, 100.5]))?.direction).toBe('flat');
		expect(trendOf(pts([100]))).toBeNull();
	});
});

describe('rows and summary of a watched item', () => {
	const fetched: Fetched = {
		region: 'europe',
		table: {
			T4_BAG: {
				Martlock: [
					{ q: 4, sellMin: 1000, sellMax: 0, buyMin: 0, buyMax: 800 },
					{ q: 1, sellMin: 1, sellMax: 0, buyMin: 0, buyMax: 1 }
				],
				Lymhurst: [{ q: 4, sellMin: 900, sellMax: 0, buyMin: 0, buyMax: 850 }],
				'Black Market': [{ q: 4, sellMin: 0, sellMax: 0, buyMin: 0, buyMax: 1500 }]
			}
		},
		times: { 'T4_BAG|Martlock': NOW - 1000 },
		history: { T4_BAG: { Martlock: { 4: pts([950, 1050]) } } }
	};
	const rows = cityRows(fetched, 'T4_BAG', { qualities: [4], days: 7, settings: DEFAULT_SETTINGS, now: NOW });
	const row = (id: string) => rows.find((r) => r.cityId === id)!;

	it('prices each market place from the chosen qualities only', () => {
		expect(rows).toHaveLength(8);
		expect(row('martlock')).toMatchObject({ sell: 1000, buy: 800, avg: 1000, qty: 10, at: NOW - 1000 });
		expect(row('martlock').trend?.direction).toBe('up');
		expect(row('caerleon')).toMatchObject({ sell: 0, buy: 0, avg: 0, trend: null });
	});

	it('summarises the royal cities, or the black market alone when it is the only choice', () => {
		expect(summaryCities([BLACK_MARKET])).toEqual([BLACK_MARKET]);
		expect(summaryCities([BLACK_MARKET, 'martlock'])).toEqual(['martlock']);
		const royal = summarize(rows, summaryCities([...ROYAL_CITIES]));
		expect([royal.cheapestSell?.cityId, royal.bestBuy?.cityId]).toEqual(['lymhurst', 'lymhurst']);
		expect(summarize(rows, summaryCities([BLACK_MARKET])).bestBuy?.buy).toBe(1500);
	});

	it('weights the reference index by the cities’ quantities', () => {
		const index = indexRow([
			{ sell: 100, buy: 0, avg: 0, qty: 3 } as CityRow,
			{ sell: 200, buy: 50, avg: 0, qty: 1 } as CityRow
		]);
		expect(index).toMatchObject({ sell: 125, buy: 50, avg: 0, qty: 4 });
	});

	it.each([
		['Buy Order', true, { profit: 152, profitPct: 15.2 }],
		['Buy Order', false, { profit: 104, profitPct: 10.4 }],
		['Sell Order', true, { profit: 122, profitPct: 12.2 }]
	] as const)('compares buying at 1000 and selling at 1200 as %s (premium %s)', (type, premium, expected) => {
		expect(compareProfit(1000, 1200, type, premium)).toEqual(expected);
	});
	it('has no profit without both prices', () => expect(compareProfit(0, 1200, 'Avg', true)).toBeNull());
});
