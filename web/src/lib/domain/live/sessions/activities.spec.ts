import { describe, expect, it } from 'vitest';
import { readLootShare } from '$lib/domain/live/sessions/loot-share';
import { activitySplit, belongsTo } from './activities';
import { sessionFigures, summarizeSessions, type SessionRecord } from './sessions';

const AT = Date.UTC(2026, 5, 10, 12);
const TZ = 'UTC';
const period = { from: AT - 86_400_000, to: AT + 86_400_000, tz: TZ };

/** An hour of play: PvE in the open world, then a random dungeon; a PvP fight on the way. */
function split(fields: Partial<SessionRecord> = {}): SessionRecord {
	return {
		id: 'split',
		startedAt: AT,
		endedAt: AT + 3_600_000,
		prices: { T6_BAG: 1000, T6_CAPE: 3000, T6_SWORD: 500 },
		segments: [
			{
				durationS: 3600,
				silver: 10_000,
				fame: 90_000,
				player: 'Me',
				loot: [
					{ looter: 'Me', itemId: 'T6_BAG', quantity: 2, from: 'T6_MOB_WOLF', zone: 'FOREST' },
					{ looter: 'Me', itemId: 'T6_CAPE', quantity: 1, from: 'T6_MOB_UNDEAD', zone: '@RANDOMDUNGEON_A' },
					{ looter: 'Me', itemId: 'T6_SWORD', quantity: 2, from: 'Rival', zone: 'FOREST' }
				],
				pvp: { fights: 1, kills: 1, fame: 700, durationS: 120 },
				countersByActivity: [
					{ activity: 'pve', durationS: 1800, combatS: 600, silver: 4000, fame: 30_000 },
					{ activity: 'dungeons', durationS: 1500, combatS: 900, silver: 6000, fame: 60_000 }
				]
			}
		],
		runs: [
			{
				id: 'r1',
				zone: '@RANDOMDUNGEON_A',
				startedAt: AT + 1_800_000,
				endedAt: AT + 2_700_000,
				combatS: 500,
				silver: 4000,
				fame: 40_000,
				player: 'Me',
				loot: [{ looter: 'Me', itemId: 'T6_CAPE', quantity: 1 }]
			},
			{
				id: 'r2',
				zone: '@HELLGATE@2',
				startedAt: AT + 2_800_000,
				endedAt: AT + 3_100_000,
				silver: 2000,
				fame: 20_000,
				player: 'Me',
				loot: []
			}
		],
		...fields
	};
}

const older: SessionRecord = {
	id: 'old',
	startedAt: AT + 10,
	endedAt: AT + 1_200_000,
	prices: {},
	segments: [{ durationS: 1200, silver: 500, fame: 100, damageDone: 5000, fights: 3, player: 'Me', loot: [] }]
};

describe('the Live summary split per activity', () => {
	it('gives each activity its own counters, loot rows and time, and counts older sessions whole', () => {
		const s = summarizeSessions([split(), older], period);
		const by = Object.fromEntries(s.activities.map((a) => [a.activity, a]));
		expect(by.dps).toMatchObject({
			sessions: 2,
			durationS: 600 + 1200,
			silver: 4000 + 500,
			loot: 2000,
			fame: 30_000 + 100
		});
		// The older session has fame and fights, so it lists under dungeons too, whole, with no dungeon time.
		expect(by.dungeons).toMatchObject({ sessions: 2, durationS: 900, silver: 6000 + 500, loot: 3000, gains: 9500 });
		expect(by.pvp).toMatchObject({ sessions: 0 });
		expect(by.loot).toMatchObject({ sessions: 2, loot: 6000 });
		expect(s.countedWhole).toBe(1);
		expect(s.totals).toMatchObject({
			sessions: 2,
			loot: 6000,
			dungeonTime: 900 + 300,
			pvpFights: 1,
			pvpActiveTime: 120
		});
	});

	it('with the pvp filter leaves out a session without PvP counters, and takes the combat time of those with them', () => {
		expect(summarizeSessions([split()], { ...period, activity: 'pvp' }).totals.sessions).toBe(0);
		const withPvp = split();
		withPvp.segments[0].countersByActivity!.push({ activity: 'pvp', durationS: 300 });
		// The PvP counters hold no combat time: the session adds no duration under PvP.
		const s = summarizeSessions([withPvp], { ...period, activity: 'pvp' });
		expect(s.totals).toMatchObject({ sessions: 1, durationS: 0, loot: 1000, fame: 700 });
	});

	it('lists a session on no page it was removed from, and on the others still', () => {
		const record = split({ removedPages: ['dps'] });
		expect(belongsTo(record, 'dps')).toBe(false);
		expect(belongsTo(record, 'dungeons')).toBe(true);
		expect(summarizeSessions([record], { ...period, activity: 'dps' }).totals.sessions).toBe(0);
		expect(summarizeSessions([record], { ...period, activity: 'dungeons' }).totals.sessions).toBe(1);
	});

	it('spreads a share other than own by the rows values, or all to the longest activity when no row has one', () => {
		const silver = split({ lootShare: { mode: 'silver', amount: 5000 } });
		const f = sessionFigures(silver);
		// Rows worth 2000 (PvE), 3000 (dungeons) and 1000 (PvP) share the 5000 received.
		expect(Math.round(activitySplit(silver, 'dungeons', f).loot)).toBe(2500);
		const unpriced = split({ lootShare: { mode: 'silver', amount: 5000 }, prices: {} });
		const g = sessionFigures(unpriced);
		expect(activitySplit(unpriced, 'dps', g).lootBySource).toEqual({ mob: 0, chest: 0, player: 0, none: 5000 });
		expect(activitySplit(unpriced, 'dungeons', g).loot).toBe(0);
		const none = split({ lootShare: { mode: 'none' } });
		expect(activitySplit(none, 'dps', sessionFigures(none)).lootBySource).toEqual({
			mob: 0,
			chest: 0,
			player: 0,
			none: 0
		});
	});

	it('sums the runs by dungeon kind, highest gains first', () => {
		const s = summarizeSessions([split()], period);
		expect(s.byDungeonType).toEqual([
			{
				kind: 'random',
				runs: 1,
				durationS: 500,
				silver: 4000,
				loot: 3000,
				fame: 40_000,
				gains: 7000,
				gainsPerHour: 7000 * 7.2
			},
			{
				kind: 'hellgate',
				runs: 1,
				durationS: 300,
				silver: 2000,
				loot: 0,
				fame: 20_000,
				gains: 2000,
				gainsPerHour: 24_000
			}
		]);
		expect(summarizeSessions([split({ removedPages: ['dungeons'] })], period).byDungeonType).toEqual([]);
	});
});

describe('the loot share forms', () => {
	it.each([
		[
			{ mode: 'silver', amount: 100 },
			{ mode: 'silver', amount: 100 }
		],
		[{ mode: 'silver', amount: 100, extra: 1 }, null],
		[{ mode: 'silver', amount: -1 }, null],
		[{ mode: 'silver', amount: 1.5 }, null],
		[{ mode: 'none' }, { mode: 'none' }],
		[
			{ mode: 'chest', since: 0, takes: [{ item: 'T6_BAG', quality: 2, quantity: 1, value: 900 }] },
			{ mode: 'chest', since: 0, takes: [{ item: 'T6_BAG', quality: 2, quantity: 1, value: 900 }] }
		],
		[{ mode: 'chest', since: 0, takes: [{ item: 'T6_BAG', quality: 6, quantity: 1, value: 900 }] }, null],
		[{ mode: 'chest', since: 0, takes: [{ item: '', quality: 1, quantity: 1, value: 1 }] }, null],
		[{ mode: 'gift' }, null]
	])('reads %j as %j', (raw, read) => {
		expect(readLootShare(raw)).toEqual(read);
	});

	it('counts a refused share as own', () => {
		const refused = sessionFigures(split({ lootShare: { mode: 'silver', amount: 100, extra: true } }));
		expect(refused.loot).toBe(sessionFigures(split()).loot);
		expect(
			sessionFigures(
				split({
					lootShare: { mode: 'chest', since: 0, takes: [{ item: 'T8_X', quality: 1, quantity: 1, value: 777 }] }
				})
			).loot
		).toBe(777);
	});
});
