import { describe, expect, it } from 'vitest';
import { DAY_MS, freshnessOf, MarketCache } from './cache';
import { estimatePrice, historyAverage, liveQuoteTime, priceFor } from './prices';
import { parseMarketDate, type PriceRow } from './rows';
import type { HistoryAggregate } from './tables';

const now = Date.parse('2026-12-16T12:00:00Z');

describe('MarketCache', () => {
	it('answers by freshness per kind, capped at a day', () => {
		const cache = new MarketCache();
		cache.store('prices', 'h', 'A', [1], now);
		cache.store('series:30', 'h', 'A', [2], now);
		expect(cache.fresh('prices', 'h', 'A', now + 599999)).toEqual([1]);
		expect(cache.fresh('prices', 'h', 'A', now + 600000)).toBeUndefined();
		expect(cache.fresh('series:30', 'h', 'A', now + 3599999)).toEqual([2]);
		expect(freshnessOf('unknown')).toBe(600000);
		expect(cache.fresh('prices', 'h', 'A', now + DAY_MS, 10 * DAY_MS)).toBeUndefined();
		expect(cache.recent('prices', 'h', 'A', now + DAY_MS - 1)).toEqual([1]);
		expect(cache.idsOf('prices', 'h', now)).toEqual(['A']);
	});

	it('snapshots prices first, newest first, within the character limit, and restores by age', () => {
		const cache = new MarketCache();
		const rows = [['Lymhurst', 1, 1, 1, 1, 1, 0, 0, 0, 0]];
		for (let i = 0; i < 10; i++) cache.store('history', 'h', `H${i}`, rows, now - i);
		for (let i = 0; i < 10; i++) cache.store('prices', 'h', `P${i}`, rows, now - i);
		cache.store('prices', 'h', 'OLD', rows, now - DAY_MS);
		const entryLength = JSON.stringify(['prices|h|P0', now, rows, now]).length + 1;
		const snap = cache.snapshot(now, entryLength * 12 + 2);
		expect(snap.v).toBe(4);
		expect(snap.entries.map((e) => e[0].split('|')[2])).toEqual([
			'P0',
			'P1',
			'P2',
			'P3',
			'P4',
			'P5',
			'P6',
			'P7',
			'P8',
			'P9',
			'H0',
			'H1'
		]);

		const restored = new MarketCache();
		restored.store('prices', 'h', 'P1', [['newer']], now);
		restored.restore(
			{
				v: 4,
				entries: [
					...snap.entries,
					['prices|h|STALE', now - DAY_MS, rows],
					[7, now, rows, now],
					['prices|h|BAD', 'x', rows, now]
				]
			},
			now + 1
		);
		expect(restored.entry('prices', 'h', 'P0')?.rows).toEqual(rows);
		expect(restored.entry('prices', 'h', 'P1')?.rows).toEqual([['newer']]);
		expect(restored.entry('prices', 'h', 'STALE')).toBeUndefined();
		expect(restored.entry('prices', 'h', 'BAD')).toBeUndefined();
		restored.restore({ v: 3, entries: snap.entries }, now);
		expect(restored.size).toBe(12);
	});
});

describe('price computations', () => {
	const table = {
		A: {
			Lymhurst: [
				{ q: 1, sellMin: 100, sellMax: 150, buyMin: 50, buyMax: 80 },
				{ q: 2, sellMin: 121, sellMax: 0, buyMin: 0, buyMax: 0 },
				{ q: 5, sellMin: 999, sellMax: 0, buyMin: 0, buyMax: 90 }
			],
			Martlock: [{ q: 5, sellMin: 500, sellMax: 0, buyMin: 0, buyMax: 0 }]
		}
	};
	const agg = (byQuality: HistoryAggregate['byQuality']): HistoryAggregate => ({ qty: 1, byQuality });
	const histories = new Map([
		[
			'A|Lymhurst',
			agg({ 1: { weighted: 1000, count: 10, mean: 90, qty: 5 }, 3: { weighted: 3000, count: 10, mean: 300, qty: 5 } })
		],
		['A|Martlock', agg({ 2: { weighted: 0, count: 0, mean: 210, qty: 0 } })]
	]);

	it.each([
		['Sell Order', 'Lymhurst', 111], // mean of 100 and 121, qualities 1 to 4
		['Buy Order', 'Lymhurst', 80],
		['Sell Order', 'Martlock', 500], // no chosen quality: the lowest present
		['Sell Order', 'Bridgewatch', 0],
		['Avg', 'Lymhurst', 200], // (1000 + 3000) / 20
		['Avg', 'Martlock', 210], // no counts: the mean of means
		['Estimation', 'Lymhurst', 205] // mean over the royal cities that have a figure
	] as const)('%s in %s is %d', (type, city, expected) => {
		expect(priceFor(table, histories, 'A', city, type)).toBe(expected);
	});

	it('estimates by method and reads the newest live quote', () => {
		expect(estimatePrice({ quotes: table, item: 'A' }, { method: 'sell', city: 'all' })).toBe(305);
		expect(estimatePrice({ quotes: null, item: 'A' }, { method: 'buy', city: 'Lymhurst' })).toBe(0);
		expect(estimatePrice({ history: histories, item: 'A' }, { method: 'estimate', city: 'all' })).toBe(205);
		expect(historyAverage(undefined, [1])).toBe(0);
		const rows: PriceRow[] = [
			['Lymhurst', 1, 100, 100, 0, 0, now - 1000, 0, 1, 0],
			['Lymhurst', 2, 90, 90, 0, 0, now - 500, 0, 1, 0],
			['Lymhurst', 5, 80, 80, 0, 0, now - 10, 0, 1, 0],
			['Lymhurst', 3, 70, 70, 0, 0, now - 5, 0, 0, 0],
			['Martlock', 1, 60, 60, 0, 0, now - 1, 0, 1, 0]
		];
		expect(liveQuoteTime(rows, 'Lymhurst', 'Sell Order', now)).toBe(now - 500);
		expect(liveQuoteTime(rows, 'Lymhurst', 'Buy Order', now)).toBe(0);
		expect(liveQuoteTime(rows, 'Lymhurst', 'Sell Order', now + DAY_MS)).toBe(0);
		expect(liveQuoteTime(rows, 'Lymhurst', 'Avg', now)).toBe(0);
	});

	it.each([
		['2026-12-16T12:00:00', Date.parse('2026-12-16T12:00:00Z')],
		['2026-12-16T12:00:00Z', Date.parse('2026-12-16T12:00:00Z')],
		['0001-01-01T00:00:00', 0],
		['nonsense', 0],
		[42, 0]
	])('parseMarketDate(%s) = %d', (text, expected) => {
		expect(parseMarketDate(text)).toBe(expected);
	});
});
