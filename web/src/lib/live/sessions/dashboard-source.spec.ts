import { describe, expect, it } from 'vitest';
import { sessionFigures } from '$lib/tools/dashboard/sessions';
import { emptySummary } from './summary';
import { periodSessionRecord, periodSessionSource } from './dashboard-source';
import type { SavedSession } from './store.svelte';

const saved: SavedSession = {
	id: 's1',
	startedAt: 0,
	endedAt: 3_600_000,
	prices: { T4_BAG: 100 },
	segments: [
		{
			...emptySummary(),
			player: 'Aria',
			startedAt: 0,
			endedAt: 3_600_000,
			durationS: 3600,
			pausedS: 0,
			silver: 500,
			detail: {
				meter: [],
				fightLog: [],
				loot: [
					{ looter: 'Aria', looterGuild: null, looterAlliance: null, itemId: 'T4_BAG', name: 'Bag', quantity: 3, silver: false, at: 1, source: 'mob' },
					{ looter: 'Bram', looterGuild: null, looterAlliance: null, itemId: 'T4_BAG', name: 'Bag', quantity: 9, silver: false, at: 1, source: 'mob' }
				]
			}
		}
	]
};

describe('saved sessions for the period summaries', () => {
	it('gives the summaries the player loot and silver of each segment at the session prices', () => {
		const figures = sessionFigures(periodSessionRecord(saved));
		expect(figures).toMatchObject({ silver: 500, loot: 300, lootUnits: 3 });
	});

	it('keeps the same list until the history changes', () => {
		const sessions = { history: [saved], hydrate: async () => {} };
		const source = periodSessionSource(sessions);
		const first = source.list;
		expect(source.list).toBe(first);
		sessions.history = [];
		expect(source.list).toEqual([]);
	});
});
