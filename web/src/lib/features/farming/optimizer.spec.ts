import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { seeds } from '$lib/domain/game-data/farming';
import { focusFactorOf } from '$lib/domain/production';
import { cropView, FARM_DEFAULTS, type FarmEntry, type FarmState } from '$lib/domain/farming/plan';
import { farmCandidates, farmItem, farmPicks, optimizeFarm, type FarmCandidate, type FarmLine } from './optimizer';
import { FarmingPlanner } from './farming.svelte';

const TURNIP = 'T4_FARM_TURNIP_SEED';
const turnipRow = {
	price: {
		seed: 100,
		buyType: 'Sell Order',
		buyCity: 'lymhurst',
		product: 20,
		sellType: 'Avg',
		sellCity: 'lymhurst',
		seedSell: 0,
		seedSellType: 'Avg',
		seedSellCity: 'lymhurst'
	},
	qty: 9,
	cityBonus: false,
	focus: false
};
const base: FarmState = {
	crops: { [TURNIP]: turnipRow },
	animals: {},
	settings: FARM_DEFAULTS,
	matPrices: {},
	foodPrices: {}
};
const entry = (id: string, group: FarmEntry['group'] = 'farm'): FarmEntry => ({ group, id, use: false, updatedAt: 0 });

/** A candidate whose figures grow linearly with the quantity. */
function linear(
	key: string,
	o: {
		profit: number;
		focus?: number;
		weight?: number;
		cost?: number;
		sales?: number;
		perUnit?: number;
		tier?: number;
		complete?: boolean;
	}
): FarmCandidate {
	const line = (q: number): FarmLine => ({
		revenue: 0,
		cost: q * (o.cost ?? 1),
		focus: q * (o.focus ?? 1),
		fame: 0,
		weight: q * (o.weight ?? 1),
		profit: q * o.profit,
		profitPct: (o.profit / (o.cost ?? 1)) * 100
	});
	return {
		key,
		tier: o.tier ?? 4,
		dailySales: o.sales ?? 10,
		productPerUnit: o.perUnit ?? 1,
		complete: o.complete ?? true,
		lineAt: line
	};
}

/** The best plan by brute force: every quantity of every candidate within the budget, unit costs of 1. */
function bruteForce(
	rows: readonly { maxQty: number; profit: number }[],
	budget: number
): { profit: number; qty: number[] } {
	let best = { profit: 0, qty: rows.map(() => 0) };
	const walk = (i: number, left: number, profit: number, qty: number[]) => {
		if (i === rows.length) {
			if (profit > best.profit) best = { profit, qty: [...qty] };
			return;
		}
		for (let q = 0; q <= rows[i].maxQty && q <= left; q++)
			walk(i + 1, left - q, profit + q * rows[i].profit, [...qty, q]);
	};
	walk(0, budget, 0, []);
	return best;
}

describe('the farm optimizer', () => {
	it('sizes a crop by its daily sales in plots and takes it with focus in mode focus', () => {
		const { candidates } = farmCandidates(base, [entry(TURNIP)], { mode: 'focus' }, {}, () => 400);
		const item = farmItem(candidates[0], { mode: 'focus', minDaily: 5, pct: 100 })!;
		// 9 crops a seed with Premium, 81 a plot: 400 a day is 4.9 plots, 5. A seed earns 9 × 20 less 6.5 %
		// less its 100, 68.3; a plot 614.7 for 9 × 40 focus.
		expect(item.maxQty).toBe(5);
		expect(item.unitProfit).toBeCloseTo(614.7, 9);
		expect(item.unitFocus).toBe(360);
		expect(optimizeFarm(candidates, { mode: 'focus', targetFocus: 1000 })).toEqual(new Map([[`farm:${TURNIP}`, 2]]));
		// Half the sales is 200 a day, 2.47 plots: 2; selling less than the minimum leaves it out.
		expect(farmItem(candidates[0], { mode: 'focus', pct: 50 })!.maxQty).toBe(2);
		expect(farmItem(candidates[0], { mode: 'focus', minDaily: 500 })).toBeNull();
	});

	it('leaves out avoided tiers, rows with a missing price and rows that lose money', () => {
		const candidates = [
			linear('a', { profit: 5, tier: 4 }),
			linear('b', { profit: 9, tier: 5 }),
			linear('c', { profit: 50, complete: false }),
			linear('d', { profit: -3 })
		];
		expect(optimizeFarm(candidates, { mode: 'weight', targetWeight: 100, avoidTiers: [5], minDaily: 1 })).toEqual(
			new Map([['a', 10]])
		);
		const { candidates: unpriced } = farmCandidates(
			{ ...base, crops: {} },
			[entry(TURNIP)],
			{ mode: 'focus' },
			{},
			() => 400
		);
		expect(unpriced[0].complete).toBe(false);
	});

	it('reads the minimum share as a percent of the plan’s profit', () => {
		// The light row earns 1 of 201 (0.5 %): under 1 % it goes, and the weight it took goes to the next row.
		const candidates = [
			linear('big', { profit: 100, sales: 2 }),
			linear('small', { profit: 1, weight: 0.1, sales: 1 }),
			linear('next', { profit: 3, sales: 5 })
		];
		const minDaily = 0;
		expect(optimizeFarm(candidates, { mode: 'weight', targetWeight: 3, minShare: 0, minDaily })).toEqual(
			new Map([
				['big', 2],
				['small', 1]
			])
		);
		expect(optimizeFarm(candidates, { mode: 'weight', targetWeight: 3, minShare: 1, minDaily })).toEqual(
			new Map([
				['big', 2],
				['next', 1]
			])
		);
		expect(optimizeFarm(candidates, { mode: 'weight', targetWeight: 3, minShare: 0.4, minDaily })).toEqual(
			new Map([
				['big', 2],
				['small', 1]
			])
		);
	});

	it('finds the best plan a brute force finds on small tables', () => {
		fc.assert(
			fc.property(
				fc.uniqueArray(fc.integer({ min: 1, max: 60 }), { minLength: 1, maxLength: 5 }),
				fc.array(fc.integer({ min: 1, max: 4 }), { minLength: 5, maxLength: 5 }),
				fc.integer({ min: 0, max: 14 }),
				fc.constantFrom('focus', 'weight'),
				(profits, sales, budget, mode) => {
					const candidates = profits.map((profit, i) => linear(`e${i}`, { profit, sales: sales[i] }));
					const plan = optimizeFarm(candidates, {
						mode,
						targetFocus: budget,
						targetWeight: budget,
						minShare: 0,
						minDaily: 0
					});
					const best = bruteForce(
						profits.map((profit, i) => ({ profit, maxQty: sales[i] })),
						budget
					);
					expect(profits.map((_, i) => plan.get(`e${i}`) ?? 0)).toEqual(best.qty);
				}
			)
		);
	});

	it('prices the focus of a crop with the farming specialization of its seed', () => {
		const turnip = seeds().find((s) => s.seedId === TURNIP)!;
		const levelOf = (node: string) => (node === 'FARM_CROPS_TURNIP' ? 100 : 0);
		const state = { ...base, crops: { [TURNIP]: { ...turnipRow, focus: true } } };
		// 100 levels of the turnip halve its focus: 20 a seed in place of 40.
		expect(cropView(state, turnip, { focusFactorOf: (id) => focusFactorOf(id, levelOf) }).figures.focus).toBe(20);
		expect(cropView(state, turnip).figures.focus).toBe(40);
	});

	it('marks the picks used with their plots and focus, and the others unused', () => {
		const planner = new FarmingPlanner();
		planner.state = base;
		planner.addEntries([
			{ group: 'farm', id: TURNIP },
			{ group: 'farm', id: 'T5_FARM_CABBAGE_SEED' }
		]);
		planner.setUse('farm', 'T5_FARM_CABBAGE_SEED', true);
		planner.dailySalesOf = () => 400;
		expect(planner.applyOptimizer({ mode: 'focus', targetFocus: 1000 })).toBe(1);
		expect(planner.state.crops[TURNIP]).toMatchObject({ qty: 18, focus: true });
		expect(planner.list.entries.map((e) => [e.id, e.use])).toEqual([
			[TURNIP, true],
			['T5_FARM_CABBAGE_SEED', false]
		]);
		expect(farmPicks(planner.state, planner.list.entries, { mode: 'focus', targetFocus: 0 }, {}, () => 400)).toEqual(
			[]
		);
		// A group added by tier joins unticked, once each.
		planner.addGroups(['farm', 'herbgarden'], [4]);
		expect(planner.list.entries.map((e) => [e.id, e.use])).toEqual([
			[TURNIP, true],
			['T5_FARM_CABBAGE_SEED', false],
			['T4_FARM_HERB_BRIARLEAF_SEED', false]
		]);
	});
});
