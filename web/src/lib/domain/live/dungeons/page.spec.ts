import { describe, expect, it } from 'vitest';
import { buildViewer } from '../viewer';
import { pageFigures, runMeter, runShareFigures, sessionRuns } from './page';
import { readStoredRun } from './stored';
import type { DungeonRun } from './runs';

const run = (id: string, startedAt: number, loot: [string, string | null, number][]): DungeonRun => ({
	...(readStoredRun({ id, zone: '@RANDOMDUNGEON_A', startedAt, endedAt: startedAt + 1_800_000 }) as DungeonRun),
	loot: loot.map(([looter, itemId, quantity]) => ({
		looter,
		looterGuild: null,
		looterAlliance: null,
		itemKey: itemId ?? 'silver',
		itemId,
		name: itemId ?? 'silver',
		silver: itemId === null,
		quantity,
		sources: [{ kind: 'mob', name: 'T6_MOB_X' }]
	}))
});

const viewer = buildViewer({ session: { player: 'Hero' }, party: ['Friend'] }, '');

describe('the dungeons page model', () => {
	it('lists the runs of the shown session with the target loot valued, none once the page was removed', () => {
		const history = [
			run('b', 2000, [
				['Hero', 'T6_BAG', 2],
				['Hero', null, 500],
				['Stranger', 'T8_SWORD', 1]
			]),
			run('a', 1000, [])
		];
		const price = (id: string) => (id === 'T6_BAG' ? 1000 : id === 'T8_SWORD' ? 99_999 : null);
		const shown = sessionRuns(history, { since: 1500, removed: false, viewer, target: 'party', unitPrice: price });
		expect(shown.map((r) => [r.run.id, r.kind, r.lootValue])).toEqual([['b', 'random', 2000]]);
		expect(shown[0].lootDetail).toEqual({
			items: [{ key: 'T6_BAG', name: 'T6_BAG', quantity: 2, unitPrice: 1000, value: 2000 }],
			silver: 500,
			value: 2000,
			total: 2500
		});
		expect(sessionRuns(history, { since: 0, removed: true, viewer, target: 'party', unitPrice: price })).toEqual([]);
	});

	it('gives a run meter without time or damage zeros, never NaN', () => {
		const rows = [{ name: 'A', guild: null, weapon: null, damage: 0, healing: 5, healingReceived: 0, spells: [] }];
		expect(runMeter(rows, 0)).toMatchObject([{ dps: 0, share: 0, lead: 0 }]);
		const two = runMeter([...rows, { ...rows[0], name: 'B', damage: 300 }], 60);
		expect(two.map((r) => [r.name, r.dps, r.share, r.lead])).toEqual([
			['B', 5, 1, 1],
			['A', 0, 0, 0]
		]);
	});

	it('counts PvP fame, kills and deaths of instanced fights only, and loot per hour over the runs time', () => {
		const snapshot = {
			pvpFights: [
				{ zone: '@HELLGATE@1', fame: 300, kills: 2, deaths: 1 },
				{ zone: 'OPEN_WORLD', fame: 9999, kills: 9, deaths: 9 }
			]
		};
		const runs = sessionRuns([run('b', 0, [['Hero', 'T6_BAG', 1]])], {
			since: 0,
			removed: false,
			viewer,
			target: 'me',
			unitPrice: () => 1000
		});
		expect(pageFigures(snapshot, runs)).toEqual({
			pvpFame: 300,
			kills: 2,
			deaths: 1,
			lootValue: 1000,
			lootPerHour: 2000
		});
		expect(pageFigures(null, []).lootPerHour).toBeNull();
	});

	it('a run shares its own figures: the larger of favor and picked-up tokens, the largest standing', () => {
		const base = run('c', 0, [
			['Hero', 'T1_FACTION_FOREST_TOKEN_1', 40],
			['hero ', 'T1_FACTION_FOREST_TOKEN_1', 5],
			['Friend', 'T1_FACTION_FOREST_TOKEN_1', 900],
			['Hero', null, 300]
		]);
		const figures = (favor: number) =>
			runShareFigures(
				{
					...base,
					silver: 300,
					fame: 1200,
					fameCredits: 7,
					kills: 2,
					deaths: 1,
					favor,
					might: 10,
					standing: 30,
					smugglersStanding: 20
				},
				'Hero',
				5000
			);
		expect(figures(0)).toEqual({
			silver: 300,
			fame: 1200,
			fameCredits: 7,
			kills: 2,
			deaths: 1,
			token: 45,
			reputation: 30,
			lootValue: 5000
		});
		expect(figures(60).token).toBe(60);
	});
});
