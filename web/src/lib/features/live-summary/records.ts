/**
 * The saved Live sessions as the summary reads them: each record's segments with their loot rows, its
 * dungeon runs (the runs that started within it) and, for "today", the session being played.
 */
import type { DungeonRun } from '$lib/domain/live/dungeons/runs';
import type { ActiveSession, SavedSession } from '$lib/domain/live/sessions/store.svelte';
import { closeCurrent } from '$lib/domain/live/sessions/store.svelte';
import { startedInSegments } from '$lib/domain/live/sessions/session-runs';
import type { RunRecord } from '$lib/domain/live/sessions/activities';
import type { SegmentRecord, SessionRecord } from '$lib/domain/live/sessions/sessions';

type Saved = SavedSession & { prices?: Record<string, number>; removedPages?: string[]; lootShare?: unknown };

function segmentRecord(segment: SavedSession['segments'][number]): SegmentRecord {
	return {
		durationS: segment.durationS,
		silver: segment.silver,
		fame: segment.fame,
		fameCredits: segment.fameCredits,
		might: segment.might,
		favor: segment.favor,
		rewardsFavor: segment.rewardsFavor,
		standing: segment.standing,
		smugglersStanding: segment.smugglersStanding,
		gatherFame: segment.gatherFame,
		player: segment.player ?? undefined,
		harvest: segment.harvest,
		damageDone: segment.damageDone,
		fights: segment.fights,
		lootBagsSeen: segment.lootBagsSeen,
		pvp: segment.pvp,
		loot: segment.detail.loot.map((row) => ({
			looter: row.looter,
			itemId: row.itemId,
			quantity: row.quantity,
			silver: row.silver,
			source: row.source,
			instanced: row.instanced,
			zone: row.zone
		})),
		...(segment.countersByActivity.length ? { countersByActivity: segment.countersByActivity } : {})
	};
}

function runRecord(run: DungeonRun): RunRecord {
	// A saved record's runs were read back as they were stored: loot that is not a list counts as none.
	return {
		id: run.id,
		kind: run.kind,
		zone: run.zone,
		startedAt: run.startedAt,
		endedAt: run.endedAt,
		combatS: run.combatS,
		silver: run.silver,
		fame: run.fame,
		player: run.player,
		loot: Array.isArray(run.loot) ? run.loot : []
	};
}

/** A saved session as the summary reads it: with the runs it holds, else the given runs played within it. */
export function sessionRecord(session: Saved, runs: readonly DungeonRun[]): SessionRecord {
	const held = session.runs as unknown as DungeonRun[] | undefined;
	const playedIn = startedInSegments(session.segments);
	return {
		id: session.id,
		startedAt: session.startedAt,
		endedAt: session.endedAt,
		segments: session.segments.map(segmentRecord),
		prices: session.prices ?? {},
		...(session.lootShare !== undefined ? { lootShare: session.lootShare } : {}),
		...(session.removedPages ? { removedPages: session.removedPages } : {}),
		runs: (held ?? runs.filter((r) => playedIn(r.startedAt))).map(runRecord)
	};
}

/** The session being played as a saved one: its segments so far and the one in progress closed now. */
export function runningSession(active: ActiveSession, runs: readonly DungeonRun[], now: number): SavedSession {
	const segments = [...active.segments, closeCurrent(active, now)];
	const startedAt = active.startedAt;
	const endedAt = Math.max(startedAt, segments.at(-1)!.endedAt);
	// The runs a reset dropped with the earlier segments are not the session's any more.
	const playedIn = startedInSegments(segments);
	return {
		id: active.id,
		startedAt,
		endedAt,
		segments,
		runs: runs.filter((r) => playedIn(r.startedAt)) as unknown as Record<string, unknown>[],
		...(active.lootShare ? { lootShare: active.lootShare } : {})
	};
}

export function runningRecord(active: ActiveSession, runs: readonly DungeonRun[], now: number): SessionRecord {
	return sessionRecord(runningSession(active, runs, now), runs);
}
