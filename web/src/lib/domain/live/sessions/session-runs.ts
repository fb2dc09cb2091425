/**
 * The dungeon runs of the saved sessions. A session that ends takes the finished runs played within it,
 * with their summary by kind, tier and entrance. The history's records carry their runs (a record saved
 * without any takes the finished runs played within it that no other session holds), and each run's loot
 * stands in the segment the run started in, in place of the instanced pickups that fall inside a run: a
 * session sent to the account keeps those pickups in its runs only.
 */
import { sessionDungeonSummary, type DungeonRun } from '../dungeons/runs';
import type { TabRun } from '../dungeons/store.svelte';
import { readStoredRun, storedRun } from '../dungeons/stored';
import { mergePickups, type DetailPickup } from './detail';
import type { FinishedSegment, SavedSession } from './saved';
import { count } from './summary';

type StoredRun = Record<string, unknown>;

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

const text = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);
const time = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const sameName = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

/** A run's loot rows of the player (all of them when the player is unknown) as pickups of its segment. */
function runPickups(run: StoredRun, player: string | null): DetailPickup[] {
	const at = time(run.startedAt) ?? 0;
	const zone = text(run.zone);
	const rows = Array.isArray(run.loot) ? (run.loot as unknown[]) : [];
	return rows.flatMap((raw) => {
		const row = raw !== null && typeof raw === 'object' ? (raw as Record<string, unknown>) : null;
		const looter = text(row?.looter);
		if (!row || !looter || (player && !sameName(looter, player))) return [];
		const sources = Array.isArray(row.sources) ? (row.sources as { kind?: unknown }[]) : [];
		const itemId = text(row.itemId);
		return [
			{
				looter,
				looterGuild: text(row.looterGuild),
				looterAlliance: text(row.looterAlliance),
				itemId,
				name: text(row.name) ?? itemId ?? '',
				quantity: count(row.quantity),
				silver: row.silver === true,
				at,
				source: text(sources[0]?.kind) ?? 'none',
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
	const windows = runs.flatMap((run) => {
		const startedAt = time(run.startedAt);
		const endedAt = time(run.endedAt);
		return startedAt !== null && endedAt !== null ? [{ run, startedAt, endedAt }] : [];
	});
	const inRun = (at: number) => windows.some((w) => at >= w.startedAt && at <= w.endedAt);
	const segments = record.segments.map((segment, i) => {
		const player = segment.player;
		const own = (looter: string) => !player || sameName(looter, player);
		const kept = segment.detail.loot.filter((row) => !(row.instanced && own(row.looter) && inRun(row.at)));
		const added = windows
			.filter((w) => segmentOfRun(record.segments, w.startedAt) === i)
			.flatMap((w) => runPickups(w.run, player ?? text(w.run.player)));
		if (!added.length && kept.length === segment.detail.loot.length) return segment;
		const loot = mergePickups(kept, added);
		return { ...segment, detail: { ...segment.detail, loot }, rows: { ...segment.rows, loot: loot.length } };
	});
	return { ...record, runs: [...runs], segments };
}

/** The records with their dungeon runs and the runs' loot in their segments; records without runs stay as they are. */
export function withSessionRuns(records: readonly SavedSession[], finished: readonly TabRun[]): SavedSession[] {
	return records.map((record) => {
		const runs: readonly StoredRun[] = record.runs?.length
			? record.runs
			: finished
					.filter(
						(run) =>
							(run.sessionId === undefined || run.sessionId === record.id) &&
							run.startedAt >= record.startedAt &&
							run.startedAt <= record.endedAt
					)
					.map(({ sessionId: _held, ...run }) => run as unknown as StoredRun);
		return runs.length ? withRunLoot(record, runs) : record;
	});
}
