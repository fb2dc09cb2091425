import { describe, expect, it } from 'vitest';
import { flipStats, groupPositions } from './figures';
import { applyEffect, createLot, type Lot } from './lots';

const T0 = Date.UTC(2026, 1, 1);
const HOUR = 3_600_000;

function book(): Lot[] {
	return Array.from({ length: 40 }, (_, i) => {
		const lot = createLot({
			id: `l${i}`,
			itemId: `T4_ITEM_${i % 3}`,
			quality: 1,
			quantity: 4,
			buy: { kind: 'instantBuy', unitPrice: 100, city: i % 2 ? 'lymhurst' : 'martlock', at: T0 + i * HOUR },
			source: 'manual'
		});
		return i % 4 === 0 ? applyEffect(lot, { type: 'sale', kind: 'instantSell', unitPrice: 150, quantity: 4, city: 'thetford', premium: true, impliesFilled: true }, T0 + (i + 1) * HOUR, `s${i}`) : lot;
	});
}

const shape = (positions: ReturnType<typeof groupPositions>) => positions.map((p) => [p.id, p.open, p.closedAt, p.lots.map((l) => l.id)]);

describe('positions and summary kept between recomputations', () => {
	it('regroups a list with one changed lot exactly as a grouping from scratch', () => {
		const lots = book();
		groupPositions(lots);
		const changed = lots.slice();
		changed[5] = applyEffect(lots[5], { type: 'sale', kind: 'instantSell', unitPrice: 90, quantity: 4, city: '', premium: true, impliesFilled: true }, T0 + 50 * HOUR, 'x');
		const again = groupPositions(changed);
		// Grouping an empty list first makes the next grouping start from scratch.
		groupPositions([]);
		expect(shape(again)).toEqual(shape(groupPositions(changed)));
		// A list changed in place is not taken for the one grouped before.
		const inPlace = book();
		groupPositions(inPlace);
		inPlace[0] = applyEffect(inPlace[0], { type: 'unsale', saleId: 's0' }, T0, 'u');
		expect(groupPositions(inPlace).find((p) => p.lots.some((l) => l.id === 'l0'))?.open).toBe(true);
	});

	it('sums each period on its own when several are asked in turn', () => {
		const lots = book();
		const week = { since: T0, until: T0 + 20 * HOUR };
		const all = { since: T0, until: T0 + 100 * HOUR };
		const first = [flipStats(lots, true, week).realized, flipStats(lots, true, all).realized];
		expect([flipStats(lots, true, week).realized, flipStats(lots, true, all).realized]).toEqual(first);
		// 10 sold lots in all, 5 of them within the first 20 hours; each sells 4 at 150 less 4 % against 400.
		expect(first).toEqual([880, 1760]);
	});
});
