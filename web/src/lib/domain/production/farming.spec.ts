import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import {
	animalFigures,
	cheapestFood,
	cropFigures,
	cycleRates,
	feedUnitsPerCycle,
	growFocusFor,
	meatPerCraft,
	mountFoodUnits,
	productYield,
	type AnimalInputs,
	type CropInputs
} from './farming';

const crop: CropInputs = {
	seedPrice: 100,
	seedBuyType: 'Buy Order',
	seedSellPrice: 90,
	seedSellType: 'Buy Order',
	productPrice: 20,
	cropSellType: 'Avg',
	baseSeedReturn: 0.6,
	farmBonus: 0.4,
	focusOn: true,
	focusCost: 50,
	focusFactor: 0.8,
	cityBonus: true,
	premium: true,
	wormPrice: 10,
	wormSellType: 'Avg',
	growtime: 79200,
	plotCount: 2
};

const meat: AnimalInputs = {
	babyPrice: 1000,
	babyBuyType: 'Buy Order',
	babySellPrice: 900,
	babySellType: 'Avg',
	feedUnitPrice: 10,
	feedUnits: 2,
	feedBuyType: 'Sell Order',
	productPrice: 300,
	productSellType: 'Sell Order',
	productPerCraft: 5,
	baseOffspring: 0.8,
	farmBonus: 0.4,
	maxCycles: 1,
	focusOn: false,
	growFocusCost: 60,
	craftFocusCost: 45,
	premium: true,
	growtime: 79200,
	count: 4
};

describe('cycle rates', () => {
	it('count the grow time in whole days, at least one', () => {
		const cases: [number, number, number][] = [
			[79200, 7, 30], // 22 h is one day
			[86400, 7, 30],
			[86401, 3.5, 15],
			[172800 * (1 + 1e-12), 3.5, 15], // two days but for rounding error
			[0, 0, 0],
			[-5, 0, 0]
		];
		for (const [growtime, week, month] of cases)
			expect(cycleRates(growtime), String(growtime)).toEqual({ week, month });
		expect(cycleRates(Number.NaN)).toEqual({ week: 0, month: 0 });
	});
});

describe('crop figures', () => {
	it('price a seed with Premium, the city bonus and focus', () => {
		const f = cropFigures(crop);
		// 9 × 1.1 crops at 20 less 6.5 %; exactly one seed back (0.6 + 0.4) sold instantly at 4 %; 0.2 worms.
		expect(f.cropsPerSeed).toBeCloseTo(9.9, 12);
		expect(f.seedsBack).toBe(1);
		expect(f.wormsPerSeed).toBe(0.2);
		expect(f.seedCost).toBeCloseTo(102.5, 9);
		expect(f.revenue).toBeCloseTo(290, 9);
		expect(f.tax).toBeCloseTo(12.87 + 3.6 + 0.13, 9);
		expect(f.profit).toBeCloseTo(170.9, 9);
		expect(f.focus).toBe(40);
		expect(f.profitPerFocus).toBeCloseTo(4.2725, 9);
		expect(f.profitPct).toBeCloseTo((170.9 / 119.1) * 100, 9);
		expect(f.profitPerPlot).toBeCloseTo(1538.1, 9);
		expect(f.plants).toBe(18);
		expect(f.totalProfit).toBeCloseTo(3076.2, 9);
		expect(f.totalFocus).toBe(720);
		expect(f.totalSeedCost).toBeCloseTo(1845, 9);
		expect(f.perWeek).toBeCloseTo(3076.2 * 7, 6);
		expect(f.perMonth).toBeCloseTo(3076.2 * 30, 6);
	});

	it('halve the crop and the worms and double the grow time without Premium', () => {
		const f = cropFigures({
			...crop,
			premium: false,
			cityBonus: false,
			focusOn: false,
			seedBuyType: 'Sell Order',
			plotCount: 1
		});
		expect(f.cropsPerSeed).toBe(4.5);
		expect(f.wormsPerSeed).toBe(0.1);
		// 90 − 10.5 % + 54 − 8 % + 1 − 10.5 % − 100
		expect(f.profit).toBeCloseTo(31.125, 9);
		expect(f.focus).toBe(0);
		expect(f.profitPerFocus).toBe(0);
		// 44 h grow twice 22 h: two days, 3.5 harvests a week.
		expect(f.perWeek).toBeCloseTo(31.125 * 9 * 3.5, 9);
		expect(f.perMonth).toBeCloseTo(31.125 * 9 * 15, 9);
	});

	it('never return fewer than 0 seeds, nor anything not finite', () => {
		expect(cropFigures({ ...crop, baseSeedReturn: -2 }).seedsBack).toBe(0);
		fc.assert(
			fc.property(
				fc.double({ min: 0, max: 1e6, noNaN: true }),
				fc.double({ min: 0, max: 1e5, noNaN: true }),
				fc.boolean(),
				fc.boolean(),
				fc.integer({ min: 0, max: 500 }),
				(seed, product, premium, focusOn, plots) => {
					const f = cropFigures({
						...crop,
						seedPrice: seed,
						productPrice: product,
						premium,
						focusOn,
						plotCount: plots
					});
					expect(f.net - f.seedCost).toBeCloseTo(f.profit, 6);
					expect(f.revenue - f.tax).toBeCloseTo(f.net, 6);
					for (const v of Object.values(f)) if (typeof v === 'number') expect(Number.isFinite(v)).toBe(true);
				}
			)
		);
	});
});

describe('animal figures', () => {
	it('price a meat animal without focus', () => {
		const f = animalFigures(meat);
		expect(f.babyShare).toBeCloseTo(0.2, 12);
		expect(f.babyCost).toBeCloseTo(205, 9);
		expect(f.feedCost).toBe(20);
		expect(f.net).toBeCloseTo(1402.5, 9);
		expect(f.recurringNet).toBeCloseTo(1382.5, 9);
		expect(f.profit).toBeCloseTo(1177.5, 9);
		expect(f.focus).toBe(45);
		expect(f.costBasis).toBeCloseTo(322.5, 9);
		expect(f.profitPct).toBeCloseTo((1177.5 / 322.5) * 100, 9);
		expect(f.totalProfit).toBeCloseTo(4710, 9);
		expect(f.totalFocus).toBe(180);
		expect(f.totalCost).toBeCloseTo(900, 9);
		expect(f.perDay).toBeCloseTo(4710, 9);
		expect(f.perWeek).toBeCloseTo(4710 * 7, 9);
		expect(f.perMonth).toBeCloseTo(4710 * 30, 9);
	});

	it('with focus over three cycles an offspring of 1.2 buys no young and sells 0.2', () => {
		const f = animalFigures({ ...meat, baseOffspring: 0, maxCycles: 3, focusOn: true });
		expect(f.offspring).toBeCloseTo(1.2, 12);
		expect(f.babyShare).toBe(0);
		expect(f.babyCost).toBe(0);
		expect(f.excessBabies).toBeCloseTo(0.2, 12);
		expect(f.excess.net).toBeCloseTo(0.2 * 900 * 0.935, 9);
		expect(f.feedUnitsTotal).toBe(6);
		expect(f.focus).toBe(45 + 60 * 3);
	});

	it('buy a kept animal once, and leave its cost out when the herd is owned', () => {
		const kept = animalFigures({ ...meat, reusable: true, count: 1 });
		expect(kept.perWeek).toBeCloseTo(1382.5 * 7 - 205, 9);
		expect(kept.perDay).toBeCloseTo(1382.5, 9);
		const owned = animalFigures({ ...meat, ignoreAnimalCost: true });
		expect(owned.babyCost).toBe(0);
		expect(owned.profit).toBeCloseTo(owned.recurringNet, 12);
	});

	it('keep profit identities and finite figures for any inputs', () => {
		fc.assert(
			fc.property(
				fc.double({ min: 0, max: 1e6, noNaN: true }),
				fc.double({ min: 0, max: 1e5, noNaN: true }),
				fc.double({ min: 0, max: 3, noNaN: true }),
				fc.integer({ min: 0, max: 20 }),
				fc.boolean(),
				(baby, product, offspring, cycles, focusOn) => {
					const f = animalFigures({
						...meat,
						babyPrice: baby,
						productPrice: product,
						baseOffspring: offspring,
						maxCycles: cycles,
						focusOn,
						matCost: 50,
						matLeftoverRevenue: 7
					});
					expect(f.recurringNet - f.babyCost).toBeCloseTo(f.profit, 6);
					expect(f.revenue - f.tax).toBeCloseTo(f.net, 6);
					expect(f.babyShare * f.excessBabies).toBe(0);
					for (const v of Object.values(f)) if (typeof v === 'number') expect(Number.isFinite(v)).toBe(true);
				}
			)
		);
	});
});

describe('animal row rules', () => {
	it('feed, meat, produce and grow focus', () => {
		expect([
			feedUnitsPerCycle(200, false),
			feedUnitsPerCycle(200, true),
			feedUnitsPerCycle(48, true),
			feedUnitsPerCycle(0, false)
		]).toEqual([5, 3, 1, 0]);
		expect(mountFoodUnits(200, 36)).toBe(6);
		expect(mountFoodUnits(200, 0)).toBe(0);
		// A 99.5 % return is held at 99 %: 4 / 0.01.
		expect(meatPerCraft(4, 99.5)).toBe(400);
		expect(meatPerCraft(4, 43.5)).toBe(7);
		expect(meatPerCraft(4, 0)).toBe(4);
		expect([productYield(5, true, true), productYield(5, false, true), productYield(5, false, false)]).toEqual([
			11, 6, 5
		]);
		expect([growFocusFor(60, 0.75), growFocusFor(61, 0.5), growFocusFor(60, Number.NaN)]).toEqual([45, 30, 60]);
	});

	it('feed a mount the cheapest priced food by nutrition', () => {
		const foods = [
			{ id: 'A', nutrition: 10 },
			{ id: 'B', nutrition: 40 },
			{ id: 'C', nutrition: 30 }
		];
		const prices: Record<string, number> = { A: 5, B: 30, C: 0 };
		expect(cheapestFood(foods, (id) => prices[id])).toEqual({ food: foods[0], price: 5 });
		expect(cheapestFood(foods, () => 0)).toBeNull();
	});
});
