import { describe, expect, it } from 'vitest';
import {
	applyEffect,
	applyStep,
	boundManualEffect,
	closedAt,
	createLot,
	lotUnits,
	type Effect,
	type Lot
} from './lots';
import { flipStats, groupPositions, lotFigures, positionFigures } from './figures';

const T0 = Date.UTC(2026, 0, 10, 12);
const MIN = 60_000;

function buyOrder(quantity: number, unitPrice = 1000, id = 'lot-1', at = T0): Lot {
	return createLot({
		id,
		itemId: 'T4_BAG',
		quality: 2,
		quantity,
		buy: { kind: 'buyOrder', unitPrice, city: 'martlock', at },
		source: 'capture'
	});
}

function instantBuy(quantity: number, unitPrice = 1000, id = 'lot-1', at = T0): Lot {
	return createLot({
		id,
		itemId: 'T4_BAG',
		quality: 2,
		quantity,
		buy: { kind: 'instantBuy', unitPrice, city: 'martlock', at },
		source: 'manual'
	});
}

/** Applies a journal of effects, one minute apart, each named after its index. */
function run(lot: Lot, journal: Effect[]): Lot {
	return journal.reduce((l, e, i) => applyEffect(l, e, T0 + (i + 1) * MIN, `e${i}`), lot);
}

const sellOrderSale = (quantity: number, unitPrice: number): Extract<Effect, { type: 'sale' }> => ({
	type: 'sale',
	kind: 'sellOrder',
	unitPrice,
	quantity,
	city: 'martlock',
	premium: true,
	impliesFilled: true
});

describe('lot journals', () => {
	const cases: {
		name: string;
		lot: Lot;
		journal: Effect[];
		expect: Partial<Pick<Lot, 'status' | 'quantity' | 'received' | 'overflow' | 'filled'>> & {
			units?: Partial<ReturnType<typeof lotUnits>>;
		};
		listings?: [number, number, boolean][];
		moves?: [string, number | null, number | null, number][];
	}[] = [
		{
			name: 'fills of 4 and 6 complete a buy order for 10; a third fill of 2 raises it to 12',
			lot: buyOrder(10),
			journal: [
				{ type: 'fill', quantity: 4, orderId: 'o1' },
				{ type: 'fill', quantity: 6 },
				{ type: 'fill', quantity: 2 }
			],
			expect: { status: 'holding', quantity: 12, received: 12, filled: true }
		},
		{
			name: 'a first fill leaves the order buying',
			lot: buyOrder(10),
			journal: [{ type: 'fill', quantity: 4 }],
			expect: { status: 'buying', received: 4, units: { inHand: 4, waiting: 6 } }
		},
		{
			name: 'cancelling with 4 of 10 received keeps a holding lot of 4 and a cancel move for 6',
			lot: buyOrder(10),
			journal: [
				{ type: 'fill', quantity: 4 },
				{ type: 'buyCancel', open: 6 }
			],
			expect: { status: 'holding', quantity: 4, filled: true },
			moves: [['buy', 1000, null, 6]]
		},
		{
			name: 'a cancel of 6 with 2 of 10 received charges the 6 it cancelled, not the 8 not yet seen',
			lot: buyOrder(10),
			journal: [
				{ type: 'fill', quantity: 2 },
				{ type: 'buyCancel', open: 6 }
			],
			expect: { status: 'holding', quantity: 2, filled: true },
			moves: [['buy', 1000, null, 6]]
		},
		{
			name: 'cancelling before any fill cancels the lot unfilled',
			lot: buyOrder(10),
			journal: [{ type: 'buyCancel', open: 10 }],
			expect: { status: 'cancelled', filled: false, quantity: 10 },
			moves: [['buy', 1000, null, 10]]
		},
		{
			name: 'a reprice before any fill changes price and open quantity',
			lot: buyOrder(10),
			journal: [{ type: 'buyReprice', to: 1100, open: 8 }],
			expect: { status: 'buying', quantity: 8 },
			moves: [['buy', 1000, 1100, 8]]
		},
		{
			name: 'a reprice after a fill does not apply',
			lot: buyOrder(10),
			journal: [
				{ type: 'fill', quantity: 1 },
				{ type: 'buyReprice', to: 1100, open: 8 }
			],
			expect: { quantity: 10 },
			moves: []
		},
		{
			name: 'marking an unfilled order filled takes its whole quantity',
			lot: buyOrder(5),
			journal: [{ type: 'filled' }],
			expect: { status: 'holding', received: 5, filled: true }
		},
		{
			name: 'marking a partly filled order filled keeps what it received',
			lot: buyOrder(5),
			journal: [{ type: 'fill', quantity: 3 }, { type: 'filled' }],
			expect: { status: 'holding', quantity: 3 }
		},
		{
			name: 'a sale of more units than remain records the remainder and counts the rest as overflow',
			lot: instantBuy(5),
			journal: [sellOrderSale(7, 1500)],
			expect: { status: 'sold', overflow: 2, units: { sold: 5, remaining: 0 } }
		},
		{
			name: 'a fill after the lot was sold goes to overflow',
			lot: instantBuy(2),
			journal: [sellOrderSale(2, 1500), { type: 'fill', quantity: 3 }],
			expect: { status: 'sold', overflow: 3, quantity: 2 }
		},
		{
			name: 'removing the only sale of a sold lot returns it to holding',
			lot: instantBuy(3),
			journal: [sellOrderSale(3, 1500), { type: 'unsale', saleId: 'e0' }],
			expect: { status: 'holding', units: { sold: 0, remaining: 3 } }
		},
		{
			name: 'listing takes at most the stock; the rest is overflow',
			lot: instantBuy(5),
			journal: [{ type: 'list', orderId: 's1', quantity: 7, unitPrice: 1500 }],
			expect: { overflow: 2, units: { listed: 5, inStock: 0 } },
			listings: [[5, 1500, false]],
			moves: [['sell', null, 1500, 5]]
		},
		{
			name: 'repricing 6 of a listing of 10 leaves 6 at the new price and 4 awaiting their sale',
			lot: instantBuy(10),
			journal: [
				{ type: 'list', orderId: 's1', quantity: 10, unitPrice: 1500 },
				{ type: 'listingMove', moves: [{ listingId: 'e0', to: 1400, open: 6 }] }
			],
			expect: { units: { listed: 10 } },
			listings: [
				[6, 1400, false],
				[4, 1500, true]
			],
			moves: [
				['sell', null, 1500, 10],
				['sell', 1500, 1400, 6]
			]
		},
		{
			name: 'a sell-order sale consumes listings at its price, awaiting ones first',
			lot: instantBuy(10),
			journal: [
				{ type: 'list', orderId: 's1', quantity: 4, unitPrice: 1500 },
				{ type: 'list', orderId: 's2', quantity: 4, unitPrice: 1600 },
				{ type: 'listingMove', moves: [], awaiting: ['e1'] },
				sellOrderSale(5, 1600)
			],
			expect: { status: 'holding', units: { sold: 5, listed: 3, inStock: 2 } },
			listings: [[3, 1500, false]]
		},
		{
			name: 'an instant sell takes stock before listings',
			lot: instantBuy(10),
			journal: [
				{ type: 'list', orderId: 's1', quantity: 6, unitPrice: 1500 },
				{
					type: 'sale',
					kind: 'instantSell',
					unitPrice: 1200,
					quantity: 5,
					city: '',
					premium: null,
					impliesFilled: false
				}
			],
			listings: [[5, 1500, false]],
			expect: { units: { inStock: 0, listed: 5 } }
		},
		{
			name: 'an instant sell seen in traffic sells only units in hand and leaves the order buying',
			lot: buyOrder(10),
			journal: [
				{ type: 'fill', quantity: 3 },
				{
					type: 'sale',
					kind: 'instantSell',
					unitPrice: 1200,
					quantity: 5,
					city: '',
					premium: null,
					impliesFilled: false
				}
			],
			expect: { status: 'buying', overflow: 2, units: { sold: 3, inHand: 0, waiting: 7 } }
		},
		{
			name: 'a sale that implies filled completes a buying lot',
			lot: buyOrder(10),
			journal: [sellOrderSale(4, 1500)],
			expect: { status: 'holding', received: 10, filled: true, units: { remaining: 6 } }
		},
		{
			name: 'a write-off beyond the stock cancels listings',
			lot: instantBuy(5),
			journal: [
				{ type: 'list', orderId: 's1', quantity: 4, unitPrice: 1500 },
				{ type: 'writeOff', quantity: 3 }
			],
			expect: { status: 'holding', units: { writtenOff: 3, listed: 2, inStock: 0 } },
			moves: [
				['sell', null, 1500, 4],
				['sell', 1500, null, 2]
			]
		},
		{
			name: 'writing off the last units closes the lot',
			lot: instantBuy(2),
			journal: [{ type: 'writeOff', quantity: 9 }],
			expect: { status: 'sold', units: { writtenOff: 2 } }
		},
		{
			name: 'an edit never brings the quantity below the units gone and cuts listings to the units in hand',
			lot: instantBuy(10),
			journal: [
				sellOrderSale(3, 1500),
				{ type: 'list', orderId: 's1', quantity: 7, unitPrice: 1500 },
				{ type: 'edit', patch: { quantity: 1 } }
			],
			expect: { status: 'sold', quantity: 3, units: { listed: 0 } },
			listings: []
		},
		{
			name: 'an edit raising a buying order keeps it buying',
			lot: buyOrder(5),
			journal: [
				{ type: 'fill', quantity: 2 },
				{ type: 'edit', patch: { quantity: 8 } }
			],
			expect: { status: 'buying', quantity: 8, units: { waiting: 6 } }
		},
		{
			name: 'adopting part of a listing splits it',
			lot: instantBuy(10),
			journal: [
				{ type: 'list', orderId: null, quantity: 10, unitPrice: 1500 },
				{ type: 'adopt', listings: [{ listingId: 'e0', orderId: 'g7', quantity: 4 }] }
			],
			expect: { units: { listed: 10 } },
			listings: [
				[4, 1500, false],
				[6, 1500, false]
			]
		}
	];

	it.each(cases)('$name', ({ lot, journal, expect: want, listings, moves }) => {
		const before = structuredClone(lot);
		const after = run(lot, journal);
		expect(lot).toEqual(before);
		const { units, ...fields } = want;
		expect(after).toMatchObject(fields);
		if (units) expect(lotUnits(after)).toMatchObject(units);
		if (listings) expect(after.listings.map((l) => [l.quantity, l.unitPrice, l.awaitingSale])).toEqual(listings);
		if (moves) expect(after.orderMoves.map((m) => [m.side, m.from, m.to, m.quantity])).toEqual(moves);
	});

	it('names what a step creates after the step, with #n for later effects of one type', () => {
		const lot = applyStep(instantBuy(10), {
			id: 'manual:x/lot-1',
			at: T0 + MIN,
			effects: [
				sellOrderSale(2, 1500),
				{ type: 'list', orderId: null, quantity: 2, unitPrice: 1600 },
				sellOrderSale(1, 1500)
			]
		});
		expect(lot.sales.map((s) => s.id)).toEqual(['manual:x/lot-1', 'manual:x/lot-1#2']);
		expect(lot.listings.map((l) => l.id)).toEqual(['manual:x/lot-1']);
	});

	it('bounds manual effects and drops those with nothing to act on', () => {
		const lot = run(buyOrder(10), [{ type: 'fill', quantity: 3 }]);
		expect(boundManualEffect(lot, { type: 'writeOff', quantity: 8 })).toEqual({ type: 'writeOff', quantity: 3 });
		expect(boundManualEffect(lot, { ...sellOrderSale(20, 1), impliesFilled: false })).toMatchObject({ quantity: 3 });
		expect(boundManualEffect(lot, sellOrderSale(20, 1))).toMatchObject({ quantity: 10 });
		const sold = run(instantBuy(1), [sellOrderSale(1, 1)]);
		expect(boundManualEffect(sold, sellOrderSale(1, 1))).toBeNull();
		expect(boundManualEffect(sold, { type: 'list', orderId: null, quantity: 1, unitPrice: 1 })).toBeNull();
	});

	it('closes at the last sale, write-off or buy cancel', () => {
		const lot = run(instantBuy(3), [sellOrderSale(1, 1500), { type: 'writeOff', quantity: 2 }]);
		expect(closedAt(lot)).toBe(T0 + 2 * MIN);
		expect(closedAt(run(buyOrder(3), [{ type: 'buyCancel', open: 3 }]))).toBe(T0 + MIN);
		expect(closedAt(instantBuy(3))).toBeNull();
	});
});

describe('lot and position figures', () => {
	it('prices a buy order with its setup fee, moves with their lost fee and sales after tax', () => {
		// 10 at 1000 by buy order: unit cost 1025. A reprice from 1000 loses 1000 × 10 × 2.5 % = 250.
		const lot = run(buyOrder(10), [
			{ type: 'buyReprice', to: 1000, open: 10 },
			{ type: 'filled' },
			sellOrderSale(4, 2000), // premium: 4 % + 2.5 % → net 7480
			{ type: 'sale', kind: 'instantSell', unitPrice: 1500, quantity: 2, city: '', premium: false, impliesFilled: true } // 8 % → 2760
		]);
		const f = lotFigures(lot, true);
		expect(f.unitCost).toBe(1025);
		expect(f.fees).toBe(250);
		expect(f.cost).toBeCloseTo(1025 * 6 + 250);
		expect(f.revenue).toBeCloseTo(7480 + 2760);
		expect(f.profit).toBeCloseTo(7480 + 2760 - 6400);
		expect(f.openCapital).toBeCloseTo(1025 * 4);
		expect(f.breakEven).toBeCloseTo((1025 + 25) / 0.935);
	});

	it('counts only the fees of a cancelled lot that was never filled', () => {
		const lot = run(buyOrder(10), [{ type: 'buyCancel', open: 10 }]);
		expect(lotFigures(lot, false)).toMatchObject({ cost: 250, revenue: 0, profit: -250 });
	});

	it('gives a position whose lots never bought anything no break-even, and one that bought its fees per unit', () => {
		const cancelled = run(buyOrder(10), [
			{ type: 'buyReprice', to: 1000, open: 10 },
			{ type: 'buyCancel', open: 10 }
		]);
		const [empty] = groupPositions([cancelled]);
		const none = positionFigures(empty, { premium: true, marketPrice: () => 1500, now: T0 + 10 * MIN });
		expect(none).toMatchObject({ bought: 0, breakEven: null, shownGapPct: null });
		expect(none.fees).toBeGreaterThan(0);

		const [filled] = groupPositions([
			run(buyOrder(4), [{ type: 'buyReprice', to: 1000, open: 4 }, { type: 'filled' }])
		]);
		const some = positionFigures(filled, { premium: true, marketPrice: () => null, now: T0 + 10 * MIN });
		// 4 bought at 1025 with 100 of lost fees: (1025 + 100 / 4) / 0.935.
		expect(some.breakEven).toBeCloseTo((1025 + 25) / 0.935);
	});

	it('groups overlapping lots of one item, quality and city into a position', () => {
		const a = run(instantBuy(2, 1000, 'a'), [sellOrderSale(2, 1500)]); // closed at T0 + 1 min
		const b = instantBuy(1, 1000, 'b', T0 + 30 * 1000); // bought before a closed → same position
		const c = run(instantBuy(1, 1000, 'c', T0 + 10 * MIN), [sellOrderSale(1, 1500)]);
		const other = { ...instantBuy(1, 1000, 'd'), quality: 3 };
		const positions = groupPositions([c, other, b, a]);
		const bag = positions.filter((p) => p.quality === 2);
		expect(bag.map((p) => p.lots.map((l) => l.id))).toEqual([['a', 'b', 'c']]);
		expect(bag[0]).toMatchObject({ id: 'T4_BAG|2|martlock|a', open: true, closedAt: null });

		const closedOnly = groupPositions([a, run(instantBuy(1, 1000, 'late', T0 + 5 * MIN), [sellOrderSale(1, 1)])]);
		expect(closedOnly.map((p) => p.lots.map((l) => l.id))).toEqual([['late'], ['a']]);
	});

	it('values a position: expected profit, unpriced stock, capital, listing city and an hour at least held', () => {
		const listed = run(instantBuy(4, 1000, 'x'), [
			{ type: 'list', orderId: 's', quantity: 2, unitPrice: 2000, city: 'lymhurst' }
		]);
		const [position] = groupPositions([listed]);
		const now = T0 + 20 * MIN;
		const priced = positionFigures(position, { premium: true, marketPrice: () => 1800, now });
		expect(priced.expectedProfit).toBeCloseTo((2000 * 0.935 - 1000) * 2 + (1800 * 0.935 - 1000) * 2);
		expect(priced).toMatchObject({
			capital: 4000,
			unpriced: 0,
			shownPrice: 2000,
			listingCity: 'lymhurst',
			marketPrice: 1800
		});
		expect(positionFigures(position, { premium: true, marketPrice: () => null, now }).unpriced).toBe(2);

		const sold = run(instantBuy(1, 1000, 'y'), [
			{ type: 'sale', kind: 'instantSell', unitPrice: 1500, quantity: 1, city: '', premium: true, impliesFilled: true }
		]);
		const [quick] = groupPositions([sold]);
		const f = positionFigures(quick, { premium: true, marketPrice: () => null, now });
		// Held one minute, counted as one hour: daily return = profit % × 24.
		expect(f.profitPct).toBeCloseTo(44);
		expect(f.dailyReturnPct).toBeCloseTo(44 * 24);
	});

	it('sums a period: realised, fees lost, win rate, best and worst items and routes', () => {
		const win = run(instantBuy(2, 1000, 'w'), [sellOrderSale(2, 2000)]);
		const loss = { ...run(instantBuy(1, 1000, 'l'), [{ type: 'writeOff', quantity: 1 }]), itemId: 'T5_CAPE' };
		const fee = { ...run(buyOrder(1, 400, 'f'), [{ type: 'buyReprice', to: 500, open: 1 }]), itemId: 'T6_SHOES' };
		const stats = flipStats([win, loss, fee], true, { since: T0, until: T0 + 10 * MIN });
		expect(stats.realized).toBe(Math.round(2 * 2000 * 0.935 - 2000 - 1000 - 10));
		expect(stats.feesLost).toBe(10);
		expect(stats.closedPositions).toBe(2);
		expect(stats.winRatePct).toBe(50);
		// Each item with the units sold of it: a write-off or a lost fee sells none.
		expect(stats.best).toEqual([{ itemId: 'T4_BAG', profit: expect.any(Number), units: 2 }]);
		expect(stats.worst.map((i) => [i.itemId, i.units])).toEqual([
			['T5_CAPE', 0],
			['T6_SHOES', 0]
		]);
		expect(stats.routes).toEqual([expect.objectContaining({ from: 'martlock', to: 'martlock', units: 2 })]);
		expect(flipStats([win], true, { since: T0 + 5 * MIN, until: T0 + 10 * MIN }).realized).toBe(0);
	});
});
