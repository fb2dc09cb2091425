import { describe, expect, it } from 'vitest';
import { lootGroups } from './loot-groups';
import {
	itemCount,
	keepSamePickups,
	keptPickups,
	lootCsvRows,
	PAGE_SOURCES,
	shownPickups,
	visibleGroups
} from './loot-view';
import type { Pickup, Snapshot } from './snapshot';
import { buildViewer } from './viewer';

const at = 1_800_000_000_000;
const pickup = (
	seq: number,
	looter: string,
	itemId: string | null,
	from: string,
	extra: Partial<Pickup> = {}
): Pickup =>
	({
		seq,
		at: at + seq * 1000,
		looter,
		itemId,
		name: itemId ?? 'Silver',
		quantity: 1,
		from,
		zone: '0004',
		...extra
	}) as Pickup;

const snapshot: Snapshot = {
	session: { player: 'Aria', startedAt: at },
	party: ['Bram'],
	lootLog: [
		pickup(1, 'Aria', 'T4_BAG', 'T4_MOB_FOREST_WOLF'),
		pickup(2, 'Aria', 'T5_HIDE', 'T4_MOB_CRITTER_RABBIT'),
		pickup(3, 'Bram', 'T6_ORE', 'T5_TREASURE_CHEST'),
		pickup(4, 'Bram', 'T6_SWORD', 'Cid'),
		pickup(5, 'Bram', null, 'T4_MOB_FOREST_WOLF', { silver: true, quantity: 400 }),
		pickup(6, 'Aria', 'T4_CAPE', 'T6_MOB_UNDEAD', { zone: '@RANDOMDUNGEON@1' }),
		pickup(7, 'Eve', 'T8_BAG', 'T4_MOB_FOREST_WOLF')
	],
	// Aria died with everything on her after her first two pickups: they are lost.
	myDeaths: [{ at: at + 2500, outcome: 'full', equipment: [], carriedSince: null }]
} as never;

describe('the pickups a live page lists', () => {
	const viewer = buildViewer(snapshot, '');
	const seqs = (rows: Pickup[]) => rows.map((r) => r.seq);

	it('leaves out the pickups the player lost at a death, and only his', () => {
		expect(seqs(keptPickups(snapshot))).toEqual([3, 4, 5, 6, 7]);
	});

	it.each([
		['the loot page: every kind, the party', null, [3, 4, 5, 6]],
		['PvE: mobs and chests', PAGE_SOURCES.pve, [3, 5]],
		['PvP: what players dropped', PAGE_SOURCES.pvp, [4]],
		['dungeons: what came from an instance', PAGE_SOURCES.dungeons, [6]]
	] as const)('%s', (_name, sources, expected) => {
		expect(seqs(shownPickups(snapshot, viewer, 'party', sources))).toEqual(expected);
	});

	it('hides the looters who took only silver when asked, and counts item units without silver', () => {
		const groups = lootGroups(shownPickups(snapshot, viewer, 'party'), () => 100);
		expect(groups.map((g) => g.looter)).toEqual(['Aria', 'Bram']);
		const coinsOnly = lootGroups(
			[
				pickup(9, 'Dee', null, 'T4_MOB_FOREST_WOLF', { silver: true, quantity: 50 }),
				...shownPickups(snapshot, viewer, 'party')
			],
			() => null
		);
		expect(visibleGroups(coinsOnly, true).map((g) => g.looter)).toEqual(['Aria', 'Bram']);
		expect(visibleGroups(coinsOnly, false).map((g) => g.looter)).toEqual(['Dee', 'Aria', 'Bram']);
		expect(itemCount(groups)).toBe(3);
	});

	it('writes the loot table as CSV rows: items joined, values rounded, the last pickup as an ISO time', () => {
		const groups = lootGroups(
			[
				pickup(1, 'Bram', 'T6_ORE', 'X_CHEST', { quantity: 3 }),
				pickup(2, 'Bram', null, 'X_CHEST', { silver: true, quantity: 400 })
			],
			() => 10.4
		);
		expect(lootCsvRows(groups, (i) => i.itemId ?? '?')).toEqual([
			['Bram', '', 'T6_ORE ×3', 400, 31, 431, new Date(at + 2000).toISOString()]
		]);
	});
});

describe('a loot log that comes again unchanged', () => {
	const log = () => [
		pickup(1, 'Aria', 'T4_BAG', 'T4_MOB_FOREST_WOLF'),
		pickup(2, 'Bram', 'T6_ORE', 'T5_TREASURE_CHEST')
	];
	it('keeps the list made before when every row holds the same values, and takes the new one otherwise', () => {
		const previous = log();
		expect(keepSamePickups(previous, log())).toBe(previous);
		expect(keepSamePickups(null, previous)).toBe(previous);
		const cases: [string, Pickup[]][] = [
			['a quantity changed', [previous[0], { ...previous[1], quantity: 2 }]],
			['a row more', [...log(), pickup(3, 'Aria', 'T4_CAPE', 'T6_MOB_UNDEAD')]],
			['a row less', log().slice(1)],
			['another order', log().reverse()],
			['a key more', [previous[0], { ...previous[1], silver: false }]]
		];
		for (const [what, next] of cases) expect(keepSamePickups(previous, next), what).toBe(next);
	});
});

describe('the pickups of a snapshot that keeps the lists of the one before', () => {
	const viewer = buildViewer(snapshot, '');
	it('gives the list made before for the same lists, and a new exact one when the log or the deaths change', () => {
		const first = shownPickups(snapshot, viewer, 'party', PAGE_SOURCES.pve);
		// A new snapshot object that kept the loot log and the deaths: the same list, without a pass.
		expect(shownPickups({ ...snapshot, decoder: { messages: 2 } }, viewer, 'party', PAGE_SOURCES.pve)).toBe(first);
		const log = snapshot.lootLog!.map((row) => (row.seq === 3 ? { ...row, quantity: 5 } : row));
		const changed = shownPickups({ ...snapshot, lootLog: log }, viewer, 'party', PAGE_SOURCES.pve);
		expect(changed.map((row) => [row.seq, row.quantity])).toEqual([
			[3, 5],
			[5, 400]
		]);
		// Without the death, the player's first pickups count again.
		const alive = shownPickups({ ...snapshot, myDeaths: [] }, viewer, 'party', null);
		expect(alive.map((row) => row.seq)).toEqual([1, 2, 3, 4, 5, 6]);
		// Another target or viewer is another list.
		expect(shownPickups(snapshot, viewer, 'me', PAGE_SOURCES.pve)).toEqual([]);
		expect(shownPickups(snapshot, buildViewer(null, 'Bram'), 'me', PAGE_SOURCES.pve).map((row) => row.seq)).toEqual([
			3, 5
		]);
	});
});
