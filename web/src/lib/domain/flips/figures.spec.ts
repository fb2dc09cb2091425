import { describe, expect, it } from 'vitest';
import { flipStats, groupPositions } from './figures';
import { applyEffect, createLot, type Lot } from './lots';

const T0 = Date.UTC(2026, 1, 1);
const HOUR = 3_600_000;

function book(length = 40): Lot[] {
	return Array.from({ length }, (_, i) => {
		const lot = createLot({
			id: `l${i}`,
			itemId: `T4_ITEM_${i % 3}`,
			quality: 1,
			quantity: 4,
			buy: { kind: 'instantBuy', unitPrice: 100, city: i % 2 ? 'lymhurst' : 'martlock', at: T0 + i * HOUR },
			source: 'manual'
		});
		return i % 4 === 0
			? applyEffect(
					lot,
					{
						type: 'sale',
						kind: 'instantSell',
						unitPrice: 150,
						quantity: 4,
						city: 'thetford',
						premium: true,
						impliesFilled: true
					},
					T0 + (i + 1) * HOUR,
					`s${i}`
				)
			: lot;
	});
}

const shape = (positions: ReturnType<typeof groupPositions>) =>
	positions.map((p) => [p.id, p.open, p.closedAt, p.lots.map((l) => l.id)]);

describe('positions and summary kept between recomputations', () => {
	it('regroups a list with one changed lot exactly as a grouping from scratch', () => {
		const lots = book();
		groupPositions(lots);
		const changed = lots.slice();
		changed[5] = applyEffect(
			lots[5],
			{ type: 'sale', kind: 'instantSell', unitPrice: 90, quantity: 4, city: '', premium: true, impliesFilled: true },
			T0 + 50 * HOUR,
			'x'
		);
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

	it('sums a long list after a few replaced lots exactly as a summary from scratch', () => {
		const lots = book(700);
		const period = { since: T0, until: T0 + 800 * HOUR };
		// A period that holds the same events but is asked under another bound is summed afresh.
		const fresh = (list: Lot[]) => flipStats(list, true, { ...period, until: period.until + 1 });
		flipStats(lots, true, period);
		const changed = lots.slice();
		changed[3] = applyEffect(
			lots[3],
			{
				type: 'sale',
				kind: 'instantSell',
				unitPrice: 40,
				quantity: 4,
				city: 'lymhurst',
				premium: true,
				impliesFilled: true
			},
			T0 + 9 * HOUR,
			'a'
		);
		changed[520] = applyEffect(lots[520], { type: 'unsale', saleId: 's520' }, T0, 'b');
		changed[699] = applyEffect(lots[699], { type: 'writeOff', quantity: 2 }, T0 + 720 * HOUR, 'c');
		const again = flipStats(changed, true, period);
		expect(again).toEqual(fresh(changed));
		expect(again.realized).not.toBe(flipStats(lots, true, period).realized);
		groupPositions(lots);
		const regrouped = shape(groupPositions(changed));
		groupPositions([]);
		expect(regrouped).toEqual(shape(groupPositions(changed)));
	});
});
