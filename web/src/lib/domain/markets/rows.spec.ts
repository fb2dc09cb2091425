import { describe, expect, it } from 'vitest';
import { parseHistoryAnswer, parsePricesAnswer } from './rows';

const AT = '2024-05-01T10:00:00';
const AT_MS = Date.parse(`${AT}Z`);

describe("the market-data service's answers as cache rows", () => {
	it('groups prices by item, reads dates as UTC and leaves out rows without any price', () => {
		const rows = parsePricesAnswer([
			{
				item_id: 'T4_BAG',
				city: 'Lymhurst',
				quality: 2,
				sell_price_min: 100,
				sell_price_max: 120,
				buy_price_min: 0,
				buy_price_max: 90,
				sell_price_min_date: AT,
				sell_price_max_date: '1999-01-01T00:00:00',
				buy_price_max_date: `${AT}Z`
			},
			{ item_id: 'T4_BAG', city: 'Bridgewatch', quality: 1, sell_price_min: 0, buy_price_max: 0 },
			{ item_id: 'T4_BAG', city: 'Martlock', quality: 1, sell_price_min: 7 }
		]);
		expect([...rows.keys()]).toEqual(['T4_BAG']);
		expect(rows.get('T4_BAG')).toEqual([
			['Lymhurst', 2, 100, 120, 0, 90, AT_MS, AT_MS, 0, 0],
			['Martlock', 1, 7, 0, 0, 0, 0, 0, 0, 0]
		]);
	});

	it.each([
		['no answer', undefined],
		['an object', { item_id: 'T4_BAG', sell_price_min: 5 }],
		['a list of texts and nulls', ['T4_BAG', null, 5]]
	])('has no prices in %s', (_, answer) => expect(parsePricesAnswer(answer).size).toBe(0));

	it('reads wrong fields of a price row as none: figures as 0, texts as written out, bad dates as 0', () => {
		const rows = parsePricesAnswer([
			{
				item_id: 42,
				city: null,
				quality: 'best',
				sell_price_min: 5,
				sell_price_max: Infinity,
				sell_price_min_date: 'soon'
			}
		]);
		expect(rows.get('42')).toEqual([['', 0, 5, 0, 0, 0, 0, 0, 0, 0]]);
	});

	it('groups history by item, with quality 1 for none and every point read leniently', () => {
		const rows = parseHistoryAnswer([
			{
				item_id: 'T5_BAG',
				location: 'Caerleon',
				quality: 0,
				data: [{ timestamp: AT, avg_price: 50, item_count: 3 }, null, { avg_price: 'x' }]
			},
			{ item_id: 'T5_BAG', location: 'Thetford', quality: 3, data: 'none' },
			'skipped'
		]);
		expect(rows.get('T5_BAG')).toEqual([
			{
				location: 'Caerleon',
				quality: 1,
				points: [
					[AT_MS, 50, 3],
					[0, 0, 0],
					[0, 0, 0]
				]
			},
			{ location: 'Thetford', quality: 3, points: [] }
		]);
	});
});
