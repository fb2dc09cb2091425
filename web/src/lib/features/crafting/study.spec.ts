import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { craftSpecTable, setCraftSpecTable, type CraftSpecTable } from '$lib/domain/game-data/craft-specs';
import { useFixtureWorld } from '$lib/domain/production/fixture';
import { resultFigures, studyView } from '$lib/widgets/planner/study-panel.svelte';
import { planOf, type PlannerState } from './plan';
import { swordRow } from './fixture';
import type { RecipeRow } from './rows';
import { CRAFT_SETTINGS_DEFAULTS } from './settings';
import { craftingStudyLines } from './study';

const node = (id: string) => ({
	id,
	iconId: null,
	tier: 0,
	focusCostReduction: 0.3,
	craftQuality: 0.75,
	farmingFocusCostReduction: null,
	famemultiplier: 1,
	curve: 0
});
const row = swordRow;
const state = (rows: RecipeRow[]): PlannerState => ({
	rows,
	resourcePrices: {
		T4_METALBAR: { manual: 100, buyType: 'Sell Order', buyCity: 'thetford' },
		T4_LEATHER: { manual: 50, buyType: 'Sell Order', buyCity: 'martlock' },
		T4_ARTEFACT_SWORD: { manual: 1000, buyType: 'Sell Order', buyCity: 'lymhurst' }
	},
	journalPrices: {},
	craftedResources: {},
	includeUpgrade: false,
	foodPrices: {}
});

describe('the study panel of the crafting planner', () => {
	let restore: () => void;
	let specs: CraftSpecTable;
	beforeEach(() => {
		restore = useFixtureWorld();
		specs = craftSpecTable() as CraftSpecTable;
		setCraftSpecTable({
			families: [{ id: 'CRAFT_SWORD', mastery: node('CRAFT_SWORD_MASTERY'), specs: [node('CRAFT_SWORD_BROAD')] }],
			itemNodes: { T4_MAIN_SWORD: 'CRAFT_SWORD_BROAD' },
			curves: [Array.from({ length: 100 }, () => 1000)]
		});
	});
	afterEach(() => {
		setCraftSpecTable(specs);
		restore();
	});

	it('studying a node turns its rows into study figures, costs their fee and sales, and raises the levels', () => {
		const plan = planOf(state([row(), row({ id: 'unmarked', craft: false })]), CRAFT_SETTINGS_DEFAULTS);
		const lines = craftingStudyLines(plan.rows);
		const sword = plan.rows[0];
		// Only the marked row; its fame is the sheet's crafting fame × the crafts.
		expect(lines).toEqual([
			{
				key: sword.row.id,
				itemId: 'T4_MAIN_SWORD',
				fame: (sword.sheet?.craftingFame ?? 0) * 10,
				fee: sword.metrics.plotTax,
				focus: 0,
				sale: sword.metrics.netRevenue,
				studyable: true
			}
		]);

		const selling = studyView(lines, { studied: new Set(), studyFocus: false }, { levelOf: () => 0, premium: true });
		const studying = studyView(
			lines,
			{ studied: new Set(['CRAFT_SWORD_BROAD']), studyFocus: true },
			{ levelOf: () => 0, premium: true }
		);
		expect(selling.costs.count).toBe(0);
		expect(studying.costs).toEqual({
			fee: Math.floor(sword.metrics.plotTax),
			focus: 0,
			sale: sword.metrics.netRevenue,
			count: 1
		});
		expect([...studying.studiedKeys]).toEqual([sword.row.id]);
		const level = (v: typeof selling, id: string) => v.levels.find((l) => l.nodeId === id)!.levelAfter;
		expect(level(studying, 'CRAFT_SWORD_BROAD')).toBeGreaterThan(level(selling, 'CRAFT_SWORD_BROAD'));
		expect(level(studying, 'CRAFT_SWORD_MASTERY')).toBeCloseTo(level(studying, 'CRAFT_SWORD_BROAD'), 9);

		const studied = resultFigures(sword.metrics, true);
		expect([studied.revenue, studied.netRevenue]).toEqual([0, 0]);
		expect(studied.plotTax).toBeCloseTo(sword.metrics.plotTax + Math.floor(sword.metrics.plotTax), 9);
		expect(studied.profit).toBeCloseTo(
			sword.metrics.profit - sword.metrics.netRevenue - Math.floor(sword.metrics.plotTax),
			6
		);
		expect(resultFigures(sword.metrics, false)).toBe(sword.metrics);
	});

	it('items made without a station or outside every specialization cannot be studied', () => {
		setCraftSpecTable({ families: [], itemNodes: {}, curves: [] });
		const plan = planOf(state([row()]), CRAFT_SETTINGS_DEFAULTS);
		const [line] = craftingStudyLines(plan.rows);
		expect(line.studyable).toBe(false);
		expect(
			studyView(
				[line],
				{ studied: new Set(['CRAFT_SWORD_BROAD']), studyFocus: false },
				{ levelOf: () => 0, premium: false }
			).costs.count
		).toBe(0);
	});
});
