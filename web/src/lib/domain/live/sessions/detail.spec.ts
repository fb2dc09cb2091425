import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import type { MeterRow, PveFight, Snapshot } from '../snapshot';
import {
	applySnapshotDetail,
	emptyDetail,
	FIGHT_LOG_ROWS,
	freshMarks,
	mergePickups,
	type DetailFilter,
	type DetailMarks,
	type DetailMeterRow,
	type DetailPickup,
	type MeterMark,
	type SegmentDetail
} from './detail';
import { count } from './summary';

// The detail worked out the plain way: every player's maps rebuilt, every kept row copied, on every snapshot.
// The detail update shares what did not change; both must give the same detail and marks.
const text = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);
function valuesOf(list: unknown): Record<string, number> {
	const out: Record<string, number> = {};
	for (const v of Array.isArray(list) ? list : []) if (text(v?.name)) out[v.name] = (out[v.name] ?? 0) + count(v.value);
	return out;
}
const over = (value: number, base: number | undefined) =>
	base === undefined ? value : value >= base ? value - base : value;
function mapOver(values: Record<string, number>, base: Record<string, number> | undefined) {
	return Object.fromEntries(
		Object.entries(values).flatMap(([k, v]) => (over(v, base?.[k]) > 0 ? [[k, over(v, base?.[k])]] : []))
	);
}
const addInto = (into: Record<string, number>, more: Record<string, number>) =>
	Object.entries(more).forEach(([k, v]) => (into[k] = (into[k] ?? 0) + v));

function fromScratch(
	input: { detail: SegmentDetail; marks: DetailMarks | null; segmentStart: number },
	snapshot: Snapshot,
	filter: DetailFilter
) {
	const session = snapshot.session as Record<string, unknown>;
	const epoch = `${session.startedAt ?? ''}:${(session.scopeResetAt as Record<string, unknown> | undefined)?.meter ?? ''}`;
	const values = new Map<
		string,
		MeterMark & { guild: string | null; alliance: string | null; weapon: string | null }
	>();
	for (const row of snapshot.openWorldMeter as MeterRow[]) {
		const source = row.source!;
		if (source.kind !== 'player') continue;
		const name = source.name as string;
		const into = values.get(name) ?? {
			damage: 0,
			healing: 0,
			combatS: 0,
			spells: {},
			consumables: {},
			guild: text(source.guild),
			alliance: text(source.alliance),
			weapon: text(row.weapon)
		};
		into.damage += count(row.damage);
		into.healing += count(row.healing);
		into.combatS += count(row.dps) > 0 ? count(row.damage) / count(row.dps) : 0;
		addInto(into.spells, valuesOf(row.spells));
		addInto(into.consumables, valuesOf(row.consumables));
		values.set(name, into);
	}
	const baseline: Record<string, MeterMark> =
		input.marks === null ? Object.fromEntries(values) : input.marks.epoch === epoch ? input.marks.meter : {};
	const meter = new Map(input.detail.meter.map((row) => [row.name, structuredClone(row)]));
	for (const [name, now] of values) {
		if (!filter.meter({ name, guild: now.guild, alliance: now.alliance })) continue;
		const base = baseline[name];
		const damage = over(now.damage, base?.damage);
		const healing = over(now.healing, base?.healing);
		const consumables = mapOver(now.consumables, base?.consumables);
		if (damage <= 0 && healing <= 0 && Object.keys(consumables).length === 0) continue;
		const into = meter.get(name) ?? {
			name,
			guild: now.guild,
			alliance: now.alliance,
			weapon: now.weapon,
			damage: 0,
			healing: 0,
			combatS: 0,
			spells: {},
			consumables: {}
		};
		into.damage += damage;
		into.healing += healing;
		into.combatS += over(now.combatS, base?.combatS);
		into.weapon = now.weapon ?? into.weapon;
		addInto(into.spells, mapOver(now.spells, base?.spells));
		addInto(into.consumables, consumables);
		meter.set(name, into);
	}
	const fights = new Map(input.detail.fightLog.map((f) => [f.startedAt, f]));
	for (const f of [snapshot.currentFight, ...(snapshot.fights as PveFight[])]) {
		if (!f || typeof f.startedAt !== 'number') continue;
		const row = {
			startedAt: f.startedAt,
			endedAt: f.startedAt + count(f.durationS) * 1000,
			durationS: count(f.durationS),
			damageDone: 0,
			damageTaken: 0,
			dps: count(f.dps),
			mainTarget: { name: f.mainTarget?.name ?? '' },
			kills: count(f.kills),
			died: false,
			fame: count(f.fame),
			fameCredits: 0
		};
		if (row.endedAt >= input.segmentStart) fights.set(row.startedAt, row);
	}
	const marks: Record<string, MeterMark> = { ...(input.marks?.epoch === epoch ? input.marks.meter : {}) };
	for (const [name, now] of values)
		marks[name] = {
			damage: now.damage,
			healing: now.healing,
			combatS: now.combatS,
			spells: now.spells,
			consumables: now.consumables
		};
	// A mark stays while its player is in the snapshot or in the segment's rows.
	for (const name of Object.keys(marks)) if (!values.has(name) && !meter.has(name)) delete marks[name];
	return {
		meter: [...meter.values()].sort((a, b) => b.damage - a.damage),
		fightLog: [...fights.values()].sort((a, b) => b.startedAt - a.startedAt).slice(0, FIGHT_LOG_ROWS),
		marks
	};
}

const filter = (followed: readonly string[]): DetailFilter => ({
	meter: (row) => followed.includes(row.name),
	loot: () => true,
	instanced: () => false
});

interface Play {
	run: number;
	reset?: number;
	players: {
		name: string;
		damage: number;
		healing?: number;
		dps?: number;
		spells?: [string, number][];
		food?: [string, number][];
		twice?: boolean;
	}[];
	fightAt?: number;
}

function snapshotOf(play: Play): Snapshot {
	const row = (p: Play['players'][number]): MeterRow =>
		({
			source: { id: 1, name: p.name, kind: 'player', guild: 'G', alliance: null },
			weapon: `W_${p.name}`,
			damage: p.damage,
			healing: p.healing ?? 0,
			dps: p.dps ?? 0,
			spells: (p.spells ?? []).map(([name, value]) => ({ id: 1, name, value })),
			consumables: (p.food ?? []).map(([name, value]) => ({ id: 2, name, value }))
		}) as unknown as MeterRow;
	return {
		session: {
			startedAt: play.run,
			lastAt: play.run + 1000,
			scopeResetAt: play.reset === undefined ? {} : { meter: play.reset }
		},
		openWorldMeter: [
			...play.players.flatMap((p) => (p.twice ? [row(p), row(p)] : [row(p)])),
			{ source: { name: 'Wolf', kind: 'mob' }, damage: 5 }
		],
		fights:
			play.fightAt === undefined
				? []
				: [{ startedAt: play.fightAt, durationS: 3, mainTarget: { name: 'T4_MOB_WOLF' }, kills: 1, fame: 5 }]
	} as unknown as Snapshot;
}

/** Runs the series through both and checks every step: the same detail meter, fight log and marks. */
function expectSameSeries(plays: readonly Play[], followed: readonly string[], startMidRun: boolean) {
	let state: { detail: SegmentDetail; marks: DetailMarks | null; segmentStart: number } = {
		detail: emptyDetail(),
		marks: startMidRun ? null : freshMarks(),
		segmentStart: 0
	};
	let reference = {
		meter: [] as DetailMeterRow[],
		fightLog: [] as SegmentDetail['fightLog'],
		marks: {} as Record<string, MeterMark>
	};
	for (const play of plays) {
		const snapshot = snapshotOf(play);
		reference = fromScratch(
			{
				detail: { ...emptyDetail(), meter: reference.meter, fightLog: reference.fightLog },
				marks: state.marks && { ...state.marks, meter: reference.marks },
				segmentStart: state.segmentStart
			},
			snapshot,
			filter(followed)
		);
		const next = applySnapshotDetail(state, snapshot, filter(followed));
		expect(next.detail.meter).toEqual(reference.meter);
		expect(next.detail.fightLog).toEqual(reference.fightLog);
		expect(next.marks.meter).toEqual(reference.marks);
		state = { ...state, ...next };
	}
	return state;
}

const a = (damage: number, more: Partial<Play['players'][number]> = {}) => ({
	name: 'A',
	damage,
	spells: [
		['Slash', damage / 2],
		['Cut', damage / 4]
	] as [string, number][],
	food: [['Soup', 1]] as [string, number][],
	...more
});

describe('segment detail over a series of snapshots', () => {
	const cases: {
		name: string;
		plays: Play[];
		followed?: string[];
		midRun?: boolean;
		meter: { name: string; damage: number }[];
	}[] = [
		{
			name: 'steady growth counts each gain once',
			plays: [
				{ run: 1, players: [a(100)] },
				{ run: 1, players: [a(150)] },
				{ run: 1, players: [a(150)] },
				{ run: 1, players: [a(400)] }
			],
			meter: [{ name: 'A', damage: 400 }]
		},
		{
			name: 'a meter restart counts the new values whole',
			plays: [
				{ run: 1, players: [a(100)] },
				{ run: 1, players: [a(300)] },
				{ run: 1, reset: 7, players: [a(50)] },
				{ run: 1, reset: 7, players: [a(80)] }
			],
			meter: [{ name: 'A', damage: 380 }]
		},
		{
			name: 'a value below its mark in the same run counts whole',
			plays: [
				{ run: 1, players: [a(100)] },
				{ run: 1, players: [a(40)] }
			],
			meter: [{ name: 'A', damage: 140 }]
		},
		{
			name: 'a new capture run starts from zero',
			plays: [
				{ run: 1, players: [a(100)] },
				{ run: 2, players: [a(30)] },
				{ run: 2, players: [a(30)] }
			],
			meter: [{ name: 'A', damage: 130 }]
		},
		{
			name: 'a segment begun mid-run counts only what came after',
			midRun: true,
			plays: [
				{ run: 1, players: [a(500)] },
				{ run: 1, players: [a(500)] },
				{ run: 1, players: [a(650)] }
			],
			meter: [{ name: 'A', damage: 150 }]
		},
		{
			name: 'a player seen late counts from zero, merged rows add up, an unfollowed player adds nothing',
			followed: ['A', 'B'],
			plays: [
				{ run: 1, players: [a(100), { name: 'C', damage: 900 }] },
				{ run: 1, players: [a(100), { name: 'B', damage: 10, twice: true }] },
				{ run: 1, players: [a(120), { name: 'B', damage: 25, twice: true }] }
			],
			meter: [
				{ name: 'A', damage: 120 },
				{ name: 'B', damage: 50 }
			]
		},
		{
			name: 'food alone adds a row',
			plays: [
				{ run: 1, players: [{ name: 'A', damage: 0, food: [['Soup', 1]] }] },
				{ run: 1, players: [{ name: 'A', damage: 0, food: [['Soup', 3]] }] }
			],
			meter: [{ name: 'A', damage: 0 }]
		}
	];
	it.each(cases)('$name', ({ plays, followed = ['A'], midRun = false, meter }) => {
		const state = expectSameSeries(plays, followed, midRun);
		expect(state.detail.meter.map((row) => ({ name: row.name, damage: row.damage }))).toEqual(meter);
	});

	it('shares the rows, maps and marks of players whose figures did not change', () => {
		const first = applySnapshotDetail(
			{ detail: emptyDetail(), marks: freshMarks(), segmentStart: 0 },
			snapshotOf({ run: 1, players: [a(100), { name: 'B', damage: 5 }], fightAt: 10 }),
			filter(['A', 'B'])
		);
		const again = applySnapshotDetail(
			{ detail: first.detail, marks: first.marks, segmentStart: 0 },
			snapshotOf({ run: 1, players: [a(100), { name: 'B', damage: 9 }], fightAt: 10 }),
			filter(['A', 'B'])
		);
		expect(again.marks.meter.A).toBe(first.marks.meter.A);
		expect(again.detail.meter.find((r) => r.name === 'A')).toBe(first.detail.meter.find((r) => r.name === 'A'));
		expect(again.detail.meter.find((r) => r.name === 'B')?.damage).toBe(9);
		expect(again.detail.fightLog).toBe(first.detail.fightLog);
		const still = applySnapshotDetail(
			{ detail: again.detail, marks: again.marks, segmentStart: 0 },
			snapshotOf({ run: 1, players: [a(100), { name: 'B', damage: 9 }], fightAt: 10 }),
			filter(['A', 'B'])
		);
		expect(still.detail.meter).toBe(again.detail.meter);
	});

	it('gives the same detail and marks as the plain computation for any series', () => {
		const names = ['A', 'B', 'C'];
		const player = fc.record({
			name: fc.constantFrom(...names),
			damage: fc.constantFrom(0, 10, 30),
			healing: fc.constantFrom(0, 4),
			dps: fc.constantFrom(0, 2, 5),
			spells: fc.array(fc.tuple(fc.constantFrom('Slash', 'Cut', 'Bash'), fc.constantFrom(0, 5, 8)), { maxLength: 3 }),
			food: fc.array(fc.tuple(fc.constantFrom('Soup', 'Pie'), fc.integer({ min: 0, max: 3 })), { maxLength: 2 }),
			twice: fc.boolean()
		});
		const play = fc.record({
			run: fc.constantFrom(1, 2),
			reset: fc.option(fc.constantFrom(10, 20), { nil: undefined }),
			players: fc.uniqueArray(player, { selector: (p) => p.name, maxLength: 3 }),
			fightAt: fc.option(fc.integer({ min: 0, max: 5 }), { nil: undefined })
		});
		// Repeating a snapshot now and then gives the unchanged path its turn.
		const series = fc
			.array(fc.tuple(play, fc.boolean()), { minLength: 1, maxLength: 8 })
			.map((steps) => steps.flatMap(([p, repeat]) => (repeat ? [p, p] : [p])));
		fc.assert(
			fc.property(series, fc.subarray(names), fc.boolean(), (plays, followed, midRun) => {
				expectSameSeries(plays as Play[], followed, midRun);
			}),
			{ numRuns: 300 }
		);
	});
});

describe('the marks of a long session', () => {
	it('keep the players the page shows, however many passed by', () => {
		// A busy zone: the followed player A and, every snapshot, a few passers-by never seen again.
		let state = { detail: emptyDetail(), marks: freshMarks() as DetailMarks | null, segmentStart: 0 };
		for (let step = 1; step <= 2000; step++) {
			const passers = [0, 1, 2].map((k) => ({
				name: `P${step}-${k}`,
				damage: 100 + k,
				spells: [['Bolt', 50]] as [string, number][]
			}));
			const next = applySnapshotDetail(
				state,
				snapshotOf({ run: 1, players: [a(10 * step), ...passers] }),
				filter(['A'])
			);
			state = { ...state, ...next };
		}
		expect(Object.keys(state.marks!.meter).sort()).toEqual(['A', 'P2000-0', 'P2000-1', 'P2000-2']);
		expect(state.detail.meter.map((row) => [row.name, row.damage])).toEqual([['A', 20000]]);
		expect(JSON.stringify(state.marks).length).toBeLessThan(1000);
	});

	it('keep a followed player that left the snapshot, so a return does not count again', () => {
		const follow = filter(['A', 'B']);
		let state = { detail: emptyDetail(), marks: freshMarks() as DetailMarks | null, segmentStart: 0 };
		for (const players of [[a(10), { name: 'B', damage: 50 }], [a(20)], [a(30), { name: 'B', damage: 70 }]]) {
			state = { ...state, ...applySnapshotDetail(state, snapshotOf({ run: 1, players }), follow) };
		}
		expect(state.detail.meter.map((row) => [row.name, row.damage])).toEqual([
			['B', 70],
			['A', 30]
		]);
	});
});

describe('merged pickups', () => {
	it('adds quantities on the same looter, item and source, keeps untouched rows as they are, and drops rows at 0', () => {
		const row = (looter: string, itemId: string, quantity: number, at: number) => ({
			looter,
			looterGuild: null,
			looterAlliance: null,
			itemId,
			name: itemId,
			quantity,
			silver: false,
			at,
			source: 'mob'
		});
		const kept = [row('A', 'T4_BAG', 1, 5), row('B', 'T4_ORE', 2, 3)];
		const merged = mergePickups(kept, [row('A', 'T4_BAG', 2, 9), row('B', 'T4_ORE', -2, 1), row('C', 'T4_BAG', 1, 7)]);
		expect(merged).toEqual([row('A', 'T4_BAG', 3, 9), row('C', 'T4_BAG', 1, 7)]);
		expect(kept[0].quantity).toBe(1);
		expect(mergePickups(kept, [row('C', 'T4_BAG', 1, 7)])[2]).toBe(kept[1]);
	});
});

describe('the player own deaths', () => {
	const pickup = (seq: number, at: number, itemId: string, quantity = 1, looter = 'Aria') => ({
		seq,
		at,
		looter,
		itemId,
		quantity,
		source: 'mob',
		zone: 'FOREST'
	});
	const bag = pickup(1, 100, 'T6_BAG');
	const ore = pickup(2, 110, 'T4_ORE', 5);
	const friend = pickup(3, 120, 'T5_CAPE', 1, 'Bo');
	type Step = { log: ReturnType<typeof pickup>[]; deaths?: Record<string, unknown>[] };
	const cases: {
		name: string;
		midRun?: boolean;
		steps: Step[];
		left: [string, string, number][];
		earlier?: boolean;
		lostAt?: number;
	}[] = [
		{
			name: 'a full loss takes back the pickups the death names, not a friend pickup',
			steps: [
				{ log: [bag, ore, friend] },
				{ log: [bag, ore, friend], deaths: [{ at: 130, outcome: 'full', lostLoot: [bag, ore] }] }
			],
			left: [['Bo', 'T5_CAPE', 1]]
		},
		{
			name: 'without a list, the pickups after the goods were carried from and up to the death',
			steps: [
				{
					log: [bag, ore, pickup(4, 140, 'T6_BAG')],
					deaths: [{ at: 130, outcome: 'inventory', carriedSince: 105 }]
				}
			],
			left: [['Aria', 'T6_BAG', 2]]
		},
		{
			name: 'part of a merged row goes, the rest stays',
			steps: [
				{
					log: [ore, pickup(5, 115, 'T4_ORE', 3)],
					deaths: [{ at: 130, outcome: 'full', lostLoot: [pickup(5, 115, 'T4_ORE', 3)] }]
				}
			],
			left: [['Aria', 'T4_ORE', 5]]
		},
		{
			name: 'a death that lost nothing takes nothing',
			steps: [{ log: [bag], deaths: [{ at: 130, outcome: 'none', lostLoot: [bag] }] }],
			left: [['Aria', 'T6_BAG', 1]],
			lostAt: undefined
		},
		{
			name: 'a death is handled once: what was picked up again afterwards stays',
			steps: [
				{ log: [bag], deaths: [{ at: 130, outcome: 'full', lostLoot: [bag] }] },
				{ log: [bag, pickup(6, 150, 'T6_BAG')], deaths: [{ at: 130, outcome: 'full', lostLoot: [bag] }] }
			],
			left: [['Aria', 'T6_BAG', 1]]
		},
		{
			name: 'a pickup made before the segment is handed back for the segment that holds it',
			midRun: true,
			steps: [{ log: [bag, ore], deaths: [{ at: 130, outcome: 'full', lostLoot: [bag, ore] }] }],
			left: [],
			earlier: true
		}
	];
	it.each(cases)('$name', ({ midRun = false, steps, left, earlier = false, ...expected }) => {
		// Begun mid-run, the segment starts between the bag and the ore.
		let state = {
			detail: emptyDetail(),
			marks: midRun ? null : (freshMarks() as DetailMarks | null),
			segmentStart: midRun ? 105 : 0
		};
		let lostEarlier: DetailPickup[] = [];
		for (const step of steps) {
			const snapshot = {
				session: { startedAt: 1, lastAt: 200, player: 'aria' },
				lootLog: step.log,
				myDeaths: step.deaths ?? []
			} as unknown as Snapshot;
			const next = applySnapshotDetail(state, snapshot, filter([]));
			state = { ...state, detail: next.detail, marks: next.marks };
			lostEarlier = next.lostEarlier;
		}
		expect(state.detail.loot.map((p) => [p.looter, p.itemId, p.quantity])).toEqual(left);
		expect(lostEarlier.map((p) => [p.itemId, p.quantity])).toEqual(earlier ? [['T6_BAG', -1]] : []);
		expect(state.marks?.loot.lostAt).toBe('lostAt' in expected ? expected.lostAt : 130);
	});
});
