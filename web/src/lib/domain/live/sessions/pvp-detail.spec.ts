import { describe, expect, it } from 'vitest';
import type { Snapshot } from '../snapshot';
import {
	addPvpFights,
	boundedPvpFights,
	pvpTotals,
	readPvpFight,
	readPvpFights,
	type DetailPvpFight
} from './pvp-detail';

const player = (name: string, damageDone: number, extra: Record<string, unknown> = {}) => ({
	name,
	guild: 'Oak',
	alliance: null,
	weapon: 'T6_MAIN_SWORD',
	damageDone,
	kills: 0,
	deaths: 0,
	...extra
});
const item = (other: string, at = 5) => ({ at, itemId: 'T5_BAG', quantity: 1, silver: false, other });

/** A snapshot fight: `n` allies, enemies, gained and lost rows, started at `at`. */
function fight(id: number, at: number, n = 1, extra: Record<string, unknown> = {}) {
	const many = <T>(make: (i: number) => T) => Array.from({ length: n }, (_, i) => make(i));
	return {
		id,
		startedAt: at,
		endedAt: at + 30_000,
		durationS: 30,
		active: false,
		end: 'died',
		zone: '3204',
		zoneName: 'Fort Sterling Portal',
		duel: false,
		damageDone: 1000,
		damageTaken: 500,
		kills: 1,
		assists: 0,
		deaths: 0,
		fame: 200,
		allies: many((i) => player(`Ally${i}`, 100 + i)),
		enemies: many((i) => player(`Enemy${i}`, 100 + i)),
		gained: many((i) => item(`Enemy${i}`)),
		lost: many((i) => item(`Enemy${i}`)),
		...extra
	};
}

const kept = (raw: unknown[]) => boundedPvpFights(raw.map(readPvpFight).filter((f): f is DetailPvpFight => f !== null));

describe('PvP fights kept with a segment', () => {
	it.each([
		{
			what: '100 fights, newest first',
			fights: Array.from({ length: 130 }, (_, i) => fight(i, i * 60_000)),
			check: (out: DetailPvpFight[]) => {
				expect(out).toHaveLength(100);
				expect(out[0].id).toBe(129);
				expect(out.at(-1)!.id).toBe(30);
			}
		},
		{
			what: 'players and loot on the newest 20 only, with the counts of the whole lists kept',
			fights: Array.from({ length: 25 }, (_, i) => fight(i, i * 60_000, 4)),
			check: (out: DetailPvpFight[]) => {
				expect(
					out
						.slice(0, 20)
						.every(
							(f) => f.allies?.length === 4 && f.enemies?.length === 4 && f.gained?.length === 4 && f.lost?.length === 4
						)
				).toBe(true);
				const old = out[20];
				expect(['allies', 'enemies', 'gained', 'lost'].filter((k) => k in old)).toEqual([]);
				expect([old.opponents, old.enemyCount, old.lootGained, old.lootLost]).toEqual([
					['Enemy0', 'Enemy1', 'Enemy2'],
					4,
					4,
					4
				]);
			}
		},
		{
			what: '10 allies, 10 enemies and 20 rows of each loot list, the own row kept first',
			fights: [
				fight(1, 0, 30, {
					allies: [
						...Array.from({ length: 14 }, (_, i) => player(`Ally${i}`, 1000 + i)),
						player('Aria', 1, { me: true })
					]
				})
			],
			check: ([f]: DetailPvpFight[]) => {
				expect(f.allies!.map((p) => p.name).slice(0, 3)).toEqual(['Aria', 'Ally13', 'Ally12']);
				expect([f.allies!.length, f.enemies!.length, f.gained!.length, f.lost!.length]).toEqual([10, 10, 20, 20]);
				expect([f.enemyCount, f.lootGained, f.lootLost]).toEqual([30, 30, 30]);
			}
		},
		{
			what: 'loot won counts only rows taken from players',
			fights: [fight(1, 0, 0, { gained: [item('Bram'), item('@MOB_WOLF'), item('T4_CHEST_1')], lost: [item('Bram')] })],
			check: ([f]: DetailPvpFight[]) => expect([f.lootGained, f.lootLost]).toEqual([1, 1])
		},
		{
			what: 'names and zones cut to 200 characters',
			fights: [
				fight(1, 0, 1, { zoneName: 'Z'.repeat(300), enemies: [player('E'.repeat(300), 5, { guild: 'G'.repeat(250) })] })
			],
			check: ([f]: DetailPvpFight[]) =>
				expect([
					f.zoneName.length,
					f.opponents[0].length,
					f.enemies![0].name.length,
					f.enemies![0].guild!.length
				]).toEqual([200, 200, 200, 200])
		}
	])('keeps $what', ({ fights, check }) => {
		const out = kept(fights);
		check(out);
		// What is kept reads back the same from storage.
		expect(readPvpFights(JSON.parse(JSON.stringify(out)))).toEqual(out);
	});

	it('keeps the whole counts of a crowded fight that the snapshot lists cut, and those of an older saved row', () => {
		// As the engine writes it: 100 of 150 enemies listed, the 20 newest of 300 items won and of 45 lost.
		const older = fight(1, 0, 20, { enemies: Array.from({ length: 100 }, (_, i) => player(`Foe${i}`, 1000 - i)) });
		const crowded = {
			...older,
			sideTotals: { allies: { players: 20 }, enemies: { players: 150 } },
			itemTotals: { gained: 300, lost: 45 }
		};
		const [saved] = readPvpFights(JSON.parse(JSON.stringify(addPvpFights([], { pvpFights: [crowded] }, 0, false))));
		expect([saved.opponents, saved.enemyCount, saved.lootGained, saved.lootLost]).toEqual([
			['Foe0', 'Foe1', 'Foe2'],
			150,
			300,
			45
		]);
		// Saved before the whole counts were sent: the counts it was saved with, else those of its lists.
		const [listed] = readPvpFights([older]);
		expect([listed.enemyCount, listed.lootGained, listed.lootLost]).toEqual([100, 20, 20]);
		const [row] = readPvpFights([{ ...older, enemyCount: 120, lootGained: 30, lootLost: 25 }]);
		expect([row.enemyCount, row.lootGained, row.lootLost]).toEqual([120, 30, 25]);
	});

	it('takes the fights active or ended in the segment, leaves duels out when hidden, and replaces a fight seen again', () => {
		const start = 1_000_000;
		const snapshot = (fights: unknown[]) => ({ pvpFights: fights }) as Snapshot;
		const before = fight(1, start - 120_000);
		const running = fight(2, start - 60_000, 1, { active: true, endedAt: start - 1000 });
		const duel = fight(3, start + 1000, 1, { duel: true });
		let out = addPvpFights([], snapshot([before, running, duel]), start, true);
		expect(out.map((f) => [f.id, f.active, f.end])).toEqual([[2, true, null]]);
		out = addPvpFights(
			out,
			snapshot([{ ...running, active: false, end: 'idle', endedAt: start + 5000, kills: 3 }, duel]),
			start,
			false
		);
		expect(out.map((f) => [f.id, f.end, f.kills])).toEqual([
			[3, 'died', 1],
			[2, 'idle', 3]
		]);
		// A later snapshot that no longer lists a fight keeps it.
		expect(addPvpFights(out, snapshot([]), start, false)).toEqual(out);
		expect(pvpTotals(out)).toEqual({
			fights: 2,
			damageDone: 2000,
			damageTaken: 1000,
			kills: 4,
			deaths: 0,
			fame: 400,
			durationS: 60
		});
	});

	it('drops stored rows of the wrong shape and reads wrong values as nothing', () => {
		expect(readPvpFights('fights')).toEqual([]);
		expect(readPvpFights({ 0: fight(1, 0) })).toEqual([]);
		const out = readPvpFights([
			null,
			7,
			'x',
			[fight(1, 0)],
			{ ...fight(2, 0), startedAt: '5' },
			{ ...fight(3, 0), startedAt: -1 },
			{
				id: 'x',
				startedAt: 100,
				endedAt: 50,
				damageDone: '900',
				kills: -2,
				fame: Infinity,
				end: 'exploded',
				opponents: 'Bram',
				allies: 'many',
				enemies: [null, { name: 42 }, player('Cid', NaN)],
				gained: [1, { at: 'late', quantity: -5, other: 9 }]
			}
		]);
		expect(out).toHaveLength(1);
		const [f] = out;
		expect(f).toMatchObject({
			id: 100,
			startedAt: 100,
			endedAt: 100,
			damageDone: 0,
			kills: 0,
			fame: 0,
			end: 'idle',
			opponents: ['Cid'],
			enemyCount: 2,
			allies: [],
			lost: []
		});
		expect(f.enemies!.map((p) => [p.name, p.damageDone])).toEqual([['Cid', 0]]);
		expect(f.gained).toEqual([{ at: 100, itemId: null, quantity: 0, silver: false, other: null }]);
	});
});
