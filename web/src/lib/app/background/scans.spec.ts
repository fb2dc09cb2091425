import { describe, expect, it } from 'vitest';
import { mergeScansAt, quotesOfHost, type MarketScan } from './scans';

const NOW = Date.UTC(2026, 6, 1, 12);
const scan = (i: number, fields: Partial<MarketScan> = {}): MarketScan => ({
	host: 'h',
	id: `T4_ITEM_${i}`,
	cityId: 'lymhurst',
	type: 'Sell Order',
	quality: 1,
	price: 100 + i,
	at: NOW - 3500 + i,
	...fields
});

describe('market scans', () => {
	it('keeps the 3000 newest of 3500 valid scans', () => {
		const kept = mergeScansAt(
			NOW,
			Array.from({ length: 3500 }, (_, i) => scan(i))
		);
		expect(kept).toHaveLength(3000);
		expect(kept[0].id).toBe('T4_ITEM_500');
	});

	it('drops scans of a day or more, invalid ones, and all but the newest of one key', () => {
		const kept = mergeScansAt(
			NOW,
			[
				scan(1, { at: NOW - 86_400_000 }),
				scan(2, { price: 0 }),
				scan(3, { type: 'Buy' as 'Buy Order' }),
				scan(4, { cityId: 'atlantis' as 'lymhurst' })
			],
			[scan(5, { at: NOW - 10 }), scan(5, { at: NOW - 5, price: 7 }), scan(5, { at: NOW - 5, price: 8 })]
		);
		expect(kept.map((s) => [s.id, s.price])).toEqual([['T4_ITEM_5', 8]]);
	});

	it('gives each host its own quotes', () => {
		const quotes = quotesOfHost([scan(1), scan(2, { host: 'other' })], 'h');
		expect(quotes).toEqual([expect.objectContaining({ id: 'T4_ITEM_1', key: 'T4_ITEM_1|lymhurst|Sell Order|1' })]);
	});
});
