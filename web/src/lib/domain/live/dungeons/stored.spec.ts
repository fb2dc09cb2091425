import { describe, expect, it } from 'vitest';
import { readStoredRun } from './stored';
import type { DungeonRun } from './runs';

const base = { zone: '@RANDOMDUNGEON_A', startedAt: 1000, endedAt: 61_000 };
const read = (fields: Record<string, unknown>) => readStoredRun({ ...base, ...fields }) as DungeonRun;

describe('a stored dungeon run read back', () => {
	it.each([
		['not an object', 'run'],
		['a list', [base]],
		['a zone that is not text', { ...base, zone: 5 }],
		['no end', { zone: '@X', startedAt: 1 }],
		['an end that is not finite', { ...base, endedAt: Infinity }]
	])('is ignored when %s', (_, raw) => expect(readStoredRun(raw)).toBeNull());

	it('reads what is missing or wrong as a run of nothing', () => {
		const run = read({
			fame: -5,
			silver: '3',
			floors: 0,
			tier: 'T4',
			party: ['Aria', 3, null],
			pvp: [],
			openedFrom: 'x'
		});
		expect(run).toMatchObject({
			id: '1000-@RANDOMDUNGEON_A',
			zoneName: '@RANDOMDUNGEON_A',
			floors: 1,
			floorZones: ['@RANDOMDUNGEON_A'],
			fame: 0,
			silver: 0,
			tier: null,
			player: '',
			guild: null,
			party: ['Aria'],
			durationS: 60,
			loot: [],
			meter: [],
			pvpMeter: [],
			pvp: { fights: 0, damageDone: 0, damageTaken: 0 },
			openedFrom: null,
			floorSegments: []
		});
		expect(['combatS' in run, 'kind' in run]).toEqual([false, false]);
		expect(read({ combatS: -2, kind: 'solo', floors: 2.6, id: '' })).toMatchObject({
			combatS: 0,
			kind: 'solo',
			floors: 3,
			id: '1000-@RANDOMDUNGEON_A'
		});
	});

	it('keeps floor segments with a zone and times only, and only two or more of them', () => {
		const floor = { zone: '@F1', startedAt: 1000, endedAt: 2000, fame: 5, kills: 'x', manual: 'yes' };
		const run = read({
			floorSegments: [floor, { zone: '@F2', startedAt: 2000 }, null, { ...floor, zone: '@F3', manual: true }]
		});
		expect(run.floorZones).toEqual(['@F1', '@F3']);
		expect(run.floorSegments.map((s) => [s.zone, s.fame, s.kills, s.manual])).toEqual([
			['@F1', 5, 0, undefined],
			['@F3', 5, 0, true]
		]);
		expect('manual' in run.floorSegments[0]).toBe(false);
		expect(read({ floorSegments: [floor] })).toMatchObject({ floorZones: ['@F1'], floorSegments: [] });
	});

	it('joins loot and meter rows to their players, dropping rows without a player or an item', () => {
		const run = read({
			loot: {
				players: [['Aria', 'Oak', ''], 'Bram', [5]],
				rows: [
					{
						p: 0,
						itemId: 'T4_BAG',
						quantity: 2,
						sources: [{ kind: 'mob', name: 'Wolf' }, { kind: 3 }, { kind: 'chest', name: '' }]
					},
					{ p: 0, silver: true, itemId: 'T4_BAG', quantity: -1 },
					{ p: 0, name: 'Old bag' },
					{ p: 0 },
					{ p: 1, itemId: 'T4_BAG' },
					{ p: 2, itemId: 'T4_BAG' },
					{ p: 0.5, itemId: 'T4_BAG' },
					{ p: 9, itemId: 'T4_BAG' },
					null
				]
			},
			meter: {
				players: [['Aria', null]],
				rows: [
					{ p: 0, weapon: 7, damage: 10, kills: -3, spells: [{ id: 'x', value: 4 }, null, { id: 2, name: 'Hit' }] },
					{ p: 1, damage: 5 },
					'row'
				]
			},
			pvpMeter: { players: 'none', rows: [{ p: 0 }] }
		});
		expect(run.loot).toEqual([
			{
				looter: 'Aria',
				looterGuild: 'Oak',
				looterAlliance: null,
				itemKey: 'T4_BAG',
				itemId: 'T4_BAG',
				name: 'T4_BAG',
				silver: false,
				quantity: 2,
				sources: [{ kind: 'mob', name: 'Wolf' }, { kind: 'chest' }]
			},
			{
				looter: 'Aria',
				looterGuild: 'Oak',
				looterAlliance: null,
				itemKey: 'silver',
				itemId: null,
				name: 'silver',
				silver: true,
				quantity: 0,
				sources: []
			},
			{
				looter: 'Aria',
				looterGuild: 'Oak',
				looterAlliance: null,
				itemKey: 'Old bag',
				itemId: null,
				name: 'Old bag',
				silver: false,
				quantity: 0,
				sources: []
			}
		]);
		expect(run.meter).toEqual([
			{
				name: 'Aria',
				guild: null,
				weapon: null,
				damage: 10,
				healing: 0,
				healingReceived: 0,
				kills: 0,
				spells: [
					{ id: null, name: '', value: 4 },
					{ id: 2, name: 'Hit', value: 0 }
				]
			}
		]);
		expect(run.pvpMeter).toEqual([]);
	});
});
