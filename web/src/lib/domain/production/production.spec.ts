import fc from 'fast-check';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { itemTaxPct, buyMultiplier, clampStationFee, stationFeeFor } from './fees';
import { focusCostFor, foodUnitsFor, journalsProducedFor, weightCostFor } from './crafts';
import { swordRow, useFixtureWorld } from './fixture';
import { ceilUnits, floorUnits, ratio } from './numbers';
import { minSellForProfitPct, profitFor, profitMetrics, profitPerFocusFor, studiedFigures, summarize } from './profit';
import { qualityDistribution, rerollCost, rerollExpectation, rerollFromTo } from './quality';
import { materialTotals, resourceLine, resourceLines, resourceUnits } from './resources';
import { raiseReturnRate, returnRateFor } from './return-rate';
import type { PriceOf, PriceRecord } from './types';

let restore: () => void;
beforeAll(() => (restore = useFixtureWorld()));
afterAll(() => restore());

const PRICES: Record<string, PriceRecord> = {
	T4_METALBAR: { manual: 300, buyType: 'Sell Order' },
	T4_LEATHER: { manual: 250, buyType: 'Buy Order' },
	T4_ARTEFACT_SWORD: { manual: 5000, buyType: 'Sell Order' },
	T6_MEAL_STEW: { manual: 1000, buyType: 'Sell Order' }
};
const priceOf: PriceOf = (id) => PRICES[id];
const journalPriceOf = () => ({ empty: 2000, emptyBuyType: 'Buy Order', full: 10000, fullType: 'Buy Order' });

describe('whole units', () => {
	it.each([
		[2.9999999997, 3, 3],
		[3.0000000002, 3, 3],
		[1290.0000000000002, 1290, 1290],
		[2.5, 2, 3],
		[-1.5, -2, -1],
		// The tolerance stays fixed for large amounts: 10^12 + 500.5 crafts keep their last 500.
		[1e12 + 500.5, 1e12 + 500, 1e12 + 501],
		// Zero stays a plain 0, never -0 (which prints "-0").
		[0, 0, 0]
	])('%s floors to %s and ceils to %s', (x, floor, ceil) => {
		expect(floorUnits(x)).toBe(floor);
		expect(ceilUnits(x)).toBe(ceil);
	});

	it('a zero, negative or NaN denominator gives 0', () => {
		expect([ratio(5, 0), ratio(5, -1), ratio(5, NaN), ratio(NaN, 2), ratio(5, Infinity)]).toEqual([0, 0, 0, 0, 0]);
	});
});

describe('market fees', () => {
	it.each([
		[8, 'Sell Order', false, 10.5],
		[4, 'Sell Order', false, 6.5],
		[8, 'Buy Order', false, 8],
		[8, 'Estimation', true, 2.5],
		[8, 'Buy Order', true, 0],
		[4, 'Avg', false, 6.5]
	])('sales tax %s, sold as %s, off-market %s pays %s %%', (tax, type, off, pct) => {
		expect(itemTaxPct(tax, type, off)).toBe(pct);
	});

	it('only a buy order costs the buy-order fee', () => {
		expect([buyMultiplier('Buy Order'), buyMultiplier('Sell Order'), buyMultiplier('Crafted')]).toEqual([1.025, 1, 1]);
	});

	it.each([
		[200, 225],
		[1500, 1125],
		[-5, 0],
		['x', 0]
	])('station fee %s on item value 1000 costs %s', (fee, cost) => {
		expect(stationFeeFor(1000, fee)).toBeCloseTo(cost, 9);
		expect(clampStationFee(fee)).toBeLessThanOrEqual(1000);
	});
});

describe('return rate', () => {
	it.each([
		[{}, 15.3],
		[{ useFocus: true }, 43.5],
		[{ royalBonus: true }, 24.8],
		[{ royalBonus: true, useFocus: true, bonus: 10 }, 50.5],
		[{ refining: true, royalBonus: true }, 36.7],
		[{ refining: true, royalBonus: true, useFocus: true, bonus: 20 }, 57.8],
		[{ bonus: 15 }, 21.9],
		[{ bonus: 25 }, 27.5],
		[{ bonus: 5, useFocus: true }, 43.5],
		[{ hideout: true, quality: 1, level: 1 }, 9.9],
		[{ hideout: true, royalBonus: true, refining: true, quality: 1, level: 1, useFocus: true }, 37.5],
		[{ hideout: true, quality: 1, level: 1, bonus: 20 }, 23.7],
		[{ hideout: true, quality: 6, level: 9, useFocus: true, bonus: 20 }, 61.7],
		[{ hideout: true, level: 12, useFocus: true }, 53.7],
		[{ hideout: true, quality: 3.6, level: 0, bonus: 10 }, 26.5]
	])('%o gives %s %%', (input, rate) => {
		expect(returnRateFor(input)).toBe(rate);
	});

	it('raising a rate by a production bonus', () => {
		expect(raiseReturnRate(17.4, 10)).toBeCloseTo(23.702198, 5);
		expect(raiseReturnRate(0, 0)).toBe(0);
	});
});

describe('resource line', () => {
	it.each([
		// qty, count, return %, returnable → units, leftover, kept
		[10, 16, 43.5, true, 98, 7, 62.64],
		[1, 16, 43.5, true, 16, 7, 0],
		[10, 16, 43.5, false, 160, 0, 0],
		[126, 24, 57.8, true, 1290, 14, 1734],
		[0, 5, 150, true, 5, 5, 0],
		[3, 8, -20, true, 24, 0, 0]
	])(
		'%s crafts of %s at %s %% (returnable %s): %s units, %s left over',
		(qty, count, pct, returnable, units, leftover, kept) => {
			const line = resourceLine({
				qty,
				count,
				returnPct: pct,
				unitPrice: 10,
				returnable,
				taxPct: 2.5,
				marketTaxPct: 10.5
			});
			expect(line.units).toBe(units);
			expect(line.leftover).toBe(leftover);
			expect(line.kept).toBeCloseTo(kept, 9);
			expect(line.cost).toBeCloseTo(units * 10 * 1.025, 9);
			expect(line.recovery).toBeCloseTo(leftover * 10 * 0.895, 9);
			expect(line.consumed).toBeCloseTo(Math.max(0, line.net - leftover), 9);
		}
	);

	it('lines of a row carry the buy-order fee and mark what has no price', () => {
		const lines = resourceLines(swordRow(), (id) => (id === 'T4_ARTEFACT_SWORD' ? { manual: 0 } : PRICES[id]));
		expect(lines.map((l) => [l.uniqueName, l.units, l.cost, l.unpriced])).toEqual([
			['T4_METALBAR', 98, 29400, false],
			['T4_LEATHER', 49, 12556.25, false],
			['T4_ARTEFACT_SWORD', 10, 0, true]
		]);
		expect(materialTotals(swordRow(), priceOf)).toEqual({ cost: 91956.25, leftoverValue: 2850, unpriced: false });
		expect(resourceLines(swordRow({ base: 'NO_SUCH_ITEM' }), priceOf)).toEqual([]);
	});

	it('units to buy add up over rows, per resource', () => {
		const needs = resourceUnits([swordRow(), swordRow({ base: 'BAG', qty: 2, returnRate: 0 })]);
		expect(needs).toEqual([
			{ uniqueName: 'T4_METALBAR', tier: 4, enchant: 0, need: 98 },
			{ uniqueName: 'T4_LEATHER', tier: 4, enchant: 0, need: 57 },
			{ uniqueName: 'T4_ARTEFACT_SWORD', tier: 4, enchant: 0, need: 10 }
		]);
	});
});

describe('focus, food, journals, weight', () => {
	it.each([
		[true, 10, undefined, 1000],
		[true, 10, () => 0.8, 800],
		[true, 3, () => 0.7, 210],
		[true, 1, () => NaN, 100],
		[false, 10, () => 0.5, 0]
	])('focus with focus %s for %s crafts', (useFocus, qty, factor, focus) => {
		expect(focusCostFor(swordRow({ useFocus }), qty, factor)).toBe(focus);
	});

	it('an inventory recipe costs no focus and no food', () => {
		const bag = swordRow({ base: 'BAG' });
		expect(focusCostFor(bag, 5)).toBe(0);
		expect(foodUnitsFor(bag, 5).nutrition).toBe(0);
	});

	it('food: nutrition over twice the favourite meal', () => {
		const food = foodUnitsFor(swordRow(), 10);
		expect(food.nutrition).toBeCloseTo(288, 9);
		expect(food.mealId).toBe('T6_MEAL_STEW');
		expect(food.meals).toBeCloseTo(288 / 544, 12);
	});

	it('journals and their weight', () => {
		expect(journalsProducedFor(swordRow(), 10)).toBeCloseTo(1.25, 12);
		expect(journalsProducedFor(swordRow({ journal: false }), 10)).toBe(0);
		expect(journalsProducedFor(swordRow({ base: 'BAG' }), 10)).toBe(0);
		expect(weightCostFor(swordRow(), 10)).toBeCloseTo(31.875, 12);
		expect(weightCostFor(swordRow({ base: 'BAG', journal: false }), 3)).toBe(6);
	});
});

describe('quality rerolls', () => {
	it('the roll distribution without and with focus points', () => {
		expect(qualityDistribution(0).map((p) => +p.toFixed(6))).toEqual([0.689, 0.25, 0.05, 0.01, 0.001]);
		const focused = qualityDistribution(50);
		expect(focused[0]).toBeCloseTo(1 - (1 - 0.689 * 0.5 - 0.5 * 0.689 ** 2), 12);
		expect(focused.reduce((a, b) => a + b, 0)).toBeCloseTo(1, 12);
	});

	it.each([
		[100, 0, 509],
		[100, 1, 636],
		[256, 0, 1303],
		[0, 0, 0],
		[100, 4, 0]
	])('one reroll of item value %s at quality %s costs %s', (value, q, cost) => {
		expect(rerollCost(value, q)).toBe(cost);
	});

	it('expected cost to reach good and outstanding', () => {
		const good = rerollExpectation({ targetQuality: 'good', itemValue: 100 });
		expect(good.costsByQuality.slice(0, 2)).toEqual([509, 0]);
		expect(good.avgRerollCost).toBeCloseTo(0.689 * 509, 9);
		const outstanding = rerollExpectation({ targetQuality: 2, itemValue: 100 });
		expect(outstanding.costsByQuality[1]).toBeCloseTo(636 / 0.7, 9);
		expect(outstanding.costsByQuality[0]).toBeCloseTo(509 + 0.8 * (636 / 0.7), 9);
		expect(outstanding.avgRerollCost).toBeCloseTo(0.689 * (509 + 0.8 * (636 / 0.7)) + 0.25 * (636 / 0.7), 9);
		expect(rerollExpectation({ targetQuality: 'normal', itemValue: 100 }).avgRerollCost).toBe(0);
		expect(rerollExpectation({ targetQuality: 'legendary', itemValue: 100 }).avgRerollCost).toBe(0);
	});

	it('from one quality to another, with the station fee', () => {
		expect(
			rerollFromTo({ currentQuality: 'normal', targetQuality: 'good', itemValue: 100, stationFeePct: 10 })
		).toEqual({
			costPerAttempt: 509 * 1.1,
			expectedAttempts: 1,
			expectedCost: 509 * 1.1
		});
		const r = rerollFromTo({ currentQuality: 'good', targetQuality: 'outstanding', itemValue: 100 });
		expect(r.expectedAttempts).toBeCloseTo(1 / 0.7, 12);
		expect(r.expectedCost).toBeCloseTo(636 / 0.7, 9);
		expect(rerollFromTo({ currentQuality: 'excellent', targetQuality: 'good', itemValue: 100 }).expectedCost).toBe(0);
		expect(rerollFromTo({ currentQuality: 'shiny', targetQuality: 'good', itemValue: 100 }).expectedAttempts).toBe(0);
	});
});

describe('profit of a row', () => {
	it('the sword, worked by hand', () => {
		const m = profitFor(swordRow(), priceOf, { journalPriceOf, focusReductionOf: () => 0.8 });
		expect(m.missingPrice).toBe(false);
		expect(m.revenue).toBe(200000);
		expect(m.netRevenue).toBeCloseTo(179000, 6);
		expect(m.resourceCost).toBeCloseTo(91956.25, 6);
		expect(m.journalCost).toBeCloseTo(2562.5, 6);
		expect(m.netJournalRevenue).toBeCloseTo(11500, 6);
		expect(m.netLeftoverRevenue).toBeCloseTo(2550.75, 6);
		expect(m.plotTax).toBeCloseTo(576, 6);
		expect(m.marketTax).toBeCloseTo(22299.25, 6);
		expect(m.profit).toBeCloseTo(97956, 6);
		expect(m.totalCost).toBeCloseTo(117394, 6);
		expect(m.focus).toBe(800);
		expect(m.profitPerFocus).toBeCloseTo(97956 / 800, 9);
		expect(m.weight).toBeCloseTo(31.875, 9);
		expect(m.profitPerKg).toBeCloseTo(97956 / 31.875, 9);
		expect(m.profitPct).toBeCloseTo((97956 / 117394) * 100, 9);
	});

	it('premium lowers every sale tax', () => {
		const m = profitFor(swordRow(), priceOf, { journalPriceOf, salesTaxPct: 4 });
		expect(m.profit).toBeCloseTo(187000 + 12000 + 2664.75 - 94518.75 - 576, 6);
	});

	it('food, rerolls and travel are costs', () => {
		const base = profitFor(swordRow(), priceOf, { journalPriceOf });
		const fed = profitFor(swordRow(), priceOf, { journalPriceOf, food: { priceOf } });
		expect(base.profit - fed.profit).toBeCloseTo((288 / 544) * 1000, 6);
		const rerolled = profitFor(swordRow(), priceOf, { journalPriceOf, reroll: { targetQuality: 'good' } });
		expect(rerolled.reroll).toBeCloseTo(qualityDistribution(50)[0] * 1303 * 10, 6);
		expect(
			profitFor(swordRow(), priceOf, { journalPriceOf, reroll: { targetQuality: 'good', skipCities: ['Thornwick'] } })
				.reroll
		).toBe(0);
		const travelled = profitFor(swordRow(), priceOf, { journalPriceOf, travel: { taxFor: (units) => units * 7 } });
		expect(travelled.travel).toBe(70);
		expect(base.profit - travelled.profit).toBeCloseTo(70, 9);
	});

	it.each([
		['no sell price', swordRow({ sellPrice: 0 }), {}],
		[
			'an unpriced material',
			swordRow(),
			{ priceFn: (id: string) => (id === 'T4_LEATHER' ? { manual: 250, unpriced: true } : PRICES[id]) }
		],
		['no journal prices', swordRow(), { journals: () => null }],
		['an unpriced meal', swordRow(), { meal: true }]
	])('a row with %s is missing a price but still computed', (_name, row, how) => {
		const prices: PriceOf = (how as { priceFn?: PriceOf }).priceFn ?? priceOf;
		const m = profitFor(row, prices, {
			journalPriceOf: (how as { journals?: () => null }).journals ?? journalPriceOf,
			food: (how as { meal?: boolean }).meal ? { priceOf: () => null } : null
		});
		expect(m.missingPrice).toBe(true);
		expect(Number.isFinite(m.profit)).toBe(true);
	});

	it('no row: zeros and a missing price', () => {
		const m = profitFor(null, priceOf);
		expect(m.profit).toBe(0);
		expect(m.missingPrice).toBe(true);
	});

	it('profit per focus is estimated as if focused when the row has none', () => {
		const estimate = profitPerFocusFor(
			swordRow({ useFocus: false, returnRate: 15.3 }),
			priceOf,
			{ journalPriceOf },
			43.5
		);
		expect(estimate.estimated).toBe(true);
		expect(estimate.value).toBeCloseTo(profitFor(swordRow(), priceOf, { journalPriceOf }).profitPerFocus, 9);
	});

	it('the minimum sell price earns exactly the asked percent', () => {
		for (const pct of [0, 5, 20]) {
			const price = minSellForProfitPct(swordRow(), priceOf, { journalPriceOf }, pct);
			const m = profitFor(swordRow({ sellPrice: price }), priceOf, { journalPriceOf });
			expect(m.profitPct).toBeCloseTo(pct, 6);
		}
		expect(minSellForProfitPct(swordRow(), priceOf, { journalPriceOf }, 1000)).toBe(0);
	});

	it('studying drops the sale and adds the study fee', () => {
		const m = profitFor(swordRow(), priceOf, { journalPriceOf, travel: { taxFor: () => 40 } });
		const s = studiedFigures(m, { fee: 1200.7, focus: 0, weight: 10 });
		expect(s.revenue).toBe(0);
		expect(s.plotTax).toBeCloseTo(m.plotTax + 1200, 9);
		expect(s.profit).toBeCloseTo(m.profit - m.netRevenue - 1200 + 40, 6);
		expect(s.totalCost).toBeCloseTo(m.totalCost - 21000 + 1200 - 40, 6);
		expect(s.profitPerFocus).toBe(0);
		expect(s.profitPerKg).toBeCloseTo(s.profit / 10, 9);
	});
});

describe('summary', () => {
	it('sums the marked rows and adds the carrier and the quality meal once', () => {
		const rows = [swordRow(), swordRow({ qty: 2 }), swordRow({ craft: false, qty: 50 })];
		const one = profitFor(rows[0], priceOf, { journalPriceOf });
		const two = profitFor(rows[1], priceOf, { journalPriceOf });
		const s = summarize(rows, priceOf, {
			journalPriceOf,
			travel: { taxFor: () => 0, carrierFor: (kg) => kg * 2 },
			qualityFood: { price: 300 },
			fameFactor: 1.5
		});
		expect(s.crafts).toBe(2);
		expect(s.fame).toBe(500 * 12);
		expect(s.totalFame).toBe(500 * 12 * 1.5);
		expect(s.travelOx).toBeCloseTo((one.weight + two.weight) * 2, 9);
		expect(s.profit).toBeCloseTo(one.profit + two.profit - s.travelOx - 300, 6);
		expect(s.totalCost).toBeCloseTo(one.totalCost + two.totalCost + s.travelOx + 300, 6);
		expect(s.avgProfitPct).toBeCloseTo((s.profit / s.totalCost) * 100, 9);
	});

	it('an empty plan is all zeros', () => {
		const s = summarize([], priceOf, {
			qualityFood: { price: 300 },
			travel: { taxFor: () => 1, carrierFor: () => 99 }
		});
		expect([s.profit, s.totalCost, s.travelOx, s.qualityFoodCost, s.avgProfitPct, s.profitPerKg]).toEqual([
			0, 0, 0, 0, 0, 0
		]);
	});
});

describe('properties', () => {
	const anyNumber = fc.oneof(
		fc.double({ min: -1e7, max: 1e9, noNaN: true }),
		fc.constantFrom(NaN, Infinity, -Infinity, 0)
	);

	it('revenue − total cost = profit, and every figure is finite', () => {
		fc.assert(
			fc.property(
				fc.record({
					sellPrice: anyNumber,
					qty: anyNumber,
					itemsPerCraft: anyNumber,
					itemTaxPct: fc.double({ min: 0, max: 20, noNaN: true }),
					journalRevenue: anyNumber,
					journalCost: anyNumber,
					leftoverRevenue: anyNumber,
					materialCost: anyNumber,
					itemValue: anyNumber,
					stationFee: anyNumber,
					food: anyNumber,
					reroll: anyNumber,
					travel: anyNumber,
					focus: anyNumber,
					weight: anyNumber
				}),
				(inputs) => {
					const m = profitMetrics(inputs);
					for (const value of Object.values(m))
						if (typeof value === 'number') expect(Number.isFinite(value)).toBe(true);
					const income = m.revenue + m.journalRevenue + m.leftoverRevenue;
					// Six significant digits: past 1e6 the allowance grows with the income, as a double's does.
					expect(income - m.totalCost).toBeCloseTo(m.profit, 6 - Math.ceil(Math.log10(1 + Math.abs(income))));
				}
			)
		);
	});

	it('a loss against a cost of the smallest denormal gives a finite percentage', () => {
		// The quotient is finite, but in percent it overflows: this input once made the percentage -Infinity.
		const m = profitMetrics({ sellPrice: -8.881784197001253e-18, reroll: 5e-324 });
		expect(m.totalCost).toBe(5e-324);
		expect(m.profitPct).toBe(0);
	});

	it('random rows and prices give finite figures and never buy fewer units than they use', () => {
		fc.assert(
			fc.property(
				fc.integer({ min: 0, max: 999 }),
				fc.double({ min: -10, max: 120, noNaN: true }),
				fc.double({ min: 0, max: 1e6, noNaN: true }),
				fc.constantFrom('Sell Order', 'Buy Order', 'Estimation', 'Avg'),
				fc.boolean(),
				(qty, rate, price, type, focus) => {
					const row = swordRow({ qty, returnRate: rate, sellPrice: price, sellType: type, useFocus: focus });
					const m = profitFor(row, () => ({ manual: price / 10, buyType: type }), {
						journalPriceOf,
						reroll: { targetQuality: 3 }
					});
					for (const value of Object.values(m))
						if (typeof value === 'number') expect(Number.isFinite(value)).toBe(true);
					for (const line of resourceLines(row, priceOf)) expect(line.units).toBeGreaterThanOrEqual(line.consumed);
				}
			)
		);
	});
});
