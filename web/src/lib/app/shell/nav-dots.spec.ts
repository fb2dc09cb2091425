import { describe, expect, it } from 'vitest';
import type { Snapshot } from '$lib/domain/live/snapshot';
import { activityInputs, activityTokens, NavDots, type ActivityInputs } from './nav-dots.svelte';

describe('unseen-activity marks', () => {
	it('never marks on the first token, marks on a changed one', () => {
		const dots = new NavDots();
		dots.report('live-pve', '1:2:3');
		expect(dots.has('live-pve')).toBe(false);
		dots.report('live-pve', '1:2:3');
		expect(dots.has('live-pve')).toBe(false);
		dots.report('live-pve', '1:2:4');
		expect(dots.ids).toEqual(['live-pve']);
		dots.report('live-pve', '1:2:5');
		expect(dots.ids).toEqual(['live-pve']);
		dots.visit('live-pve');
		expect(dots.has('live-pve')).toBe(false);
	});

	it('does not mark the page being shown, and ignores null tokens', () => {
		const dots = new NavDots();
		dots.visit('live-loot');
		dots.report('live-loot', '4');
		dots.report('live-loot', null);
		dots.report('live-loot', '5');
		expect(dots.has('live-loot')).toBe(false);
		dots.visit('crafting');
		dots.report('live-loot', '6');
		expect(dots.has('live-loot')).toBe(true);
	});

	it('stores "empty" only as a first token', () => {
		const dots = new NavDots();
		dots.report('live-pvp', 'empty');
		dots.report('live-pvp', '7');
		expect(dots.has('live-pvp')).toBe(true);
		dots.visit('live-pvp');
		dots.visit(null);
		// A reset capture reports "empty": it neither replaces the token nor marks.
		dots.report('live-pvp', 'empty');
		dots.report('live-pvp', '7');
		expect(dots.has('live-pvp')).toBe(false);
	});
});

describe('activity tokens', () => {
	const base: ActivityInputs = {
		hasSnapshot: true,
		finishedFightStarts: [],
		currentFight: null,
		pvpFights: [],
		hideDuels: false,
		harvestActions: 0,
		pickupSeqs: [],
		currentDungeonRunId: null,
		zone: null
	};

	it('are all null before the first snapshot', () => {
		expect(Object.values(activityTokens({ ...base, hasSnapshot: false })).every((t) => t === null)).toBe(true);
	});

	it('read "empty" for pages without activity', () => {
		expect(activityTokens(base)).toEqual({
			'live-pve': 'empty',
			'live-pvp': 'empty',
			'live-gathering': 'empty',
			'live-loot': 'empty',
			'live-dungeons': '',
			maps: null
		});
	});

	it('follow fights, duels, harvests, pickups, runs and the zone', () => {
		const tokens = activityTokens({
			...base,
			finishedFightStarts: [100, 300, 200],
			currentFight: { startedAt: 400, kills: 2 },
			pvpFights: [
				{ id: 3, duel: false },
				{ id: 9, duel: true }
			],
			hideDuels: true,
			harvestActions: 12,
			pickupSeqs: [5, 41, 7],
			currentDungeonRunId: 'run-1',
			zone: 'Lymhurst'
		});
		expect(tokens).toEqual({
			'live-pve': '300:400:2',
			'live-pvp': '3',
			'live-gathering': '12',
			'live-loot': '41',
			'live-dungeons': 'run-1',
			maps: 'Lymhurst'
		});
	});

	it('are read from the snapshot as the engine writes it, malformed rows left out', () => {
		const snapshot = {
			session: { player: 'Aria', zone: '3008' },
			fights: [{ startedAt: 100 }, { startedAt: 300 }, 'junk', { startedAt: 'soon' }],
			currentFight: { startedAt: 400, kills: 2 },
			pvpFights: [{ id: 3 }, { id: 9, duel: true }, { id: 'x' }],
			harvestTotals: [{ actions: 4 }, { actions: 8 }],
			harvestLog: [{}, {}, {}],
			lootLog: [{ seq: 41 }, { seq: 7 }, null]
		};
		expect(activityTokens(activityInputs(snapshot as unknown as Snapshot, true, 'run-1'))).toEqual({
			'live-pve': '300:400:2',
			'live-pvp': '3',
			'live-gathering': '12',
			'live-loot': '41',
			'live-dungeons': 'run-1',
			maps: '3008'
		});
		expect(activityTokens(activityInputs({ harvestLog: [{}, {}] }, false, null))['live-gathering']).toBe('2');
		expect(activityTokens(activityInputs(null, false, null))['live-pve']).toBeNull();
	});
});
