/**
 * The saved Live sessions as the dashboard sums them: each segment's counters, its player, harvest, PvP
 * totals, split by activity and the pickups of its loot detail, and the prices the session was valued at.
 */
import { storedShare } from '$lib/domain/live/sessions/loot-share';
import type { SavedSession } from '$lib/domain/live/sessions/store.svelte';
import type { LootRow, SegmentRecord, SessionRecord } from '$lib/domain/live/sessions/sessions';

const COPIED = [
	'durationS',
	'silver',
	'fame',
	'fameCredits',
	'might',
	'favor',
	'rewardsFavor',
	'standing',
	'smugglersStanding',
	'gatherFame'
] as const;

function segmentRecord(segment: SavedSession['segments'][number]): SegmentRecord {
	const record: SegmentRecord = {};
	for (const key of COPIED) if (typeof segment[key] === 'number') record[key] = segment[key];
	if (segment.player) record.player = segment.player;
	if (segment.harvest) record.harvest = segment.harvest;
	// The PvP totals feed the Live card's kills, deaths and kill fame.
	if (segment.pvp) record.pvp = segment.pvp;
	const loot: LootRow[] = (segment.detail?.loot ?? []).map((p) => ({
		looter: p.looter,
		itemId: p.itemId,
		quantity: p.quantity,
		silver: p.silver
	}));
	if (loot.length > 0) record.loot = loot;
	// The split by activity names the activities of the card's best sessions and best loot.
	if (segment.countersByActivity?.length) record.countersByActivity = segment.countersByActivity;
	return record;
}

export function sessionRecordOf(saved: SavedSession): SessionRecord {
	const record: SessionRecord = {
		id: saved.id,
		startedAt: saved.startedAt,
		endedAt: saved.endedAt,
		segments: saved.segments.map(segmentRecord)
	};
	// The prices the session was valued at when it ended: without them its loot and harvest would count 0.
	if (saved.prices) record.prices = saved.prices;
	const share = storedShare(saved.lootShare);
	if (share) record.lootShare = share;
	return record;
}

const recordsOf = new WeakMap<readonly SavedSession[], SessionRecord[]>();

/** The records of a list of saved sessions, worked out once per list (the list is replaced, never changed). */
export function sessionRecords(history: readonly SavedSession[]): SessionRecord[] {
	let records = recordsOf.get(history);
	if (!records) recordsOf.set(history, (records = history.map(sessionRecordOf)));
	return records;
}
