import { describe, expect, it } from 'vitest';
import { createLot, lotUnits, type Lot } from './lots';
import { modeFor, type ItemPlaceOf, type TrackingRule } from './rules';
import { keepTrades, parseTrade, planTrades, type Trade } from './trades';

const T0 = Date.UTC(2026, 0, 10, 12);
const MIN = 60_000;

const places: Record<string, ReturnType<ItemPlaceOf>> = {
	T4_BAG: { family: 'BAG', category: 'bags', subcategory: 'bag' },
	T4_SWORD: { family: 'MAIN_SWORD', category: 'weapons', subcategory: 'sword' },
	T4_ORE: { family: 'ORE', category: 'gathering', subcategory: 'ore' }
};
const placeOf: ItemPlaceOf = (id) => places[id] ?? null;

let next = 0;
function trade(fields: Partial<Trade> & Pick<Trade, 'kind'>): Trade {
	const parsed = parseTrade({
		id: `t${++next}`,
		side: fields.kind === 'instantSell' || fields.kind.startsWith('sell') ? 'sold' : 'bought',
		orderId: null,
		itemId: 'T4_BAG',
		quality: 1,
		unitPrice: 1000,
		quantity: 5,
		location: '3005',
		seenAt: T0 + next * MIN,
		...fields
	});
	if (!parsed) throw new Error('bad fixture');
	return parsed;
}

const rule = (
	scope: TrackingRule['scope'],
	key: string,
	buyOrder: TrackingRule['buyOrder'],
	instantBuy: TrackingRule['instantBuy']
): TrackingRule => ({
	scope,
	key,
	buyOrder,
	instantBuy,
	updatedAt: 0
});

function plan(trades: Trade[], lots: Lot[] = [], rules: TrackingRule[] = [], baselined = true) {
	return planTrades({ trades, lots, used: new Set(), baselined, rules, placeOf, premium: true });
}

describe('tracking rules', () => {
	it.each([
		['a bag bought by order follows by default', [], 'T4_BAG', 'buyOrder', 'follow'],
		['a bag bought instantly asks by default', [], 'T4_BAG', 'instantBuy', 'ask'],
		['ore is ignored by default', [], 'T4_ORE', 'buyOrder', 'ignore'],
		['an unknown item is ignored', [rule('item', 'X', 'follow', 'follow')], 'T9_UNKNOWN', 'buyOrder', 'ignore'],
		[
			'an item rule overrides its category ignore',
			[rule('item', 'ORE', 'follow', 'ask'), rule('category', 'gathering', 'ignore', 'ignore')],
			'T4_ORE',
			'buyOrder',
			'follow'
		],
		[
			'a subcategory rule beats the category',
			[rule('category', 'weapons', 'ignore', 'ignore'), rule('subcategory', 'weapons/sword', 'ask', 'follow')],
			'T4_SWORD',
			'instantBuy',
			'follow'
		]
	] as const)('%s', (_name, rules, itemId, kind, mode) => {
		expect(modeFor(rules, itemId, kind, placeOf)).toBe(mode);
	});
});

describe('reading and keeping trades', () => {
	it('drops malformed trades and keeps purchases, instant sells and order events unique and newest first', () => {
		expect(
			parseTrade({ id: 'a/b', side: 'bought', kind: 'instantBuy', itemId: 'X', unitPrice: 1, quantity: 1, seenAt: 1 })
		).toBeNull();
		expect(
			parseTrade({ id: 'a', side: 'bought', kind: 'barter', itemId: 'X', unitPrice: 1, quantity: 1, seenAt: 1 })
		).toBeNull();
		expect(
			parseTrade({ id: 'a', side: 'bought', kind: 'instantBuy', itemId: 'X', unitPrice: 1, quantity: 0.2, seenAt: 1 })
		).toBeNull();
		expect(
			parseTrade({
				id: 'a',
				side: 'bought',
				kind: 'instantBuy',
				itemId: 'X',
				unitPrice: 1,
				quantity: 1,
				seenAt: 1,
				quality: 9
			})?.quality
		).toBe(5);
		const buy = trade({ kind: 'instantBuy' });
		const sellFill = trade({ kind: 'sellOrder' });
		const placed = trade({ kind: 'sellOrderPlaced' });
		expect(keepTrades([buy], [placed, buy, sellFill]).map((t) => t.id)).toEqual([placed.id, buy.id]);
	});
});

describe('planning captured trades', () => {
	it('a buy order placed, filled 2 and 3 times, becomes a lot that fills up', () => {
		const placed = trade({ kind: 'buyOrderPlaced', orderId: 'o1', quantity: 5 });
		const fills = [
			trade({ kind: 'buyOrder', orderId: 'o1', quantity: 2 }),
			trade({ kind: 'buyOrder', orderId: 'o1', quantity: 3 })
		];
		const result = plan([fills[1], placed, fills[0]]);
		expect(result.newLots.map((l) => l.id)).toEqual([placed.id]);
		expect(result.lots[0]).toMatchObject({ status: 'holding', received: 5, orderId: 'o1' });
		expect(result.consumed).toEqual([placed.id, fills[0].id, fills[1].id]);
	});

	it('on a fresh install leaves out the orders of the game history, not the orders placed since', () => {
		const placed = trade({ kind: 'buyOrderPlaced', unitPrice: 2000, quantity: 4 });
		const old = trade({ kind: 'buyOrder', orderId: 'old', unitPrice: 1500 });
		const fill = trade({ kind: 'buyOrder', orderId: 'g1', unitPrice: 2000, quantity: 4 });
		const result = plan([placed, old, fill], [], [], false);
		expect(result.baselined).toBe(true);
		expect(result.newLots.map((l) => l.id)).toEqual([placed.id]);
		expect(result.lots[0]).toMatchObject({ status: 'holding', received: 4, orderId: 'g1' });
		expect([...result.oldOrders]).toEqual(['old']);
		// Placed orders alone are no history: the first finished order seen later is.
		expect(plan([placed], [], [], false).baselined).toBe(false);
		const later = planTrades({
			trades: [trade({ kind: 'buyOrder', orderId: 'old' }), trade({ kind: 'buyOrder', orderId: 'new' })],
			lots: [],
			used: new Set(),
			baselined: true,
			oldOrders: result.oldOrders,
			rules: [],
			placeOf,
			premium: true
		});
		expect(later.newLots.map((l) => l.orderId)).toEqual(['new']);
	});

	it('on a fresh install fills a lot from the first history read only when the fill names its order', () => {
		const placed = trade({ kind: 'buyOrderPlaced', quantity: 4 });
		const linked = trade({ kind: 'buyOrderModified', orderId: 'g1', previousPrice: 1000, quantity: 4 });
		const history = [
			trade({ kind: 'buyOrder', orderId: 'g1', quantity: 4, seenAt: T0 + 60 * MIN }),
			trade({ kind: 'buyOrder', orderId: 'old', quantity: 4, seenAt: T0 + 60 * MIN })
		];
		const result = plan([placed, linked, ...history], [], [], false);
		expect(result.lots.map((l) => [l.id, l.status, l.received])).toEqual([[placed.id, 'holding', 4]]);
		expect([...result.oldOrders]).toEqual(['old']);
	});

	it('keeps the order of trades seen in one millisecond: a buy order placed, then filled', () => {
		const placed = trade({ kind: 'buyOrderPlaced', quantity: 5, seenAt: T0 });
		const fill = trade({ kind: 'buyOrder', orderId: 'g1', quantity: 5, seenAt: T0 });
		const sale = trade({ kind: 'instantSell', quantity: 2, seenAt: T0 });
		// The capture reports them newest first, in two batches.
		const kept = keepTrades(keepTrades([], [placed]), [sale, fill]);
		const result = plan(kept, [], [], false);
		expect(result.newLots.map((l) => l.id)).toEqual([placed.id]);
		expect(lotUnits(result.lots[0])).toMatchObject({ inStock: 3 });
		expect(result.lots[0]).toMatchObject({ received: 5, orderId: 'g1' });
		expect(result.consumed).toEqual([placed.id, fill.id, sale.id]);
	});

	it('asks about instant buys and ignores what the rules ignore', () => {
		const instant = trade({ kind: 'instantBuy' });
		const ore = trade({ kind: 'instantBuy', itemId: 'T4_ORE' });
		const result = plan([instant, ore]);
		expect(result.asked.map((t) => t.id)).toEqual([instant.id]);
		expect(result.consumed).toEqual([ore.id]);
	});

	it('never processes a used trade twice', () => {
		const t = trade({ kind: 'buyOrder' });
		expect(
			planTrades({ trades: [t], lots: [], used: new Set([t.id]), baselined: true, rules: [], placeOf, premium: true })
				.newLots
		).toEqual([]);
	});

	it('sells instantly from lots of at least the sold quality, stock of the lowest quality first', () => {
		const q2 = createLot({
			id: 'q2',
			itemId: 'T4_BAG',
			quality: 2,
			quantity: 3,
			buy: { kind: 'instantBuy', unitPrice: 900, city: 'martlock', at: T0 },
			source: 'capture'
		});
		const q4 = createLot({
			id: 'q4',
			itemId: 'T4_BAG',
			quality: 4,
			quantity: 3,
			buy: { kind: 'instantBuy', unitPrice: 900, city: 'martlock', at: T0 },
			source: 'capture'
		});
		const sell = trade({ kind: 'instantSell', quality: 3, quantity: 2, location: '' });
		const result = plan([sell], [q2, q4]);
		expect(result.steps).toEqual([
			{
				lotId: 'q4',
				source: sell.id,
				at: sell.seenAt,
				effects: [expect.objectContaining({ kind: 'instantSell', quantity: 2, city: 'martlock', impliesFilled: false })]
			}
		]);
		expect(lotUnits(result.lots[1]).sold).toBe(2);
		expect(plan([trade({ kind: 'instantSell', quality: 5 })], [q2, q4]).consumed).toHaveLength(1);
	});

	it('lists a placed sell order on stock and moves it when the order changes', () => {
		const lot = createLot({
			id: 'a',
			itemId: 'T4_BAG',
			quality: 1,
			quantity: 6,
			buy: { kind: 'instantBuy', unitPrice: 900, city: 'martlock', at: T0 },
			source: 'capture'
		});
		const placed = trade({ kind: 'sellOrderPlaced', orderId: 's1', quantity: 4, unitPrice: 1500 });
		const moved = trade({
			kind: 'sellOrderModified',
			orderId: 's1',
			quantity: 4,
			unitPrice: 1400,
			previousPrice: 1500
		});
		const cancelled = trade({ kind: 'sellOrderCancelled', orderId: 's1', quantity: 4, unitPrice: 1400 });
		const result = plan([placed, moved, cancelled], [lot]);
		const after = result.lots[0];
		expect(after.listings).toEqual([]);
		expect(after.orderMoves.map((m) => [m.from, m.to, m.quantity])).toEqual([
			[null, 1500, 4],
			[1500, 1400, 4],
			[1400, null, 4]
		]);
	});

	it('reprices a waiting buy order, or closes it as filled and starts a lot for the rest', () => {
		const waiting = plan([trade({ kind: 'buyOrderPlaced', orderId: 'o', quantity: 10 })]).lots;
		const repriced = plan(
			[trade({ kind: 'buyOrderModified', orderId: 'o', unitPrice: 1100, previousPrice: 1000, quantity: 10 })],
			waiting
		).lots;
		expect(repriced[0].buy.unitPrice).toBe(1100);
		const part = plan([trade({ kind: 'buyOrder', orderId: 'o', quantity: 4, unitPrice: 1100 })], repriced).lots;
		const split = plan(
			[trade({ kind: 'buyOrderModified', orderId: 'o', unitPrice: 1200, previousPrice: 1100, quantity: 6 })],
			part
		);
		expect(split.lots.map((l) => [l.status, l.quantity, l.buy.unitPrice])).toEqual([
			['holding', 4, 1100],
			['buying', 6, 1200]
		]);
		const cancelled = plan(
			[trade({ kind: 'buyOrderCancelled', orderId: 'o', unitPrice: 1200, quantity: 6 })],
			split.lots
		).lots;
		expect(cancelled[1]).toMatchObject({ status: 'cancelled', filled: false });
	});
});

describe('order changes spread over several listings of one lot', () => {
	it('gives every listing it creates its own id', () => {
		const lot = createLot({
			id: 'a',
			itemId: 'T4_BAG',
			quality: 1,
			quantity: 6,
			buy: { kind: 'instantBuy', unitPrice: 900, city: 'martlock', at: T0 },
			source: 'capture'
		});
		const first = plan([trade({ kind: 'sellOrderPlaced', orderId: 's1', quantity: 2, unitPrice: 1500 })], [lot]).lots;
		const second = plan([trade({ kind: 'sellOrderPlaced', orderId: 's1', quantity: 2, unitPrice: 1500 })], first).lots;
		const moved = plan(
			[trade({ kind: 'sellOrderModified', orderId: 's1', quantity: 2, unitPrice: 1400, previousPrice: 1500 })],
			second
		).lots[0];
		const ids = moved.listings.map((l) => l.id);
		expect(new Set(ids).size).toBe(ids.length);
		expect(moved.listings.reduce((a, l) => a + l.quantity, 0)).toBe(4);
	});
});
