import { describe, expect, it } from 'vitest';
import type { SavedSession } from '$lib/domain/live/sessions/store.svelte';
import { sessionRecordOf, sessionRecords } from './live-records';
import { sessionFigures } from '$lib/domain/live/sessions/sessions';

const pickup = (looter: string, itemId: string | null, quantity: number, silver = false) => ({
	looter,
	looterGuild: null,
	looterAlliance: null,
	itemId,
	name: itemId ?? 'Silver',
	quantity,
	silver,
	at: 0,
	source: 'mob'
});

function segment(silver: number, loot: ReturnType<typeof pickup>[]) {
	return {
		startedAt: 0,
		endedAt: 600_000,
		pausedS: 0,
		durationS: 600,
		silver,
		fame: 1000,
		player: 'Ana',
		harvest: { T4_ORE: 12 },
		detail: { meter: [], loot, fightLog: [] }
	} as unknown as SavedSession['segments'][number];
}

describe('saved Live sessions summed by the dashboard', () => {
	it('keeps every segment with its counters, harvest and the player’s own pickups', () => {
		const saved: SavedSession = {
			id: 's1',
			startedAt: 10,
			endedAt: 1_200_010,
			segments: [
				segment(5000, [pickup('Ana', 'T4_BAG', 2), pickup('Bo', 'T5_BAG', 1), pickup('Ana', null, 300, true)]),
				segment(2500, [pickup('ana', 'T4_BAG', 1)])
			]
		};
		const figures = sessionFigures(sessionRecordOf(saved));
		expect([figures.silver, figures.fame, figures.durationS, figures.harvestUnits, figures.lootUnits]).toEqual([
			7500, 2000, 1200, 24, 3
		]);
		// Without a price table the loot is unpriced and the gains are the silver alone.
		expect([figures.gains, [...figures.unpricedLoot]]).toEqual([7500, ['T4_BAG']]);
		// At the prices the session was valued at, the 3 bags and 24 ore count, as on the Live summary.
		const priced = sessionFigures(sessionRecordOf({ ...saved, prices: { T4_BAG: 1000, T4_ORE: 50 } }));
		expect([priced.loot, priced.harvestValue, [...priced.unpricedLoot]]).toEqual([3000, 1200, []]);
	});

	it('drops a loot share it does not know and converts each list once', () => {
		const history = [
			{ id: 's2', startedAt: 0, endedAt: 1, segments: [], lootShare: 'party' }
		] as unknown as SavedSession[];
		expect(sessionRecords(history)[0].lootShare).toBeUndefined();
		expect(sessionRecords(history)).toBe(sessionRecords(history));
	});
});
