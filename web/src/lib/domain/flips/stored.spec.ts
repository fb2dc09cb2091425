import { describe, expect, it } from 'vitest';
import { createLot } from './lots';
import { readStoredFlip, toStored } from './stored';

const lot = createLot({
	id: 'l1',
	itemId: 'T4_BAG',
	quality: 2,
	quantity: 3,
	buy: { kind: 'buyOrder', unitPrice: 800, city: 'martlock', at: 1000 },
	source: 'capture'
});
const stored = toStored(lot, ['trade:1'], false);

describe('reading a stored flip row', () => {
	it('reads back what was stored', () => {
		expect(readStoredFlip(JSON.parse(JSON.stringify(stored)))).toEqual(stored);
	});

	it.each([
		['nothing', null],
		['no lot', { sources: [] }],
		['no item', { lot: { ...stored.lot, itemId: '' } }],
		['no units', { lot: { ...stored.lot, quantity: 0 } }],
		['units in text', { lot: { ...stored.lot, quantity: '3' } }],
		['an unknown buy', { lot: { ...stored.lot, buy: { ...stored.lot.buy, kind: 'gift' } } }],
		['a buy without a time', { lot: { ...stored.lot, buy: { ...stored.lot.buy, at: undefined } } }],
		['no buy', { lot: { ...stored.lot, buy: 'x' } }],
		['an unknown status', { lot: { ...stored.lot, status: 'lost' } }]
	])('drops a row with %s', (_, raw) => expect(readStoredFlip(raw)).toBeNull());

	it('gives fields that do not read their defaults', () => {
		const read = readStoredFlip({
			lot: {
				itemId: 'T4_BAG',
				quality: '9',
				quantity: 2,
				buy: { kind: 'instantBuy', unitPrice: 5, at: 7 },
				status: 'holding',
				filled: 'yes',
				fills: 'none',
				source: 'sync',
				closedAt: 'never'
			},
			sources: ['mail:1', 4, null]
		});
		expect(read).toEqual({
			lot: {
				itemId: 'T4_BAG',
				quality: 5,
				quantity: 2,
				buy: { kind: 'instantBuy', unitPrice: 5, city: '', at: 7 },
				status: 'holding',
				filled: false,
				received: 0,
				fills: [],
				listings: [],
				sales: [],
				writeOffs: [],
				orderMoves: [],
				orderId: null,
				source: 'manual',
				overflow: 0,
				closedAt: null,
				cost: 0,
				revenue: 0,
				fees: 0
			},
			sources: ['mail:1']
		});
	});
});
