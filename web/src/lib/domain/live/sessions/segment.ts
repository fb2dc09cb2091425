/**
 * One segment of a live session: its totals are the capture runs that ended inside it (`carried`) plus the
 * running run measured from where the segment began (`preview` against `base`).
 */
import { asRecord, listOf, type PveFight, type Snapshot } from '../snapshot';
import type { SaveFilters } from '../settings';
import { COUNTERS, count, snapshotSummary, summaryDifference, summarySum, type SessionSummary } from './summary';

export interface SegmentInProgress {
	startedAt: number;
	zones: string[];
	pausedMs: number;
	carried: SessionSummary | null;
	base: SessionSummary | null;
	preview: SessionSummary | null;
	bestDps: number;
	ended: SessionSummary | null;
}

export interface SegmentSummary extends SessionSummary {
	startedAt: number;
	endedAt: number;
	pausedS: number;
}

export function newSegment(
	at: number,
	base: SessionSummary | null,
	ended: SessionSummary | null = null
): SegmentInProgress {
	return { startedAt: at, zones: [], pausedMs: 0, carried: null, base, preview: base, bestDps: 0, ended };
}

/** Applies a snapshot's summary, zone and fights to the segment; a snapshot of the run that already ended is ignored. */
export function applySnapshotSummary(
	segment: SegmentInProgress,
	snapshot: Snapshot,
	paused: boolean
): SegmentInProgress {
	const session = asRecord(snapshot.session);
	if (!session) return segment;
	const preview = snapshotSummary(snapshot);
	if (!preview || (segment.ended && segment.ended.startedAt === preview.startedAt)) return segment;
	const next = { ...segment, preview };
	if (!paused) {
		const zone = typeof session.zoneName === 'string' && session.zoneName ? session.zoneName : session.zone;
		if (typeof zone === 'string' && zone && !next.zones.includes(zone))
			next.zones = [...next.zones, zone.slice(0, 200)];
		const fights = [snapshot.currentFight, ...listOf<PveFight>(snapshot.fights)].filter(
			(f): f is PveFight => !!f && typeof f.startedAt === 'number' && f.startedAt >= segment.startedAt
		);
		next.bestDps = Math.max(segment.bestDps, ...fights.map((f) => count(f.dps)));
	}
	return next;
}

/** The capture stopped inside the segment: its run joins `carried` once, and a new run starts from zero. */
export function closeRun(segment: SegmentInProgress, stopSummary: SessionSummary | null): SegmentInProgress {
	const final = stopSummary ?? segment.preview;
	let carried = segment.carried;
	const already = final && segment.ended && segment.ended.startedAt === final.startedAt;
	if (final && !already) carried = summarySum(carried, summaryDifference(final, segment.base));
	return { ...segment, carried, base: null, preview: null, ended: final ?? segment.ended };
}

export function closeSegment(segment: SegmentInProgress, at: number, pausedAt: number | null): SegmentSummary {
	let end = Math.max(segment.startedAt, at);
	if (pausedAt !== null && pausedAt < end) end = Math.max(segment.startedAt, pausedAt);
	const running = segment.preview ? summaryDifference(segment.preview, segment.base) : null;
	const totals = running ? summarySum(segment.carried, running) : segment.carried;
	const base = totals ?? snapshotSummary({ session: {} })!;
	return {
		...base,
		startedAt: segment.startedAt,
		endedAt: end,
		durationS: Math.max(0, (end - segment.startedAt - segment.pausedMs) / 1000),
		pausedS: segment.pausedMs / 1000,
		zones: segment.zones,
		bestDps: segment.bestDps
	};
}

export type SkipReason = 'short' | 'fameOnly' | 'silverOnly';

/** What the detail adds to a segment, as far as the save rules need it. */
export interface SegmentContent {
	meterRows: number;
	lootRows: number;
	nonSilverPickups: number;
	pvpFights: number;
	harvestUnits: number;
}

const ACTIVITY: readonly (keyof SessionSummary)[] = [
	'damageDone',
	'fights',
	'gatherFame',
	'might',
	'favor',
	'rewardsFavor',
	'standing',
	'smugglersStanding',
	'lootBagsSeen'
];

export function isEmptySession(segments: readonly { summary: SegmentSummary; content: SegmentContent }[]): boolean {
	return segments.every(
		({ summary, content }) =>
			COUNTERS.every((c) => summary[c] === 0) &&
			Object.keys(summary.harvest).length === 0 &&
			content.meterRows + content.lootRows + content.pvpFights + content.harvestUnits === 0
	);
}

/** Why a finished session is not saved, or null when it is. */
export function skipReason(
	segments: readonly { summary: SegmentSummary; content: SegmentContent }[],
	filters: SaveFilters
): SkipReason | null {
	const seconds = segments.reduce((sum, s) => sum + s.summary.durationS, 0);
	if (filters.minMinutes > 0 && seconds < filters.minMinutes * 60) return 'short';
	const active = segments.some(
		({ summary, content }) =>
			ACTIVITY.some((k) => (summary[k] as number) > 0) ||
			Object.keys(summary.harvest).length > 0 ||
			content.meterRows > 0 ||
			content.pvpFights > 0 ||
			content.harvestUnits > 0 ||
			content.nonSilverPickups > 0
	);
	if (active) return null;
	const fame = segments.some(({ summary }) => summary.fame > 0 || summary.fameCredits > 0);
	if (fame && filters.skipFameOnly) return 'fameOnly';
	if (!fame && filters.skipSilverOnly) return 'silverOnly';
	return null;
}

/**
 * Whole units per part that add up to the rounded total: floors first, then one more to the parts with the
 * largest remainders (ties to the earlier part).
 */
export function splitRounded(parts: readonly number[], total = Math.round(parts.reduce((a, b) => a + b, 0))): number[] {
	const floors = parts.map((p) => Math.floor(p));
	let left = total - floors.reduce((a, b) => a + b, 0);
	const order = parts.map((p, i) => ({ i, r: p - Math.floor(p) })).sort((a, b) => b.r - a.r || a.i - b.i);
	for (const { i } of order) {
		if (left <= 0) break;
		floors[i]++;
		left--;
	}
	return floors;
}
