import { describe, expect, it } from 'vitest';
import {
	LOOT_LOG_KEPT,
	PVP_FIGHTS_KEPT,
	keepLists,
	keepLootLog,
	lastCalls,
	shareUnchanged,
	type Pickup,
	type Snapshot
} from './snapshot';

const rows = (from: number, to: number): Pickup[] => {
	const out: Pickup[] = [];
	for (let seq = to; seq >= from; seq -= 1)
		out.push({ seq, at: seq * 1000, looter: 'Me', itemId: 'T4_BAG', quantity: 1 });
	return out;
};
const snap = (lootLog: Pickup[], startedAt = 1, lootReset: number | null = null): Snapshot => ({
	session: { startedAt, scopeResetAt: { meter: null, fights: null, loot: lootReset, harvest: null } },
	lootLog
});
const seqs = (snapshot: Snapshot | null) => (snapshot?.lootLog ?? []).map((row) => row.seq);

describe('keepLootLog', () => {
	it('keeps the rows that left the cut, newest first, each once', () => {
		let kept: Snapshot | null = null;
		// The snapshot carries the 100 newest rows; 30 new pickups arrive between snapshots.
		for (let newest = 100; newest <= 400; newest += 30)
			kept = keepLootLog(kept, snap(rows(Math.max(1, newest - 99), newest)));
		expect(seqs(kept)).toEqual(rows(1, 400).map((row) => row.seq));
		// A snapshot that carries nothing new changes nothing; an emptied log keeps nothing.
		expect(seqs(keepLootLog(kept, snap(rows(301, 400))))).toEqual(seqs(kept));
		expect(keepLootLog(kept, snap([]))?.lootLog).toEqual([]);
	});

	it('keeps at most LOOT_LOG_KEPT rows, dropping the oldest', () => {
		let kept: Snapshot | null = null;
		for (let newest = 100; newest <= 1000; newest += 100) kept = keepLootLog(kept, snap(rows(newest - 99, newest)));
		expect(kept?.lootLog).toHaveLength(LOOT_LOG_KEPT);
		expect(kept?.lootLog?.[0].seq).toBe(1000);
		expect(kept?.lootLog?.at(-1)?.seq).toBe(1000 - LOOT_LOG_KEPT + 1);
	});

	it('starts afresh after a loot reset or in a new capture run', () => {
		const before = keepLootLog(snap(rows(1, 100)), snap(rows(51, 150)));
		expect(before?.lootLog).toHaveLength(150);
		expect(seqs(keepLootLog(before, snap(rows(151, 152), 1, 5000)))).toEqual([152, 151]);
		expect(seqs(keepLootLog(before, snap(rows(1, 2), 2)))).toEqual([2, 1]);
	});
});

describe('the PvP fights and own deaths the page keeps', () => {
	// Fight 1 is the oldest; the snapshot carries the open fight and the 9 newest past ones (10 in all),
	// its deaths the 10 newest, oldest first.
	const fight = (id: number, active = false) => ({ id, startedAt: id * 60_000, active });
	const death = (n: number) => ({ at: n * 60_000, outcome: 'full' });
	const capture = (open: number, startedAt = 1): Snapshot => ({
		session: { startedAt },
		pvpFights: [fight(open, true), ...Array.from({ length: 9 }, (_, i) => fight(open - 1 - i))].filter((f) => f.id > 0),
		myDeaths: Array.from({ length: 10 }, (_, i) => death(open - 9 + i)).filter((d) => d.at > 0)
	});
	const ids = (snapshot: Snapshot | null) => (snapshot?.pvpFights ?? []).map((f) => (f as { id: number }).id);

	it('after 40 fights keeps 30, the open one first, then the newest; and every death, oldest first', () => {
		let kept: Snapshot | null = null;
		for (let open = 1; open <= 40; open++) kept = keepLists(kept, capture(open));
		expect(ids(kept)).toHaveLength(PVP_FIGHTS_KEPT);
		expect(ids(kept)).toEqual(Array.from({ length: 30 }, (_, i) => 40 - i));
		expect((kept?.pvpFights ?? []).filter((f) => (f as { active: boolean }).active)).toHaveLength(1);
		expect((kept?.myDeaths ?? []).map((d) => (d as { at: number }).at)).toEqual(
			Array.from({ length: 40 }, (_, i) => (i + 1) * 60_000)
		);
		// A snapshot that carries nothing new changes nothing.
		expect(ids(keepLists(kept, capture(40)))).toEqual(ids(kept));
	});

	it('starts afresh in a new capture run or once the list was emptied', () => {
		let kept: Snapshot | null = null;
		for (let open = 1; open <= 15; open++) kept = keepLists(kept, capture(open));
		expect(ids(kept)).toHaveLength(15);
		expect(ids(keepLists(kept, capture(2, 99)))).toEqual([2, 1]);
		expect(keepLists(kept, { ...capture(15), pvpFights: [], myDeaths: [] })).toMatchObject({
			pvpFights: [],
			myDeaths: []
		});
		expect(ids(keepLists({ ...kept!, pvpFights: [] }, capture(16)))).toHaveLength(10);
	});
});

describe('shareUnchanged', () => {
	const meterRow = (name: string, damage: number) => ({
		source: { id: 1, name, kind: 'player' },
		damage,
		spells: [{ id: -1, name: 'Hit', value: damage }]
	});
	const snapshot = (damage: number, lootLog: Pickup[]): Snapshot => ({
		session: { startedAt: 1, lastAt: damage },
		openWorldMeter: [meterRow('A', 10), meterRow('B', damage)],
		lootLog,
		party: ['A', 'B'],
		fights: []
	});
	// Fresh copies, as each parsed snapshot is.
	const copy = (value: Snapshot): Snapshot => JSON.parse(JSON.stringify(value));

	it('keeps the lists and rows that did not change, and takes every changed value', () => {
		const first = copy(snapshot(20, rows(1, 3)));
		const next = copy(snapshot(25, rows(1, 3)));
		const shared = shareUnchanged(first, next)!;
		expect(shared).toEqual(next);
		expect(shared.lootLog).toBe(first.lootLog);
		expect(shared.party).toBe(first.party);
		expect(shared.fights).toBe(first.fights);
		// The changed meter is a new list; its unchanged row is the previous one, the changed row the new one.
		expect(shared.openWorldMeter).not.toBe(first.openWorldMeter);
		expect(shared.openWorldMeter![0]).toBe(first.openWorldMeter![0]);
		expect(shared.openWorldMeter![1]).toBe(next.openWorldMeter![1]);
		expect(shared.openWorldMeter![1].damage).toBe(25);
	});

	it.each([
		['a field of one row', (log: Pickup[]) => log.map((row, i) => (i === 1 ? { ...row, quantity: 2 } : row))],
		['a field added to a row', (log: Pickup[]) => log.map((row, i) => (i === 2 ? { ...row, silver: true } : row))],
		['a new row', (log: Pickup[]) => [...rows(4, 4), ...log]],
		['a row less', (log: Pickup[]) => log.slice(1)]
	])('gives a new list when %s changed', (_name, change) => {
		const first = copy(snapshot(20, rows(1, 3)));
		const next = copy(snapshot(20, change(rows(1, 3))));
		const shared = shareUnchanged(first, next)!;
		expect(shared.lootLog).not.toBe(first.lootLog);
		expect(shared.lootLog).toEqual(next.lootLog);
	});
});

describe('lastCalls', () => {
	it('makes the value again only for arguments it has not kept', () => {
		let made = 0;
		const sum = lastCalls((list: number[], add: number) => (made++, list.reduce((s, v) => s + v, add)), 2);
		const a = [1, 2];
		const b = [3];
		expect([sum(a, 0), sum(b, 0), sum(a, 0), sum(b, 0)]).toEqual([3, 3, 3, 3]);
		expect(made).toBe(2);
		// The same contents in another list are another argument.
		expect(sum([1, 2], 1)).toBe(4);
		expect(sum(a, 0)).toBe(3);
		expect(made).toBe(4);
	});
});
