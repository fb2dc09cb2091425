import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { craftSpecTable, setCraftSpecTable, type CraftSpecTable } from '$lib/domain/game-data/craft-specs';
import { levelAfter, markStudied, studyCosts, studyLevels, type StudyLine } from './study';

const node = (id: string, curve?: number) => ({
	id,
	iconId: null,
	tier: 0,
	focusCostReduction: 0.3,
	craftQuality: 0.75,
	farmingFocusCostReduction: null,
	famemultiplier: 1,
	curve
});
const flat = Array.from({ length: 100 }, () => 1000);

let original: CraftSpecTable;
beforeAll(() => {
	original = craftSpecTable() as CraftSpecTable;
	setCraftSpecTable({
		families: [
			{
				id: 'CRAFT_SWORD',
				mastery: node('CRAFT_SWORD_MASTERY', 0),
				specs: [node('CRAFT_SWORD_BROAD', 0), node('CRAFT_SWORD_CLAY')]
			}
		],
		itemNodes: { T4_BROAD: 'CRAFT_SWORD_BROAD', T5_BROAD: 'CRAFT_SWORD_BROAD', T4_CLAY: 'CRAFT_SWORD_CLAY' },
		curves: [flat]
	});
});
afterAll(() => setCraftSpecTable(original));

const line = (itemId: string, fame: number, extra: Partial<StudyLine> = {}): StudyLine => ({
	key: itemId,
	itemId,
	fame,
	fee: 10.7,
	focus: 300,
	sale: 5000,
	studyable: true,
	...extra
});

describe('studying', () => {
	it.each([
		// A level-99 node with exactly its last curve value reaches 100; more stays at 100.
		[99, 1000, 100],
		[99, 5000, 100],
		[10, 2500, 12.5],
		[10.9, 0, 10],
		[0, 999, 0.999]
	])('from level %d with %d fame the node reaches %d', (level, fame, after) => {
		expect(levelAfter(flat, level, fame)).toBeCloseTo(after, 12);
	});

	it('adds craft fame and study fame to the node and its mastery', () => {
		const lines = markStudied(
			[line('T4_BROAD', 100), line('T5_BROAD', 200, { studyable: false }), line('T4_CLAY', 50), line('T4_NONE', 70)],
			new Set(['CRAFT_SWORD_BROAD', 'CRAFT_SWORD_CLAY'])
		);
		expect(lines.map((l) => l.studied)).toEqual([true, false, true, false]);
		const levels = studyLevels(lines, {
			levelOf: (id) => (id === 'CRAFT_SWORD_BROAD' ? 3 : 0),
			premium: true,
			studyFocus: true
		});
		// Craft fame with Premium: (100 + 200) × 1.5 = 450; study fame of T4_BROAD: 100 × 2.75 × 1.59 × 1.5 = 655.875.
		const broad = levels.find((l) => l.nodeId === 'CRAFT_SWORD_BROAD')!;
		expect(broad.craftFame).toBeCloseTo(450, 9);
		expect(broad.studyFame).toBeCloseTo(655.875, 9);
		// 1105.875 fame from level 3: one level of 1000, then 105.875 of the next.
		expect(broad.levelAfter).toBeCloseTo(4.105875, 9);
		const mastery = levels.find((l) => l.nodeId === 'CRAFT_SWORD_MASTERY')!;
		// The mastery also gets the claymore line: 525 craft fame and 655.875 + 327.9375 study fame.
		expect([mastery.mastery, mastery.craftFame]).toEqual([true, 525]);
		expect(mastery.studyFame).toBeCloseTo(983.8125, 9);
		// The claymore node names no curve: no level line.
		expect(levels.some((l) => l.nodeId === 'CRAFT_SWORD_CLAY')).toBe(false);
	});

	it('counts the fees whole, the focus only when studying with focus, and the sales given up', () => {
		const lines = markStudied(
			[line('T4_BROAD', 1), line('T4_CLAY', 1), line('T5_BROAD', 1, { studyable: false })],
			new Set(['CRAFT_SWORD_BROAD', 'CRAFT_SWORD_CLAY'])
		);
		expect(studyCosts(lines, { focus: true })).toEqual({ fee: 20, focus: 600, sale: 10000, count: 2 });
		expect(studyCosts(lines, { focus: false }).focus).toBe(0);
	});
});
