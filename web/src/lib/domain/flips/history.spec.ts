import { describe, expect, it } from 'vitest';
import { applyEffect, createLot, type Lot } from './lots';
import { groupPositions } from './figures';
import { closedRow, cutText, filterClosedRows, sortClosedRows, TEXT_LIMIT } from './history';

const T0 = Date.UTC(2026, 0, 10, 12);
const HOUR = 3_600_000;

function closed(id: string, itemId: string, price: number, heldHours: number): Lot {
	const lot = createLot({
		id,
		itemId,
		quality: 1,
		quantity: 2,
		buy: { kind: 'instantBuy', unitPrice: 1000, city: 'martlock', at: T0 },
		source: 'manual'
	});
	return applyEffect(
		lot,
		{
			type: 'sale',
			kind: 'sellOrder',
			unitPrice: price,
			quantity: 2,
			city: 'lymhurst',
			premium: true,
			impliesFilled: true
		},
		T0 + heldHours * HOUR,
		`${id}-s`
	);
}

describe('flip history', () => {
	const rows = groupPositions([
		closed('a', 'T4_BAG', 2000, 2),
		closed('b', 'T5_CAPE', 1000, 24),
		closed('c', 'T6_SHOES', 1500, 48)
	]).map((p) => closedRow(p, true));

	it('turns a closed position into a row with its cities and figures', () => {
		const bag = rows.find((r) => r.itemId === 'T4_BAG')!;
		expect(bag).toMatchObject({
			buyCity: 'martlock',
			lots: 1,
			units: { bought: 2, sold: 2, writtenOff: 0 },
			realized: 1740,
			heldMs: 2 * HOUR
		});
		expect(bag.cities).toEqual(['martlock', 'lymhurst']);
		expect(bag.saleCities).toEqual(['lymhurst']);
	});

	it('sorts items ascending and every other key descending', () => {
		expect(sortClosedRows(rows, 'item').map((r) => r.itemId)).toEqual(['T4_BAG', 'T5_CAPE', 'T6_SHOES']);
		expect(sortClosedRows(rows, 'profit').map((r) => r.itemId)).toEqual(['T4_BAG', 'T6_SHOES', 'T5_CAPE']);
		expect(sortClosedRows(rows, 'held').map((r) => r.itemId)).toEqual(['T6_SHOES', 'T5_CAPE', 'T4_BAG']);
	});

	it('filters by text, city and period and pages the result', () => {
		expect(filterClosedRows(rows, { text: ' cape ' }).rows.map((r) => r.itemId)).toEqual(['T5_CAPE']);
		expect(filterClosedRows(rows, { city: 'thetford' }).total).toBe(0);
		expect(filterClosedRows(rows, { since: T0 + 20 * HOUR }).total).toBe(2);
		expect(filterClosedRows(rows, { size: 2, page: 1 })).toMatchObject({ total: 3, rows: [expect.anything()] });
	});

	it('cuts a long text at a character boundary instead of refusing it', () => {
		const long = '🐉'.repeat(TEXT_LIMIT + 5);
		const cut = cutText(long, TEXT_LIMIT);
		expect(Array.from(cut)).toHaveLength(TEXT_LIMIT);
		expect(cut.isWellFormed()).toBe(true);
		expect(cutText('short', TEXT_LIMIT)).toBe('short');
		expect(filterClosedRows(rows, { text: 'bag' + 'x'.repeat(200) }).total).toBe(0);
	});
});
