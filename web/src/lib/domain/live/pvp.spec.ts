import { describe, expect, it } from 'vitest';
import { lootGroups, lootTotals } from './loot-groups';
import {
	fightLoot,
	fightMeter,
	fightSideTotals,
	formatOffset,
	listedFights,
	sequenceRows,
	SEQUENCE_KINDS
} from './pvp';

const ALL = new Set(SEQUENCE_KINDS);
const ev = (seq: number, at: number, kind: string, source: string, target: string, spell: string, amount = 0) => ({
	seq,
	at,
	kind,
	source,
	target,
	spell: { id: 1, name: spell },
	amount
});

describe('the fight sequence', () => {
	it.each([
		['a cast followed by its hit 2 s later shows as the hit', 2000, ['damage']],
		['a cast 4 s before the hit shows on its own', 4000, ['damage', 'cast']]
	])('%s', (_, gap, kinds) => {
		const rows = sequenceRows(
			[ev(1, 0, 'cast', 'Aria', '', 'Fireball'), ev(2, gap, 'damage', 'Aria', 'Cid', 'Fireball', 300)],
			{ start: 0, kinds: ALL, player: null }
		);
		expect(rows.map((r) => r.kind)).toEqual(kinds);
	});

	it('adds up hits of one second on the same target with the same spell, newest first, filtered by kind and player', () => {
		const events = [
			ev(1, 100, 'damage', 'Aria', 'Cid', 'Strike', 10),
			ev(2, 400, 'damage', 'Aria', 'Cid', 'Strike', 20),
			ev(3, 900, 'damage', 'Aria', 'Cid', 'Strike', 30),
			ev(4, 1100, 'damage', 'Aria', 'Cid', 'Strike', 5),
			ev(5, 65_000, 'death', 'Aria', 'Cid', ''),
			ev(6, 2000, 'heal', 'Bram', 'Bram', 'Mend', 50)
		];
		const rows = sequenceRows(events, { start: 0, kinds: ALL, player: null });
		expect(rows.map((r) => [formatOffset(r.offsetS), r.kind, r.amount, r.hits])).toEqual([
			['1:05', 'death', 0, 1],
			['0:02', 'heal', 50, 1],
			['0:01', 'damage', 5, 1],
			['0:00', 'damage', 60, 3]
		]);
		expect(sequenceRows(events, { start: 0, kinds: new Set(['heal'] as const), player: null })).toHaveLength(1);
		expect(sequenceRows(events, { start: 0, kinds: ALL, player: 'cid' }).map((r) => r.kind)).toEqual([
			'death',
			'damage',
			'damage'
		]);
	});
});

describe('PvP fights', () => {
	const fight = (id: number, fields: Record<string, unknown>) => ({
		id,
		startedAt: 10_000 * id,
		endedAt: 10_000 * id + 5000,
		durationS: 5,
		zone: '0004',
		allies: [{ name: 'Aria', me: true, damageDone: 300 }],
		enemies: [{ name: 'Cid', damageDone: 100 }],
		...fields
	});

	it('lists open-world fights only, and hides duels, even the player’s own, when asked', () => {
		const snapshot = {
			pvpFights: [
				fight(1, {}),
				fight(2, { zone: '@RANDOMDUNGEON@1' }),
				fight(3, { duel: true }),
				fight(4, { zone: 'UNKNOWN-9' })
			]
		};
		expect(listedFights(snapshot, true).map((f) => f.id)).toEqual([1, 4]);
		expect(listedFights(snapshot, false).map((f) => f.id)).toEqual([1, 3, 4]);
		const [row] = listedFights(snapshot, true);
		expect(row).toMatchObject({ opponents: ['Cid'], enemyCount: 1, end: 'idle', zoneName: '0004' });
		expect(fightMeter(row).map((p) => [p.name, p.side, p.share, p.lead])).toEqual([
			['Aria', 'ally', 0.75, 1],
			['Cid', 'enemy', 0.25, 1 / 3]
		]);
	});

	it('takes shares and side totals over every participant when the snapshot lists only the first', () => {
		const cut = fight(1, {
			allies: [{ name: 'Aria', me: true, damageDone: 300, healingDone: 50 }],
			enemies: [{ name: 'Cid', damageDone: 100 }],
			sideTotals: {
				allies: { players: 60, damageDone: 600, healingDone: 80 },
				enemies: { players: 70, damageDone: 400 }
			}
		});
		const [row] = listedFights({ pvpFights: [cut] }, false);
		const meter = fightMeter(row);
		expect(meter.map((p) => [p.name, p.share, p.lead])).toEqual([
			['Aria', 0.3, 1],
			['Cid', 0.1, 1 / 3]
		]);
		expect(row.enemyCount).toBe(70);
		expect([row.lootGained, row.lootLost]).toEqual([0, 0]);
		// The item lists are cut to the newest too; the counts beside them are whole.
		const [counted] = listedFights({ pvpFights: [{ ...cut, itemTotals: { gained: 300, lost: 45 } }] }, false);
		expect([counted.lootGained, counted.lootLost]).toEqual([300, 45]);
		expect(fightSideTotals(row, meter, 'ally')).toEqual({ players: 60, damageDone: 600, healingDone: 80 });
		// A saved fight carries no totals: its listed players are all of it.
		const saved = { ...row, raw: { allies: cut.allies, enemies: cut.enemies } };
		expect(fightSideTotals(saved, fightMeter(saved), 'enemy')).toEqual({ players: 1, damageDone: 100, healingDone: 0 });
		expect(fightMeter(saved).map((p) => p.share)).toEqual([0.75, 0.25]);
	});

	it('takes the fight’s loot from players only, within its window, never from mobs', () => {
		const [row] = listedFights(
			{
				pvpFights: [
					fight(1, {
						gained: [
							{ at: 12_000, itemId: 'T4_BAG', quantity: 1, other: 'Cid' },
							{ at: 12_500, itemId: 'T4_ORE', quantity: 3, other: 'T4_MOB_WOLF' }
						]
					})
				]
			},
			false
		);
		const snapshot = {
			session: { player: 'Aria' },
			lootLog: [
				{ at: 13_000, looter: 'Aria', from: 'Cid', itemId: 'T5_SWORD', quantity: 1 },
				{ at: 13_500, looter: 'Aria', from: 'T4_MOB_WOLF', itemId: 'T4_HIDE', quantity: 2 },
				{ at: 9_000, looter: 'Aria', from: 'Cid', itemId: 'T4_CAPE', quantity: 1 },
				{ at: 400_000, looter: 'Aria', from: 'Cid', itemId: 'T8_BAG', quantity: 1 }
			]
		};
		expect(fightLoot(row, snapshot, null).map((p) => p.itemId)).toEqual(['T4_BAG', 'T5_SWORD']);
		expect(fightLoot(row, snapshot, 12_900).map((p) => p.itemId)).toEqual(['T4_BAG']);
	});

	// A sword looted from Cid 40 s into the fight, then a death at 90 s: what the death took is no loot.
	const start = 1_800_000_000_000;
	const sword = { at: start + 40_000, itemId: 'T6_MAIN_SWORD', quantity: 1, silver: false };
	const looted = { ...sword, seq: 7, looter: 'Aria', from: 'Cid', name: 'Sword' };
	it.each([
		['a full death listing its lost pickups', { outcome: 'full', lostLoot: [looted] }, 0],
		['a full death that leaves them to its carrying window', { outcome: 'full', lostLoot: null }, 0],
		['a death that costs nothing', { outcome: 'none', lostLoot: null }, 1]
	])('leaves out the loot lost at the player’s own death: %s', (_what, death, rows) => {
		const [row] = listedFights(
			{ pvpFights: [fight(1, { startedAt: start, endedAt: start + 90_000, gained: [{ ...sword, other: 'Cid' }] })] },
			false
		);
		const snapshot = {
			session: { player: 'Aria' },
			lootLog: [looted],
			myDeaths: [{ at: start + 90_000, equipment: [], carriedSince: start, ...death }]
		};
		const groups = lootGroups(fightLoot(row, snapshot, null), () => 1_000_000);
		expect(groups.flatMap((g) => g.items).length).toBe(rows);
		expect(lootTotals(groups, row.durationS).value).toBe(rows * 1_000_000);
	});
});
