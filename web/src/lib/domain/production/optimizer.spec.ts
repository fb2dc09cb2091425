import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import {
	budgetOf,
	candidateFor,
	dailyQty,
	greedyFill,
	optimize,
	splitBudget,
	type Candidate,
	type OptimizerItem
} from './optimizer';

const item = (id: string, over: Partial<OptimizerItem> = {}): OptimizerItem => ({
	id,
	maxQty: 10,
	unitProfit: 100,
	profitPct: 10,
	unitFocus: 10,
	unitWeight: 1,
	unitCost: 1000,
	...over
});

/** Every quantity vector within the budget: the best profit a plan can reach. */
function bruteForce(
	items: readonly { maxQty: number; unitCost: number; unitProfit: number }[],
	budget: number
): number {
	let best = 0;
	const walk = (i: number, left: number, profit: number) => {
		if (i === items.length) {
			best = Math.max(best, profit);
			return;
		}
		for (let q = 0; q <= items[i].maxQty && q * items[i].unitCost <= left + 1e-9; q++)
			walk(i + 1, left - q * items[i].unitCost, profit + q * items[i].unitProfit);
	};
	walk(0, budget, 0);
	return best;
}

describe('optimizer', () => {
	it('budget of each mode, focus when unknown', () => {
		expect([
			budgetOf({ mode: 'focus' }),
			budgetOf({ mode: 'weight', targetWeight: 50 }),
			budgetOf({ mode: 'profitPct' }),
			budgetOf({ mode: 'cost' }),
			budgetOf({ mode: 'x', targetFocus: 7 })
		]).toEqual([30000, 50, 1000000, 10000000, 7]);
	});

	it.each([
		[0, 100, 5, 0],
		[4, 100, 5, 0],
		[5, 100, 5, 5],
		[37, 50, 5, 19],
		[NaN, 100, 0, 0]
	])('daily sales %s at %s %% (min %s) allow %s', (sales, pct, minDaily, qty) => {
		expect(dailyQty(sales, { pct, minDaily })).toBe(qty);
	});

	it('ranks by metric, sizes by budget and skips what cannot be afforded', () => {
		const candidates: Candidate[] = [
			{ id: 'a', maxQty: 3, metric: 5, unitCost: 10 },
			{ id: 'b', maxQty: 10, metric: 9, unitCost: 20 },
			{ id: 'c', maxQty: 10, metric: 1, unitCost: 0 },
			{ id: 'd', maxQty: 0.5, metric: 99, unitCost: 1 }
		];
		expect(greedyFill(candidates, 75)).toEqual({
			picked: [
				{ id: 'b', qty: 3 },
				{ id: 'a', qty: 1 }
			],
			used: 70
		});
		expect(greedyFill(candidates, 5)).toEqual({ picked: [], used: 0 });
	});

	it('a cost function above the unit cost lowers the quantity; an unprofitable size is skipped', () => {
		const c: Candidate = { id: 'a', maxQty: 10, metric: 1, unitCost: 10, costFor: (q) => q * 10 + 25 };
		expect(greedyFill([c], 100).picked).toEqual([{ id: 'a', qty: 7 }]);
		expect(greedyFill([{ ...c, profitableAt: () => false }], 100).picked).toEqual([]);
	});

	it('the minimum share is a percent: a pick under 1 % of the plan goes', () => {
		const items = [
			item('big', { unitProfit: 1000, unitFocus: 10, maxQty: 5 }),
			item('mid', { unitProfit: 30, unitFocus: 1, maxQty: 100 }),
			item('tiny', { unitProfit: 40, unitFocus: 10, maxQty: 1 })
		];
		// big 5000, mid 3000, tiny 40: tiny is 0.5 % of the plan.
		expect(Object.fromEntries(optimize(items, { mode: 'focus', targetFocus: 160, minShare: 0 }))).toEqual({
			big: 5,
			mid: 100,
			tiny: 1
		});
		expect(Object.fromEntries(optimize(items, { mode: 'focus', targetFocus: 160, minShare: 1 }))).toEqual({
			big: 5,
			mid: 100
		});
		expect(Object.fromEntries(optimize(items, { mode: 'focus', targetFocus: 160, minShare: 0.4 }))).toEqual({
			big: 5,
			mid: 100,
			tiny: 1
		});
		expect(Object.fromEntries(optimize(items, { mode: 'focus', targetFocus: 160, minShare: 50 }))).toEqual({ big: 5 });
	});

	it('leaves out items without a profit or a quantity', () => {
		expect(optimize([item('a', { unitProfit: 0 }), item('b', { maxQty: 0.9 })], { mode: 'weight' }).size).toBe(0);
	});

	it('with unit costs of 1 it finds the best plan a brute force finds', () => {
		fc.assert(
			fc.property(
				fc.array(fc.record({ maxQty: fc.integer({ min: 0, max: 4 }), unitProfit: fc.integer({ min: 1, max: 50 }) }), {
					minLength: 1,
					maxLength: 5
				}),
				fc.integer({ min: 0, max: 12 }),
				(rows, budget) => {
					const items = rows.map((r, i) => item(`i${i}`, { ...r, unitWeight: 1 }));
					const plan = optimize(items, { mode: 'weight', targetWeight: budget, minShare: 0 });
					const profit = items.reduce((a, it) => a + (plan.get(it.id) ?? 0) * it.unitProfit, 0);
					expect(profit).toBe(
						bruteForce(
							items.map((it) => ({ ...it, unitCost: 1 })),
							budget
						)
					);
				}
			)
		);
	});

	it('with any unit costs it stays within one craft of the brute-force best', () => {
		fc.assert(
			fc.property(
				fc.array(
					fc.record({
						maxQty: fc.integer({ min: 0, max: 3 }),
						unitProfit: fc.integer({ min: 1, max: 50 }),
						unitFocus: fc.integer({ min: 1, max: 6 })
					}),
					{
						minLength: 1,
						maxLength: 5
					}
				),
				fc.integer({ min: 0, max: 20 }),
				(rows, budget) => {
					const items = rows.map((r, i) => item(`i${i}`, r));
					const plan = optimize(items, { mode: 'focus', targetFocus: budget, minShare: 0 });
					const used = items.reduce((a, it) => a + (plan.get(it.id) ?? 0) * it.unitFocus, 0);
					const profit = items.reduce((a, it) => a + (plan.get(it.id) ?? 0) * it.unitProfit, 0);
					const best = bruteForce(
						items.map((it) => ({ ...it, unitCost: it.unitFocus })),
						budget
					);
					expect(used).toBeLessThanOrEqual(budget);
					expect(profit).toBeLessThanOrEqual(best);
					expect(profit).toBeGreaterThanOrEqual(best - Math.max(...items.map((it) => it.unitProfit * it.maxQty)));
				}
			)
		);
	});

	it('splits a budget between families by priority, passing on what a family cannot use', () => {
		expect(
			Object.fromEntries(
				splitBudget(300, [
					{ id: 'a', priority: 2, capacity: 1000 },
					{ id: 'b', priority: 1, capacity: 1000 }
				])
			)
		).toEqual({ a: 200, b: 100 });
		expect(
			Object.fromEntries(
				splitBudget(300, [
					{ id: 'a', priority: 2, capacity: 50 },
					{ id: 'b', priority: 1, capacity: 1000 }
				])
			)
		).toEqual({ a: 50, b: 250 });
		expect(
			Object.fromEntries(
				splitBudget(300, [
					{ id: 'a', priority: 0, capacity: 50 },
					{ id: 'b', priority: NaN, capacity: 1000 }
				])
			)
		).toEqual({ b: 300 });
	});

	it('pruning gives the plan that refilling from scratch after every drop gives', () => {
		const naive = (candidates: Candidate[], pct: number, budget: number) => {
			let pool = candidates;
			let fill = greedyFill(pool, budget);
			for (;;) {
				if (fill.picked.length < 2) return fill;
				const profits = fill.picked.map((p) => p.qty * pool.find((c) => c.id === p.id)!.unitProfit!);
				const sum = profits.reduce((a, b) => a + Math.max(0, b), 0);
				const best = profits.indexOf(Math.max(...profits));
				const dropped = fill.picked.filter((_, i) => i !== best && profits[i] < (pct / 100) * sum).map((p) => p.id);
				if (dropped.length === 0) return fill;
				pool = pool.filter((c) => !dropped.includes(c.id));
				fill = greedyFill(pool, budget);
			}
		};
		fc.assert(
			fc.property(
				fc.array(
					fc.record({
						maxQty: fc.integer({ min: 0, max: 5 }),
						unitProfit: fc.integer({ min: 1, max: 500 }),
						unitCost: fc.integer({ min: 1, max: 9 })
					}),
					{ maxLength: 12 }
				),
				fc.integer({ min: 0, max: 60 }),
				fc.integer({ min: 0, max: 40 }),
				(rows, budget, pct) => {
					// Mode `cost` ranks by profit % and spends each item's unit cost.
					const items = rows.map((r, i) => item(`c${i}`, { ...r, profitPct: r.unitProfit / r.unitCost }));
					const candidates = items.map((i) => candidateFor(i, 'cost'));
					const plan = optimize(items, { mode: 'cost', targetCost: budget, minShare: pct });
					const expected = naive(candidates, pct, budget);
					expect(Object.fromEntries(plan)).toEqual(Object.fromEntries(expected.picked.map((p) => [p.id, p.qty])));
				}
			)
		);
	});

	it('pruning keeps the best pick alone', () => {
		const items = [
			item('a', { maxQty: 1, profitPct: 2, unitCost: 1, unitProfit: 100 }),
			item('b', { maxQty: 1, profitPct: 1, unitCost: 1, unitProfit: 100 })
		];
		expect([...optimize(items, { mode: 'cost', targetCost: 2, minShare: 60 })]).toEqual([['a', 1]]);
	});
});
