import { describe, expect, it } from 'vitest';
import { readFinishedSegment, type FinishedSegment, type SavedSession } from '$lib/domain/live/sessions/store.svelte';
import { emptySummary } from '$lib/domain/live/sessions/summary';
import { pvpMeter, sessionView, unpricedIds } from './session-view';

const pickup = (looter: string, itemId: string | null, quantity: number, zone = 'Z4', silver = false) => ({
	looter,
	looterGuild: null,
	looterAlliance: null,
	itemId,
	name: itemId ?? 'Silver',
	quantity,
	silver,
	at: 0,
	source: 'mob',
	zone
});

/** A segment as stored: the by-zone lists may stand beside the counters, as older sessions kept them. */
function segment(
	extra: Record<string, unknown>,
	loot: ReturnType<typeof pickup>[] = [],
	meter: FinishedSegment['detail']['meter'] = [],
	detail: Record<string, unknown> = {}
): FinishedSegment {
	return readFinishedSegment({
		...emptySummary(),
		player: 'Aria',
		startedAt: 0,
		endedAt: 3_600_000,
		durationS: 3600,
		pausedS: 0,
		...extra,
		detail: { meter, loot, fightLog: [], ...detail }
	})!;
}

const tiers: Record<string, number> = { Z4: 4, Z6: 6 };
const options = {
	tierOf: (zone: string) => tiers[zone] ?? null,
	livePrice: (id: string) => (id === 'T6_HIDE' ? 80 : null)
};

describe('a saved session seen from a Live page', () => {
	const session: SavedSession = {
		id: 's1',
		startedAt: 0,
		endedAt: 7_200_000,
		prices: { T4_BAG: 1000 },
		segments: [
			segment({ harvest: { T6_HIDE: 10 } }, [
				pickup('Aria', 'T4_BAG', 2),
				pickup('Bo', 'T4_BAG', 5),
				pickup('Aria', null, 900, 'Z4', true)
			]),
			segment(
				{
					zones: ['Z4', 'Z6'],
					fame: 100,
					countersByZone: [
						{ zone: 'Z4', durationS: 600, fame: 30 },
						{ zone: 'Z6', durationS: 3000, fame: 60 }
					]
				},
				[pickup('aria', 'T4_BAG', 1, 'Z6'), pickup('Aria', 'T8_RARE', 1, 'Z6')],
				[
					{
						name: 'Aria',
						guild: null,
						alliance: null,
						weapon: 'T6_SWORD',
						damage: 900,
						healing: 0,
						combatS: 90,
						spells: {},
						consumables: {}
					}
				]
			)
		]
	};

	it('adds up the own loot and the harvest of every segment, priced by the session, else by the live price', () => {
		const view = sessionView(session, null, options);
		expect(view.loot.map((i) => [i.itemId, i.quantity, i.unitPrice, i.value])).toEqual([
			['T4_BAG', 3, 1000, 3000],
			['T8_RARE', 1, null, 0]
		]);
		expect(view.resources).toEqual([{ itemId: 'T6_HIDE', quantity: 10, unitPrice: 80, value: 800 }]);
		expect(unpricedIds(session).sort()).toEqual(['T6_HIDE', 'T8_RARE']);
	});

	it('shows one segment in the meter and the maps, the maps by zone tier, made to add up to the segment', () => {
		const view = sessionView(session, 'dps', options);
		expect(view.tables).toEqual(['meter', 'loot', 'maps']);
		expect(view.meter).toEqual([{ name: 'Aria', weapon: 'T6_SWORD', damage: 900, healing: 0, dps: 10 }]);
		// The 10 fame no zone accounts for go to the tier where most time was spent.
		expect(view.maps.map((r) => [r.tier, r.durationS, r.fame, r.lootUnits])).toEqual([
			[4, 600, 30, 0],
			[6, 3000, 70, 2]
		]);
	});

	it('shows the last segment PvP and PvE fights on the PvP and dungeons pages, and the PvP meter of the fights that kept their players', () => {
		const pvp = (id: number, extra: Record<string, unknown> = {}) => ({
			id,
			startedAt: id * 1000,
			durationS: 10,
			zone: '3204',
			zoneName: 'Portal',
			kills: 1,
			enemies: [{ name: 'Bram', damageDone: 50 }],
			allies: [{ name: 'Aria', me: true, damageDone: 300, kills: 1 }],
			...extra
		});
		const fight = {
			startedAt: 5,
			endedAt: 9,
			durationS: 4,
			mainTarget: { name: 'T5_MOB_FOREST_WOLF' },
			kills: 2,
			died: false,
			fame: 80,
			fameCredits: 3
		};
		const withFights: SavedSession = {
			...session,
			segments: [
				session.segments[0],
				segment({}, [], [], {
					pvpFights: [
						pvp(1),
						pvp(2, {
							enemies: [{ name: 'Bram', damageDone: 30 }, { name: 'Cid' }],
							allies: [{ name: 'aria', damageDone: 100 }]
						})
					],
					fightLog: [fight]
				})
			]
		};
		const onPvp = sessionView(withFights, 'pvp', options);
		expect(onPvp.tables).toEqual(['pvpFights', 'loot', 'maps']);
		expect(onPvp.pvpFights.map((f) => [f.id, f.opponents, f.enemyCount])).toEqual([
			[2, ['Bram', 'Cid'], 2],
			[1, ['Bram'], 1]
		]);
		expect(sessionView(withFights, 'dungeons', options).tables).toEqual(['pvp', 'pve', 'loot']);
		expect(sessionView(withFights, 'dps', options).fights).toEqual([
			{ startedAt: 5, mob: 'forest wolf', durationS: 4, kills: 2, died: false, fame: 80, fameCredits: 3 }
		]);
		// Players of both fights, merged by name ignoring case (the newest spelling kept), dps over the fights they were in.
		const { allies, enemies } = pvpMeter(onPvp.pvpFights);
		expect(allies).toEqual([{ name: 'aria', weapon: null, damage: 400, healing: 0, dps: 20, kills: 1, deaths: 0 }]);
		expect(enemies.map((p) => [p.name, p.damage])).toEqual([
			['Bram', 80],
			['Cid', 0]
		]);
		// Only the first segment has no fights: the tables of the last one are shown.
		expect(sessionView(session, 'pvp', options).tables).toEqual(['loot', 'maps']);
	});

	it('lists only the tables a page has and that hold rows', () => {
		expect(sessionView(session, 'gathering', options).tables).toEqual(['resources', 'loot', 'maps']);
		expect(sessionView(session, 'dungeons', options).tables).toEqual(['loot']);
		expect(
			sessionView(
				{
					...session,
					runs: [
						{
							id: 'r1',
							kind: 'solo',
							startedAt: 0,
							endedAt: 600_000,
							silver: 10,
							loot: [{ looter: 'Aria', itemId: 'T4_BAG', quantity: 1 }],
							player: 'Aria'
						}
					]
				},
				'dungeons',
				options
			).runs
		).toEqual([{ id: 'r1', kind: 'solo', zone: '', durationS: 600, silver: 10, fame: 0, value: 1000 }]);
	});
});
