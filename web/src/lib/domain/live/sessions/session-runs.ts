/**
 * The dungeon runs of the saved sessions. A session that ends takes the finished runs begun within the
 * segments it keeps (not those a reset dropped), with their summary by kind, tier and entrance. The
 * history's records carry their runs (a record saved without any takes the finished runs begun within its
 * segments that no other session holds), and each run's loot stands in the segment the run started in, in
 * place of the instanced pickups that fall inside a run: a session sent to the account keeps those pickups
 * in its runs only.
 */
import * as v from 'valibot';
import { finiteNumber, listOfValid, nonEmptyString, orNull, plainObjectWith, readOrNull } from '$lib/platform/schemas';
import { sessionDungeonSummary, type DungeonRun } from '../dungeons/runs';
import type { TabRun } from '../dungeons/store.svelte';
import { readStoredRun, storedRun } from '../dungeons/stored';
import { mergePickups, type DetailPickup } from './detail';
import type { FinishedSegment, SavedSession } from './saved';
import { count } from './summary';

type StoredRun = Record<string, unknown>;

/** Whether a run that began at a moment was played in one of the segments the session keeps. */
export function startedInSegments(segments: readonly Pick<FinishedSegment, 'startedAt' | 'endedAt'>[]) {
	return (startedAt: number) => segments.some((s) => startedAt >= s.startedAt && startedAt <= s.endedAt);
}

/**
 * What a saved record keeps of the runs it took: the runs as the tab's copy of the runs reads them back
 * (three spells a meter row), and their summary; nothing without runs.
 */
export function savedRuns(runs: readonly TabRun[]): Pick<SavedSession, 'dungeons' | 'runs'> {
	if (!runs.length) return {};
	const kept: DungeonRun[] = runs.map(({ sessionId: _held, ...run }) => readStoredRun(storedRun(run)) ?? run);
	return {
		dungeons: sessionDungeonSummary(kept) as unknown as StoredRun[],
		runs: kept as unknown as StoredRun[]
	};
}

const sameName = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();
const someText = orNull(nonEmptyString);

/** A loot row of a run as the record holds it; a row without its looter is no pickup. */
const heldLootRow = plainObjectWith({
	looter: nonEmptyString,
	looterGuild: someText,
	looterAlliance: someText,
	itemId: someText,
	name: someText,
	quantity: v.pipe(v.unknown(), v.transform(count)),
	silver: v.pipe(
		v.unknown(),
		v.transform((silver) => silver === true)
	),
	sources: v.fallback(listOfValid(plainObjectWith({ kind: nonEmptyString })), () => [])
});

/** What the record's loot needs of a run it holds: when it was played, where, by whom, and its loot. */
const heldRun = plainObjectWith({
	startedAt: orNull(finiteNumber),
	endedAt: orNull(finiteNumber),
	zone: someText,
	player: someText,
	loot: v.fallback(listOfValid(heldLootRow), () => [])
});
type HeldRun = v.InferOutput<typeof heldRun>;

/** A run's loot rows of the player (all of them when the player is unknown) as pickups of its segment. */
function runPickups(run: HeldRun, player: string | null): DetailPickup[] {
	const at = run.startedAt ?? 0;
	const zone = run.zone;
	return run.loot.flatMap((row) => {
		if (player && !sameName(row.looter, player)) return [];
		return [
			{
				looter: row.looter,
				looterGuild: row.looterGuild,
				looterAlliance: row.looterAlliance,
				itemId: row.itemId,
				name: row.name ?? row.itemId ?? '',
				quantity: row.quantity,
				silver: row.silver,
				at,
				source: row.sources[0]?.kind ?? 'none',
				instanced: true,
				...(zone ? { zone } : {})
			}
		];
	});
}

/** The segment a run started in: the last one begun at or before its start, else the first. */
function segmentOfRun(segments: readonly FinishedSegment[], startedAt: number): number {
	let at = 0;
	segments.forEach((segment, i) => {
		if (segment.startedAt <= startedAt) at = i;
	});
	return at;
}

function withRunLoot(record: SavedSession, runs: readonly StoredRun[]): SavedSession {
	const windows = runs.flatMap((stored) => {
		const run = readOrNull(heldRun, stored);
		return run && run.startedAt !== null && run.endedAt !== null
			? [{ run, startedAt: run.startedAt, endedAt: run.endedAt }]
			: [];
	});
	const inRun = (at: number) => windows.some((w) => at >= w.startedAt && at <= w.endedAt);
	const segments = record.segments.map((segment, i) => {
		const player = segment.player;
		const own = (looter: string) => !player || sameName(looter, player);
		const kept = segment.detail.loot.filter((row) => !(row.instanced && own(row.looter) && inRun(row.at)));
		const added = windows
			.filter((w) => segmentOfRun(record.segments, w.startedAt) === i)
			.flatMap((w) => runPickups(w.run, player ?? w.run.player));
		if (!added.length && kept.length === segment.detail.loot.length) return segment;
		const loot = mergePickups(kept, added);
		return { ...segment, detail: { ...segment.detail, loot }, rows: { ...segment.rows, loot: loot.length } };
	});
	return { ...record, runs: [...runs], segments };
}

/** The records with their dungeon runs and the runs' loot in their segments; records without runs stay as they are. */
export function withSessionRuns(records: readonly SavedSession[], finished: readonly TabRun[]): SavedSession[] {
	return records.map((record) => {
		const playedIn = startedInSegments(record.segments);
		const runs: readonly StoredRun[] = record.runs?.length
			? record.runs
			: finished
					.filter((run) => (run.sessionId === undefined || run.sessionId === record.id) && playedIn(run.startedAt))
					.map(({ sessionId: _held, ...run }) => run as unknown as StoredRun);
		return runs.length ? withRunLoot(record, runs) : record;
	});
}
