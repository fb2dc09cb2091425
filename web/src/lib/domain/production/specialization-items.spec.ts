import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { craftSpecTable, setCraftSpecTable, type CraftSpecTable } from '$lib/domain/game-data/craft-specs';
import { familiesOf, familyProgress, focusFactorOf, qualityOf, specEffectOf } from './specialization-items';

const node = (id: string, extra: Partial<CraftSpecTable['families'][0]['specs'][0]> = {}) => ({
	id,
	iconId: null,
	tier: 0,
	focusCostReduction: 0.5,
	craftQuality: 1,
	farmingFocusCostReduction: null,
	famemultiplier: 1,
	...extra
});

const fixture: CraftSpecTable = {
	families: [
		{
			id: 'CRAFT_SWORD',
			mastery: node('CRAFT_SWORD_MASTERY'),
			specs: [node('CRAFT_SWORD_BROAD'), node('CRAFT_SWORD_CLAY')]
		},
		{ id: 'CRAFT_REFINE_PLANKS', mastery: null, specs: [node('CRAFT_PLANKS_T4', { craftQuality: null })] }
	],
	itemNodes: {
		T4_MAIN_BROAD: 'CRAFT_SWORD_BROAD',
		T5_MAIN_BROAD: 'CRAFT_SWORD_BROAD',
		T4_2H_CLAY: 'CRAFT_SWORD_CLAY',
		T4_PLANKS: 'CRAFT_PLANKS_T4'
	},
	curves: []
};

let original: CraftSpecTable;
beforeAll(() => {
	original = craftSpecTable() as CraftSpecTable;
	setCraftSpecTable(fixture);
});
afterAll(() => setCraftSpecTable(original));

describe('specialization effects by item', () => {
	const levels: Record<string, number> = {
		CRAFT_SWORD_MASTERY: 40,
		CRAFT_SWORD_BROAD: 20,
		CRAFT_SWORD_CLAY: 10,
		CRAFT_PLANKS_T4: 100
	};
	const levelOf = (id: string) => levels[id] ?? 0;

	it('finds the node of an enchanted item and prices its focus', () => {
		// own 250 × 20 = 5000; shared 0.5 × 100 × (40 + 20 + 10) = 3500; 8500 points.
		const e = specEffectOf('t4_main_broad@2', levelOf);
		expect(e?.focusPoints).toBe(8500);
		expect(focusFactorOf('T4_MAIN_BROAD@2', levelOf)).toBeCloseTo(0.5 ** 0.85, 12);
		// own 6 × 20 = 120; shared 1 × 70 = 70.
		expect(qualityOf('T4_MAIN_BROAD', levelOf)).toEqual({ qualityPoints: 190, hasQuality: true });
		// Refining: 250 × 100 + 50 × 100 = 30000 points, an eighth of the focus, no quality.
		expect(focusFactorOf('T4_PLANKS', levelOf)).toBeCloseTo(0.125, 12);
		expect(qualityOf('T4_PLANKS', levelOf).hasQuality).toBe(false);
	});

	it('an item without node or without levels keeps its focus', () => {
		expect(specEffectOf('T4_UNKNOWN', levelOf)).toBeNull();
		expect(focusFactorOf('T4_UNKNOWN', levelOf)).toBe(1);
		expect(focusFactorOf('T4_MAIN_BROAD', null)).toBe(1);
		expect(qualityOf('T4_UNKNOWN', levelOf).qualityPoints).toBe(0);
	});

	it('lists families once and sums a family’s specialization levels without the mastery', () => {
		expect([...familiesOf(['T4_MAIN_BROAD', 'T5_MAIN_BROAD@1', 'T4_2H_CLAY', 'T4_PLANKS', 'T4_NONE'])]).toEqual([
			'CRAFT_SWORD',
			'CRAFT_REFINE_PLANKS'
		]);
		expect(familyProgress(fixture.families[0], (id) => (id === 'CRAFT_SWORD_BROAD' ? 140 : levelOf(id)))).toEqual({
			levels: 110,
			maxLevels: 200
		});
	});
});
