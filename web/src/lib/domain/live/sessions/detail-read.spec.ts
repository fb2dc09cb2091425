import { describe, expect, it } from 'vitest';
import { readDetail } from './detail-read';
import { compactDetail, expandDetail } from './payload';
import { readZoneLists } from './zone-lists';

const zone = (name: string, durationS: number) => ({
	zone: name,
	durationS,
	fame: 10,
	fameCredits: 1,
	gatherFame: 2,
	silver: 3,
	kills: 1,
	deaths: 0,
	damageDone: 50
});

describe('by-zone lists kept with a segment', () => {
	it.each([
		{
			what: 'the 200 zones played longest',
			raw: { countersByZone: Array.from({ length: 250 }, (_, i) => zone(`Z${i}`, i)) },
			check: (l: ReturnType<typeof readZoneLists>) => {
				expect(l.countersByZone).toHaveLength(200);
				expect([l.countersByZone[0].zone, l.countersByZone.at(-1)!.zone]).toEqual(['Z249', 'Z50']);
			}
		},
		{
			what: 'zone names cut to 200 characters, rows that then share a name added up',
			raw: {
				standingByZone: [
					{ zone: `${'A'.repeat(200)}-one`, standing: 5, durationS: 10 },
					{ zone: `${'A'.repeat(200)}-two`, standing: 7, durationS: 20 }
				]
			},
			check: (l: ReturnType<typeof readZoneLists>) =>
				expect(l.standingByZone).toEqual([{ zone: 'A'.repeat(200), standing: 12, durationS: 30 }])
		},
		{
			what: 'only the fields of each list, wrong values as 0, rows without a zone dropped',
			raw: {
				conquerorByZone: [
					{ zone: 'Z1', might: '9', favor: -3, durationS: NaN, extra: 5 },
					{ zone: '', might: 1 },
					{ might: 1 },
					null,
					'Z2',
					['Z3']
				],
				smugglersStandingByZone: 'none'
			},
			check: (l: ReturnType<typeof readZoneLists>) => {
				expect(l.conquerorByZone).toEqual([{ zone: 'Z1', might: 0, favor: 0, durationS: 0 }]);
				expect(l.smugglersStandingByZone).toEqual([]);
			}
		}
	])('keeps $what', ({ raw, check }) => check(readZoneLists(raw)));
});

describe('a stored segment detail', () => {
	const fight = {
		id: 4,
		startedAt: 100,
		endedAt: 200,
		durationS: 100,
		zoneName: 'Thetford',
		enemies: [{ name: 'Bram' }],
		gained: [{ at: 150, itemId: 'T4_BAG', quantity: 1, other: 'Bram' }]
	};

	it('reads a segment saved before the PvP fights and by-zone lists: empty lists, the older lists beside the counters taken in', () => {
		const old = {
			meter: [],
			loot: [{ looter: 'Aria', itemId: 'T4_BAG', quantity: 1, at: 0, silver: false, source: 'mob' }],
			fightLog: []
		};
		const detail = readDetail(old, { countersByZone: [zone('Z1', 60)] });
		expect(detail.pvpFights).toEqual([]);
		expect(detail.countersByZone.map((r) => r.zone)).toEqual(['Z1']);
		expect(detail.conquerorByZone).toEqual([]);
		// Lists the detail holds win over older ones.
		expect(readDetail({ ...old, countersByZone: [] }, { countersByZone: [zone('Z1', 60)] }).countersByZone).toEqual([]);
	});

	it('comes back the same through its compact stored form', () => {
		const detail = readDetail({
			meter: [
				{
					name: 'Aria',
					guild: 'Oak',
					alliance: null,
					weapon: null,
					damage: 10,
					healing: 0,
					combatS: 1,
					spells: {},
					consumables: {}
				}
			],
			loot: [
				{
					looter: 'Aria',
					looterGuild: 'Oak',
					looterAlliance: null,
					itemId: 'T4_BAG',
					name: 'Bag',
					quantity: 1,
					silver: false,
					at: 5,
					source: 'player'
				}
			],
			fightLog: [],
			pvpFights: [fight],
			countersByZone: [zone('Z1', 60)],
			standingByZone: [{ zone: 'Z1', standing: 4, durationS: 60 }]
		});
		expect(detail.pvpFights[0]).toMatchObject({ id: 4, opponents: ['Bram'], lootGained: 1 });
		expect(expandDetail(JSON.parse(JSON.stringify(compactDetail(detail))))).toEqual(detail);
	});

	it('keeps each good row whole beside the bad ones it drops', () => {
		const meterRow = { name: 'Aria', spells: {}, consumables: {}, damage: 10, extra: 'kept' };
		const pickup = { looter: 'Aria', quantity: 2, itemId: 'T4_BAG' };
		const logged = { startedAt: 100, endedAt: 200 };
		const detail = readDetail({
			meter: [meterRow, { name: 'Bram', spells: [], consumables: {} }, Object.assign([], meterRow)],
			loot: [{ looter: 'Bram', quantity: Infinity }, pickup, { quantity: 1 }],
			fightLog: [{ startedAt: NaN }, logged]
		});
		expect(detail.meter).toEqual([meterRow]);
		expect(detail.meter[0]).toBe(meterRow);
		expect(detail.loot).toEqual([pickup]);
		expect(detail.fightLog).toEqual([logged]);
	});

	it.each([
		['not an object', 'detail'],
		['lists of the wrong type', { meter: {}, loot: 'x', fightLog: 3, pvpFights: { a: 1 }, countersByZone: 'Z1' }],
		[
			'rows of the wrong shape',
			{
				meter: [null, { name: 5 }, { name: 'Aria' }],
				loot: [
					{ looter: null, quantity: 1 },
					{ looter: 'Aria', quantity: '2' }
				],
				fightLog: [{ startedAt: 'now' }],
				pvpFights: [{ id: 1 }]
			}
		],
		['a compact form pointing nowhere', { players: [[7]], meter: [{ p: 0 }, { p: 9 }, 'x'], loot: [{ p: -1 }, null] }]
	])('reads %s as an empty detail', (_, raw) => {
		const detail = Array.isArray((raw as { players?: unknown }).players) ? expandDetail(raw) : readDetail(raw);
		expect(detail).toEqual({
			meter: [],
			loot: [],
			fightLog: [],
			pvpFights: [],
			conquerorByZone: [],
			standingByZone: [],
			smugglersStandingByZone: [],
			countersByZone: []
		});
	});
});
