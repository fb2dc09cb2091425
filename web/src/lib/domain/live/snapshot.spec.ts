import { describe, expect, it } from 'vitest';
import { LOOT_LOG_KEPT, keepLootLog, type Pickup, type Snapshot } from './snapshot';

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
