import { describe, expect, it } from 'vitest';
import { recipeSheet } from '$lib/domain/game-data/recipes';
import { finishRecord, productionSummary } from '$lib/domain/production';
import { swordRow } from './fixture';
import { craftingLaunch } from './launch';
import { planOf, type PlannerState } from './plan';
import { rowIdOf } from './rows';
import { CRAFT_SETTINGS_DEFAULTS } from './settings';
import { SUB_CRAFT_DEFAULTS } from './sheets';

const state = (over: Partial<PlannerState>): PlannerState => ({
	rows: [],
	resourcePrices: {},
	journalPrices: {},
	craftedResources: {},
	includeUpgrade: false,
	foodPrices: {},
	...over
});

describe('the crafting plan on the sample world', () => {
	it.each([
		// T7 bag .1 (item value 2109.25): a reroll costs ceil(2109.25 × 4.4 × 1.156) = 10,729 at normal and
		// 13,411 at good; reaching outstanding from good takes 13,411 / 0.7, from normal 10,729 + 0.8 × that.
		['no levels', 0, false, 159194.9],
		// Bag specialization 100: 8.3 points a level, 830 points: 3.17 % normal and 52.54 % good.
		['bag specialization 100', 100, false, 76250.71],
		// The salad's 99 points add to the specialization's: 929 points.
		['and the quality salad', 100, true, 71263.67]
	])('rerolls 7 bags to outstanding with %s', (_, level, meal, reroll) => {
		const bag = swordRow({
			id: rowIdOf('BAG', 7, 1),
			baseId: 'BAG',
			tier: 7,
			enchant: 1,
			qty: 7,
			useFocus: false,
			sellCity: 'lymhurst'
		});
		const settings = {
			...CRAFT_SETTINGS_DEFAULTS,
			rerollEnabled: true,
			rerollTarget: 'outstanding',
			qualityFoodEnabled: meal,
			qualityFood: 'T6_MEAL_SALAD'
		};
		const levelOf = (node: string) => (node === 'CRAFT_BAG_BAG' ? level : 0);
		const plan = planOf(state({ rows: [bag] }), settings, levelOf);
		expect(plan.rows[0].metrics.reroll).toBeCloseTo(reroll, 2);
	});

	it("launches the planner's own batch: the carrier's tax, the one quality meal and the sub-crafts' focus", () => {
		const sword = swordRow({ id: rowIdOf('MAIN_SWORD', 6, 0), tier: 6, qty: 10, manualSell: 60000 });
		const planned = state({
			rows: [sword],
			resourcePrices: {
				T6_METALBAR: { manual: 1000, buyType: 'Sell Order', buyCity: 'thetford' },
				T6_PLANKS: { manual: 800, buyType: 'Sell Order', buyCity: 'fort_sterling' },
				T6_ORE: { manual: 300, buyType: 'Sell Order', buyCity: 'thetford' }
			},
			craftedResources: { T6_METALBAR: { ...SUB_CRAFT_DEFAULTS, useFocus: true } },
			foodPrices: { QUALITY: { price: 2000, city: 'caerleon', buyType: 'Sell Order' } }
		});
		const settings = { ...CRAFT_SETTINGS_DEFAULTS, travelEnabled: true, qualityFoodEnabled: true };
		const plan = planOf(planned, settings);
		const row = plan.rows[0].metrics;
		// The T4 ox (1.5 kg) pays floor(34.68 × 5 × 1.5) = 260 on each of the 5 hops: 1,300; the salad 2,000.
		expect(plan.summary.travelOx).toBe(1300);
		// 10 swords take ceil(160 − 144 × 0.435) = 98 bars, refined with focus at their own focus per craft.
		const barFocus = Math.ceil(98 * recipeSheet('T6_METALBAR')!.focus!);
		const launch = craftingLaunch(plan, planned, settings, { id: 'l', characterId: 'c', name: 'Swords', now: 1 });
		expect(launch.summary).toEqual({
			craftCount: 1,
			profit: Math.round(row.profit) - 3300,
			cost: Math.round(row.totalCost) + 3300,
			focus: row.focus + barFocus
		});
		expect(launch.rows[0]).toMatchObject({ profit: Math.round(row.profit), focus: row.focus, units: 10 });
		expect(launch.batch).toEqual({ profit: -3300, cost: 3300, focus: barFocus });
		const done = finishRecord(launch, { made: { [sword.id]: 10 }, finishedAt: 2 })!;
		expect(done).toMatchObject({
			profit: launch.summary.profit,
			cost: launch.summary.cost,
			focus: launch.summary.focus
		});
		expect(productionSummary([done], []).totals).toMatchObject({
			profit: launch.summary.profit,
			cost: launch.summary.cost,
			focus: launch.summary.focus
		});
	});
});
