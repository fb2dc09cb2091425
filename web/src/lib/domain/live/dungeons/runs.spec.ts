import { describe, expect, it } from 'vitest';
import type { Snapshot } from '../snapshot';
import { RUN_LOOT_ROWS, sessionDungeonSummary, type DungeonRun } from './runs';
import { readStoredRun, storedRun } from './stored';
import { DungeonRuns, type DungeonRunPorts } from './store.svelte';

const CAPTURE = 1_000_000;
const MIN = 60_000;

interface Shot {
	zone: string;
	at: number;
	fame?: number;
	silver?: number;
	enteredAt?: number;
	lootLog?: Snapshot['lootLog'];
	damage?: number;
	fights?: Snapshot['fights'];
	bags?: number[];
	myDeaths?: unknown[];
	pvpFights?: unknown[];
	startedAt?: number;
	/** The session's figures when the zone was entered. */
	entry?: { fameGained: number; silverGained: number };
}

function shot(s: Shot): Snapshot {
	return {
		session: {
			player: 'Hero',
			zone: s.zone,
			zoneName: s.zone,
			zoneTier: 6,
			startedAt: s.startedAt ?? CAPTURE,
			lastAt: s.at,
			zoneEnteredAt: s.enteredAt ?? s.at,
			fameGained: s.fame ?? 0,
			silverGained: s.silver ?? 0,
			...(s.entry ? { zoneEntry: s.entry } : {})
		},
		damageMeter:
			s.damage === undefined
				? []
				: [
						{
							source: { name: 'Hero', kind: 'player' },
							damage: s.damage,
							healing: 0,
							spells: [{ id: 7, name: 'Slash', value: s.damage }]
						}
					],
		fights: s.fights ?? [],
		loot: (s.bags ?? []).map((at) => ({ kind: 'bag', at })),
		lootLog: s.lootLog ?? [],
		myDeaths: s.myDeaths ?? [],
		pvpFights: s.pvpFights ?? []
	};
}

function store(options: { maps?: string[]; account?: unknown[] } = {}) {
	const saved: { value: unknown } = { value: null };
	const ports: DungeonRunPorts = {
		loadTab: () => saved.value,
		saveTab: (value) => {
			saved.value = JSON.parse(JSON.stringify(value));
			return true;
		},
		listSaved: async () => options.account ?? null,
		catalogue: options.maps
			? {
					load: async () => true,
					isMap: (zone) => options.maps!.includes(zone),
					describe: (zone) => ({ name: `Map ${zone}`, tier: 5, zoneType: 'OPENPVP_RED', level: null })
				}
			: { load: async () => false, isMap: () => null, describe: () => null }
	};
	return { runs: new DungeonRuns(ports), saved };
}

const T0 = CAPTURE + 10 * MIN;
const pickup = (seq: number, at: number, itemId: string, quantity = 1, looter = 'Hero') => ({
	seq,
	at,
	looter,
	from: 'T6_MOB_UNDEAD',
	itemId,
	name: itemId,
	quantity,
	zone: '@RANDOMDUNGEON_A'
});

describe('following the snapshots', () => {
	it('opens a run at the entrance, adds floors between random dungeon zones, and keeps it at the exit', async () => {
		const { runs } = store({ maps: ['FOREST_CROSS'] });
		await runs.load();
		runs.recordSnapshot(shot({ zone: 'FOREST_CROSS', at: T0, fame: 1000, silver: 50 }), false);
		expect(runs.currentRun).toBeNull();
		runs.recordSnapshot(shot({ zone: '@RANDOMDUNGEON_A', at: T0 + MIN, fame: 1000, silver: 50 }), false);
		expect(runs.currentRun?.openedFrom).toMatchObject({ zone: 'FOREST_CROSS', name: 'Map FOREST_CROSS' });
		runs.recordSnapshot(shot({ zone: '@RANDOMDUNGEON_A', at: T0 + 5 * MIN, fame: 4000, silver: 250 }), false);
		runs.recordSnapshot(shot({ zone: '@RANDOMDUNGEON_B', at: T0 + 6 * MIN, fame: 5000, silver: 250 }), false);
		expect(runs.currentRun).toMatchObject({
			floors: 2,
			floorZones: ['@RANDOMDUNGEON_A', '@RANDOMDUNGEON_B'],
			fame: 4000,
			silver: 200
		});
		runs.recordSnapshot(shot({ zone: '@RANDOMDUNGEON_B', at: T0 + 9 * MIN, fame: 7000, silver: 250 }), false);
		runs.recordSnapshot(shot({ zone: 'FOREST_CROSS', at: T0 + 10 * MIN, fame: 7000, silver: 250 }), false);
		expect(runs.currentRun).toBeNull();
		const [run] = runs.ended;
		expect(run).toMatchObject({ zone: '@RANDOMDUNGEON_B', floors: 2, fame: 6000, durationS: 9 * 60 });
		expect(run.base).toBeUndefined();
		expect(run.floorSegments.map((f) => [f.zone, f.fame, (f.endedAt - f.startedAt) / MIN])).toEqual([
			// What the snapshot that shows the new zone brings counts on the new floor.
			['@RANDOMDUNGEON_A', 3000, 5],
			['@RANDOMDUNGEON_B', 3000, 4]
		]);
		expect(sessionDungeonSummary(runs.ended)).toEqual([
			{ kind: 'random', tier: 6, zone: 'FOREST_CROSS', count: 1, durationS: 540, fame: 6000, silver: 200, lootBags: 0 }
		]);
	});

	it('starts a new run between instances of different kinds unless instances are merged', async () => {
		for (const [merge, floors, kept] of [
			[false, 1, 2],
			[true, 2, 0]
		] as const) {
			const { runs } = store();
			await runs.load();
			runs.recordSnapshot(shot({ zone: '@MISTS@A', at: T0 }), merge);
			runs.recordSnapshot(shot({ zone: '@MISTS@A', at: T0 + MIN }), merge);
			runs.recordSnapshot(shot({ zone: '@MISTSDUNGEON@B', at: T0 + 2 * MIN }), merge);
			runs.recordSnapshot(shot({ zone: '@MISTSDUNGEON@B', at: T0 + 3 * MIN }), merge);
			expect(runs.currentRun?.floors).toBe(floors);
			runs.closeCurrentRun();
			expect(runs.ended).toHaveLength(merge ? 1 : kept);
		}
	});

	it('keeps no run entered and left within the same snapshot time', async () => {
		const { runs } = store();
		await runs.load();
		runs.recordSnapshot(shot({ zone: '@HELLGATE@1', at: T0 }), true);
		runs.recordSnapshot(shot({ zone: 'OPEN_WORLD', at: T0 }), true);
		expect(runs.ended).toEqual([]);
	});

	it('counts a zone the catalogue does not know as an instance once the catalogue has loaded', async () => {
		const before = store({ maps: ['KNOWN_MAP'] });
		expect(before.runs.isDungeon('SOMEWHERE_NEW')).toBe(false);
		await before.runs.load();
		expect(before.runs.isDungeon('SOMEWHERE_NEW')).toBe(true);
		expect(before.runs.isDungeon('KNOWN_MAP')).toBe(false);
		// With no catalogue to read, the zone-id rules alone decide.
		const none = store();
		await none.runs.load();
		expect(none.runs.isDungeon('SOMEWHERE_NEW')).toBe(false);
	});

	it('ends the run when another capture run begins, even in the same zone', async () => {
		const { runs } = store();
		await runs.load();
		runs.recordSnapshot(shot({ zone: '@HELLGATE@1', at: T0 }), true);
		runs.recordSnapshot(shot({ zone: '@HELLGATE@1', at: T0 + MIN, fame: 100 }), true);
		runs.recordSnapshot(shot({ zone: '@HELLGATE@1', at: T0 + 2 * MIN, startedAt: T0 + 90_000, fame: 5 }), true);
		expect(runs.ended).toHaveLength(1);
		expect(runs.currentRun?.fame).toBe(0);
	});
});

describe('what a run counts', () => {
	it('counts new fights, bags, pickups and meter values once, however often a snapshot repeats', async () => {
		const { runs } = store();
		await runs.load();
		const before = [{ startedAt: T0 - MIN, damageDone: 999, dps: 999 }];
		runs.recordSnapshot(
			shot({
				zone: '@RANDOMDUNGEON_A',
				at: T0,
				damage: 500,
				fights: before,
				bags: [T0 - 5],
				lootLog: [pickup(1, T0 - 10, 'T4_OLD')]
			}),
			true
		);
		const later = shot({
			zone: '@RANDOMDUNGEON_A',
			at: T0 + MIN,
			damage: 800,
			fights: [...before, { startedAt: T0 + 10, damageDone: 300, dps: 60 }],
			bags: [T0 - 5, T0 + 20],
			lootLog: [pickup(1, T0 - 10, 'T4_OLD'), pickup(2, T0 + 30, 'T6_SWORD'), pickup(3, T0 + 31, 'T6_SWORD', 2)]
		});
		runs.recordSnapshot(later, true);
		runs.recordSnapshot(later, true);
		const run = runs.currentRun!;
		expect({ fights: run.fightsCount, damageDone: run.damageDone, bestDps: run.bestDps, bags: run.lootBags }).toEqual({
			fights: 1,
			damageDone: 300,
			bestDps: 60,
			bags: 1
		});
		expect(run.loot).toMatchObject([{ looter: 'Hero', itemKey: 'T6_SWORD', quantity: 3 }]);
		expect(run.meter).toMatchObject([{ name: 'Hero', damage: 300, spells: [{ id: 7, value: 300 }] }]);
		// A meter reset drops the value below its mark: what is there now counts whole.
		runs.recordSnapshot(shot({ zone: '@RANDOMDUNGEON_A', at: T0 + 2 * MIN, damage: 50 }), true);
		expect(runs.currentRun!.meter[0].damage).toBe(350);
	});

	it('counts from the zone entry what the first snapshot inside already holds', async () => {
		// Entered at T0; the first snapshot inside comes a minute later, after a fight, a bag and 300 silver.
		const first = (entry: Shot['entry']) =>
			shot({
				zone: '@RANDOMDUNGEON_A',
				at: T0 + MIN,
				enteredAt: T0,
				fame: 1500,
				silver: 350,
				entry,
				damage: 400,
				fights: [
					{ startedAt: T0 - MIN, damageDone: 999, dps: 999 },
					{ startedAt: T0 + 10, damageDone: 400, dps: 80 }
				],
				bags: [T0 - 5, T0 + 20]
			});
		const cases: { name: string; entry: Shot['entry']; meterKept: boolean; want: object }[] = [
			{
				name: 'figures at the entry',
				entry: { fameGained: 1000, silverGained: 50 },
				meterKept: false,
				want: {
					startedAt: T0,
					durationS: 60,
					silver: 300,
					fame: 500,
					fightsCount: 1,
					damageDone: 400,
					lootBags: 1,
					meter: 400
				}
			},
			{
				name: 'a meter kept across zones',
				entry: { fameGained: 1000, silverGained: 50 },
				meterKept: true,
				want: { startedAt: T0, silver: 300, fightsCount: 1, meter: 0 }
			},
			{
				name: 'no figures at the entry',
				entry: undefined,
				meterKept: false,
				want: { startedAt: T0 + MIN, durationS: 0, silver: 0, fightsCount: 0, lootBags: 0, meter: 0 }
			}
		];
		for (const c of cases) {
			const { runs } = store();
			await runs.load();
			runs.recordSnapshot(shot({ zone: 'FOREST_CROSS', at: T0 - 2 * MIN, fame: 1000, silver: 50 }), true, c.meterKept);
			runs.recordSnapshot(first(c.entry), true, c.meterKept);
			const run = runs.currentRun!;
			const got = { ...run, meter: run.meter[0]?.damage ?? 0 };
			expect(got, c.name).toMatchObject(c.want);
			// The next snapshot adds only what is new.
			runs.recordSnapshot(
				{ ...first(c.entry), session: { ...first(c.entry).session, lastAt: T0 + 2 * MIN, silverGained: 400 } },
				true,
				c.meterKept
			);
			expect(runs.currentRun!.silver - run.silver, c.name).toBe(50);
			expect(runs.currentRun!.fightsCount, c.name).toBe(run.fightsCount);
		}
	});

	it('ends a run at its exit: what the next snapshot holds from after it is not the run’s', async () => {
		const { runs } = store();
		await runs.load();
		const inside = { startedAt: T0 + 10, damageDone: 400, dps: 80 };
		runs.recordSnapshot(
			shot({
				zone: '@RANDOMDUNGEON_A',
				at: T0 + MIN,
				enteredAt: T0,
				fame: 1500,
				silver: 350,
				entry: { fameGained: 1000, silverGained: 50 },
				fights: [inside],
				bags: [T0 + 20]
			}),
			true
		);
		// Left at T0 + 90 s with 420 silver; the next snapshot comes after a fight, a bag, a pickup and 180 silver in the open world.
		runs.recordSnapshot(
			shot({
				zone: 'FOREST_CROSS',
				at: T0 + 2 * MIN,
				enteredAt: T0 + 90_000,
				fame: 2000,
				silver: 600,
				entry: { fameGained: 1700, silverGained: 420 },
				damage: 999,
				fights: [inside, { startedAt: T0 + 100_000, damageDone: 900, dps: 90 }],
				bags: [T0 + 20, T0 + 110_000],
				lootLog: [pickup(1, T0 + 80_000, 'T6_SWORD'), pickup(2, T0 + 100_000, 'T4_HIDE')]
			}),
			true
		);
		const [run] = runs.history;
		expect({
			silver: run.silver,
			fame: run.fame,
			fights: run.fightsCount,
			damageDone: run.damageDone,
			bags: run.lootBags,
			durationS: run.durationS,
			meter: run.meter.length
		}).toEqual({
			silver: 370,
			fame: 700,
			fights: 1,
			damageDone: 400,
			bags: 1,
			durationS: 90,
			meter: 0
		});
		expect(run.loot.map((r) => r.itemKey)).toEqual(['T6_SWORD']);
	});

	it('takes the pickups lost at a death in the dungeon out of the run loot', async () => {
		const { runs } = store();
		await runs.load();
		runs.recordSnapshot(shot({ zone: '@RANDOMDUNGEON_A', at: T0 }), true);
		const loot = [
			pickup(1, T0 + 10, 'T6_BAG'),
			pickup(2, T0 + 2 * MIN, 'T6_CAPE'),
			pickup(3, T0 + 2 * MIN, 'T6_CAPE', 1, 'Friend')
		];
		runs.recordSnapshot(shot({ zone: '@RANDOMDUNGEON_A', at: T0 + 3 * MIN, lootLog: loot }), true);
		expect(runs.currentRun!.loot).toHaveLength(3);
		const death = { at: T0 + 3 * MIN, outcome: 'full', equipment: [], carriedSince: T0 + MIN };
		runs.recordSnapshot(shot({ zone: '@RANDOMDUNGEON_A', at: T0 + 4 * MIN, lootLog: loot, myDeaths: [death] }), true);
		runs.recordSnapshot(shot({ zone: '@RANDOMDUNGEON_A', at: T0 + 5 * MIN, lootLog: loot, myDeaths: [death] }), true);
		expect(runs.currentRun!.loot.map((r) => [r.looter, r.itemKey, r.quantity])).toEqual([
			['Hero', 'T6_BAG', 1],
			['Friend', 'T6_CAPE', 1]
		]);
	});

	it('keeps the PvP fights of its own zones and counts the kills and deaths of the player', async () => {
		const { runs } = store();
		await runs.load();
		runs.recordSnapshot(shot({ zone: '@HELLGATE@1', at: T0 }), true);
		const fight = (id: number, zone: string, kills: number) => ({
			id,
			zone,
			startedAt: T0 + id,
			damageDone: 100,
			damageTaken: 40,
			allies: [{ name: 'Hero', me: true, kills, deaths: 1, damageDone: 100 }],
			enemies: [{ name: 'Rival', damageDone: 40 }]
		});
		runs.recordSnapshot(
			shot({ zone: '@HELLGATE@1', at: T0 + MIN, pvpFights: [fight(1, '@HELLGATE@1', 2), fight(2, 'ELSEWHERE', 5)] }),
			true
		);
		runs.recordSnapshot(shot({ zone: '@HELLGATE@1', at: T0 + 2 * MIN, pvpFights: [fight(1, '@HELLGATE@1', 3)] }), true);
		const run = runs.currentRun!;
		expect({ kills: run.kills, deaths: run.deaths, pvp: run.pvp }).toEqual({
			kills: 3,
			deaths: 1,
			pvp: { fights: 1, damageDone: 100, damageTaken: 40 }
		});
		expect(run.pvpMeter.map((r) => r.name)).toEqual(['Hero', 'Rival']);
	});

	it('stops adding loot rows at the cap but still adds to the rows it has', async () => {
		const { runs } = store();
		await runs.load();
		runs.recordSnapshot(shot({ zone: '@RANDOMDUNGEON_A', at: T0 }), true);
		const many = Array.from({ length: RUN_LOOT_ROWS + 5 }, (_, i) => pickup(i + 1, T0 + 1, `T4_ITEM_${i}`));
		runs.recordSnapshot(
			shot({ zone: '@RANDOMDUNGEON_A', at: T0 + MIN, lootLog: [...many, pickup(400, T0 + 2, 'T4_ITEM_0', 4)] }),
			true
		);
		expect(runs.currentRun!.loot).toHaveLength(RUN_LOOT_ROWS);
		expect(runs.currentRun!.loot[0].quantity).toBe(5);
	});

	it('starts a floor by hand in the same zone', async () => {
		const { runs } = store();
		await runs.load();
		runs.recordSnapshot(shot({ zone: '@RANDOMDUNGEON_A', at: T0 }), true);
		runs.recordSnapshot(shot({ zone: '@RANDOMDUNGEON_A', at: T0 + MIN, fame: 10 }), true);
		runs.newFloor(T0 + MIN);
		runs.recordSnapshot(shot({ zone: '@RANDOMDUNGEON_A', at: T0 + 3 * MIN, fame: 30 }), true);
		runs.closeCurrentRun();
		expect(runs.ended[0].floorSegments.map((f) => ({ fame: f.fame, manual: f.manual ?? false }))).toEqual([
			{ fame: 10, manual: false },
			{ fame: 20, manual: true }
		]);
	});
});

function finished(id: string, startedAt: number, minutes: number, floors: number): DungeonRun {
	return {
		...(readStoredRun({
			id,
			zone: '@RANDOMDUNGEON_A',
			startedAt,
			endedAt: startedAt + minutes * MIN,
			floors,
			fame: 100,
			silver: 10,
			lootBags: 1
		}) as DungeonRun),
		floorZones: Array.from({ length: floors }, () => '@RANDOMDUNGEON_A'),
		floorSegments: Array.from({ length: floors }, (_, i) => ({
			zone: '@RANDOMDUNGEON_A',
			startedAt: startedAt + i,
			endedAt: startedAt + i + 1,
			fame: 0,
			silver: 0,
			might: 0,
			favor: 0,
			infamy: 0,
			standing: 0,
			smugglersStanding: 0,
			kills: 0,
			deaths: 0,
			lootBags: 0
		})),
		loot: [
			{
				looter: 'Hero',
				looterGuild: null,
				looterAlliance: null,
				itemKey: 'T6_BAG',
				itemId: 'T6_BAG',
				name: 'T6_BAG',
				silver: false,
				quantity: 1,
				sources: [{ kind: 'mob' }]
			}
		]
	};
}

describe('merging and storing', () => {
	it('merges runs of 10 and 15 minutes 5 minutes apart into one of 30 minutes under the earlier id', async () => {
		const { runs } = store();
		await runs.load();
		runs.keepEnded([finished('a', T0, 10, 2), finished('b', T0 + 15 * MIN, 15, 3)]);
		expect(runs.mergeWithPrevious('b', 0)).toBe(true);
		expect(runs.ended).toHaveLength(1);
		expect(runs.ended[0]).toMatchObject({ id: 'a', durationS: 30 * 60, floors: 5, fame: 200, lootBags: 2 });
		expect(runs.ended[0].loot[0].quantity).toBe(2);
		expect(runs.mergeWithPrevious('a', 0)).toBe(false);
	});

	it('does not merge with a run started before the given time', async () => {
		const { runs } = store();
		await runs.load();
		runs.keepEnded([finished('a', T0, 10, 1), finished('b', T0 + 15 * MIN, 15, 1)]);
		expect(runs.mergeWithPrevious('b', T0 + 1)).toBe(false);
	});

	it('stores runs compactly and reads them back; the tab copy survives a reload', async () => {
		const first = store();
		await first.runs.load();
		const run = {
			...finished('a', T0, 10, 2),
			meter: [
				{
					name: 'Hero',
					guild: 'G',
					weapon: 'T6_SWORD',
					damage: 5,
					healing: 0,
					healingReceived: 0,
					spells: [1, 2, 3, 4].map((id) => ({ id, name: `s${id}`, value: 5 - id }))
				}
			]
		};
		const stored = storedRun(run);
		expect(stored).not.toHaveProperty('zoneName');
		expect(stored).not.toHaveProperty('durationS');
		expect((stored.loot as { rows: Record<string, unknown>[] }).rows[0]).not.toHaveProperty('name');
		const back = readStoredRun(JSON.parse(JSON.stringify(stored)))!;
		expect(back.meter[0].spells).toHaveLength(3);
		expect({ ...back, meter: [] }).toEqual({ ...run, meter: [] });
		first.runs.keepEnded([run]);
		await first.runs.flush();
		const second = store();
		second.saved.value = first.saved.value;
		await second.runs.load();
		expect(second.runs.ended.map((r) => r.id)).toEqual(['a']);
	});

	it('names the entrance of a run read back from the tab from the zone catalogue', async () => {
		const first = store({ maps: ['FOREST_CROSS'] });
		await first.runs.load();
		first.runs.recordSnapshot(shot({ zone: 'FOREST_CROSS', at: T0 }), false);
		first.runs.recordSnapshot(shot({ zone: '@RANDOMDUNGEON_A', at: T0 + MIN }), false);
		first.runs.recordSnapshot(shot({ zone: 'FOREST_CROSS', at: T0 + 5 * MIN }), false);
		await first.runs.flush();
		const second = store({ maps: ['FOREST_CROSS'] });
		second.saved.value = first.saved.value;
		await second.runs.load();
		const [run] = second.runs.ended;
		// The stored run keeps the zone id alone.
		expect(run.openedFrom).toEqual({ zone: 'FOREST_CROSS' });
		expect(second.runs.entranceOf(run.openedFrom)).toEqual({
			zone: 'FOREST_CROSS',
			name: 'Map FOREST_CROSS',
			tier: 5,
			zoneType: 'OPENPVP_RED',
			level: null
		});
		// Without the catalogue it stays as kept.
		expect(store().runs.entranceOf(run.openedFrom)).toEqual({ zone: 'FOREST_CROSS' });
	});

	it('ignores a stored run without numeric times or a text zone', () => {
		expect(readStoredRun({ zone: '@X', startedAt: 1 })).toBeNull();
		expect(readStoredRun({ zone: 5, startedAt: 1, endedAt: 2 })).toBeNull();
		expect(readStoredRun({ zone: '@X', startedAt: '1', endedAt: 2 })).toBeNull();
	});

	it('drops the runs held by a sent session, and forgets those of a deleted one', async () => {
		const { runs } = store();
		await runs.load();
		runs.keepEnded([
			finished('a', T0, 10, 1),
			finished('b', T0 + 30 * MIN, 10, 1),
			finished('c', T0 + 90 * MIN, 10, 1)
		]);
		expect(runs.attachToSession('s1', (at) => at >= T0 && at <= T0 + 40 * MIN).map((r) => r.id)).toEqual(['b', 'a']);
		runs.forgetSession('s2');
		expect(runs.ended).toHaveLength(3);
		runs.dropSent();
		expect(runs.ended.map((r) => r.id)).toEqual(['c']);
	});

	it('lists the account runs the tab does not hold, newest first', async () => {
		const { runs } = store({
			account: [storedRun(finished('a', T0, 10, 1)), storedRun(finished('z', T0 + 60 * MIN, 5, 1)), { zone: 'broken' }]
		});
		runs.keepEnded([finished('a', T0, 10, 1)]);
		await runs.load();
		expect(runs.history.map((r) => r.id)).toEqual(['z', 'a']);
	});
});
