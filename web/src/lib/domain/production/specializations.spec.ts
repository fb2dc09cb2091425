import { describe, expect, it } from 'vitest';
import { BoardState, nodeNumbers, readBoard, specEffect, type SpecFamily } from './specializations';

const capes: SpecFamily = {
	id: 'CRAFT_CAPES',
	mastery: { id: 'CRAFT_CAPES_MASTERY', focusCostReduction: 0.3, craftQuality: 0.5 },
	specs: [
		{ id: 'CRAFT_CAPE_CAPE', focusCostReduction: 0.3, craftQuality: 0.5 },
		{ id: 'CRAFT_CAPE_FACTION', focusCostReduction: 0.3, craftQuality: 0.5 }
	]
};

describe('specializations', () => {
	it('a cape node at 100 gets its own 37,000 points and the shared bonus of the others, never its own', () => {
		const levels: Record<string, number> = { CRAFT_CAPE_CAPE: 100, CRAFT_CAPE_FACTION: 50, CRAFT_CAPES_MASTERY: 20 };
		const e = specEffect(capes, capes.specs[0], (id) => levels[id] ?? 0);
		// own 370 × 100; shared: mastery 0.3 × 100 × 20 = 600, faction 0.3 × 100 × 50 = 1500.
		expect(e.focusPoints).toBe(37000 + 600 + 1500);
		expect(e.focusPct).toBeCloseTo(100 * 0.5 ** (39100 / 10000), 9);
		expect(e.qualityPoints).toBe(900 + 10 + 25);
		expect(e.hasQuality).toBe(true);
		// A default node counts itself in the shared bonus too; levels past 100 count 100.
		expect(specEffect(capes, capes.specs[1], () => 150).focusPoints).toBe(250 * 100 + 3000 + 3000);
	});

	it('farming: mastery and node at 100 with reductions of 1 give 200 points, a quarter of the focus', () => {
		const farm: SpecFamily = {
			id: 'FARM',
			mastery: { id: 'FARM_MASTERY', farmingFocusCostReduction: 1 },
			specs: [{ id: 'FARM_CARROT', farmingFocusCostReduction: 1 }]
		};
		expect(specEffect(farm, farm.specs[0], () => 100)).toMatchObject({
			focusPoints: 200,
			focusPct: 25,
			qualityPoints: 0,
			hasQuality: false
		});
	});

	it('reads a board: entries out of range are dropped, a wrong shape is no board', () => {
		expect(
			readBoard({
				seenAt: 5,
				player: '',
				levels: [
					[285, 101],
					[70000, 5],
					[281, 40],
					['x', 1]
				],
				completed: [300, -1]
			})
		).toEqual({ seenAt: 5, player: null, levels: [[281, 40]], completed: [300] });
		expect([
			readBoard({ seenAt: 'now', levels: [], completed: [] }),
			readBoard({ seenAt: 1, levels: {}, completed: [] }),
			readBoard(null)
		]).toEqual([null, null, null]);
	});

	it('numbers nodes from 280 in id order, skipping the unused numbers', () => {
		const ids = Array.from({ length: 140 }, (_, i) => `CRAFT_N${String(i).padStart(3, '0')}`);
		const numbers = nodeNumbers(ids);
		expect(numbers.get(280)).toBe('CRAFT_N000');
		expect(numbers.has(409)).toBe(false);
		expect(numbers.get(410)).toBe('CRAFT_N129');
		expect(Math.max(...numbers.keys())).toBe(280 + 140 - 1 + 1);
	});

	it('the sync: changes, apply and dismiss, the same board not shown again, a newer one shown', () => {
		const numbers = nodeNumbers(['A', 'B', 'C']);
		const stored: Record<string, number> = { A: 10 };
		const sync = new BoardState(numbers, (id) => stored[id] ?? 0);
		expect(sync.missing).toBe(false);
		sync.receive('garbage');
		expect(sync.missing).toBe(true);
		// A completed node is 100 even when its level says less.
		sync.receive({
			seenAt: 1,
			player: 'Aria',
			levels: [
				[280, 10],
				[281, 30]
			],
			completed: [281]
		});
		expect(sync.changes).toEqual([{ nodeId: 'B', from: 0, to: 100 }]);
		expect([sync.pending, sync.otherCharacter('aria'), sync.otherCharacter('Bram')]).toEqual([true, null, 'Aria']);
		sync.dismiss();
		sync.receive({ seenAt: 1, player: 'Aria', levels: [], completed: [281] });
		expect(sync.pending).toBe(false);
		sync.receive({ seenAt: 2, player: 'Aria', levels: [[280, 10]], completed: [281] });
		expect(sync.pending).toBe(true);
		Object.assign(stored, sync.apply());
		expect([sync.pending, sync.synced, stored.B]).toEqual([false, true, 100]);
	});
});
