/**
 * Session statistics: totals of the shown session with their per-hour rates, overall or for one activity,
 * measured from a reset baseline when one was taken in the same session.
 */
import { asRecord } from '../snapshot';
import { count, type SessionSummary } from './summary';

export const STAT_COUNTERS = [
	'fame',
	'fameCredits',
	'gatherFame',
	'silver',
	'might',
	'favor',
	'standing',
	'smugglersStanding'
] as const;
/** The counters an activity keeps of its own. */
const ACTIVITY_COUNTERS = ['fame', 'fameCredits', 'silver'] as const;
export type StatCounter = (typeof STAT_COUNTERS)[number];

/** Per-activity counters, keyed by activity, every field a number. */
export type ActivityCounters = Record<string, Record<string, number>>;

export type SessionStats = Record<StatCounter, number> &
	Record<`${StatCounter}PerHour`, number | null> & { durationS: number; reset: boolean; activities?: ActivityCounters };

export interface ResetBaseline {
	sessionId: string;
	totals: SessionSummary;
}

/** A rate needs at least a minute of play; below that (or with no time at all) there is none. */
export function perHour(value: number, seconds: number): number | null {
	if (!Number.isFinite(value) || !Number.isFinite(seconds) || seconds < 60) return null;
	return value / (seconds / 3600);
}

function activityCounters(summary: SessionSummary): ActivityCounters {
	const out: ActivityCounters = {};
	for (const row of summary.countersByActivity) {
		const activity = row.activity as string;
		const fields: Record<string, number> = {};
		for (const [field, value] of Object.entries(row))
			if (field !== 'activity' && typeof value === 'number') fields[field] = count(value);
		out[activity] = fields;
	}
	return out;
}

function activityDifference(later: ActivityCounters, base: ActivityCounters): ActivityCounters {
	const out: ActivityCounters = {};
	for (const [activity, fields] of Object.entries(later)) {
		const kept: Record<string, number> = {};
		for (const [field, value] of Object.entries(fields)) {
			const d = value - (base[activity]?.[field] ?? 0);
			if (d > 0) kept[field] = d;
		}
		if (Object.keys(kept).length) out[activity] = kept;
	}
	return out;
}

function rated(
	totals: Record<StatCounter, number>,
	durationS: number,
	reset: boolean,
	activities?: ActivityCounters
): SessionStats {
	const stats = { durationS, reset } as SessionStats;
	for (const counter of STAT_COUNTERS) {
		stats[counter] = totals[counter];
		stats[`${counter}PerHour`] = perHour(totals[counter], durationS);
	}
	if (activities) stats.activities = activities;
	return stats;
}

/**
 * The shown session's statistics. `totals` is the session added up over its segments at the page clock; a
 * baseline of another session is ignored, and no figure goes below zero.
 */
export function sessionStatistics(
	sessionId: string,
	totals: SessionSummary,
	baseline: ResetBaseline | null
): SessionStats {
	const base = baseline && baseline.sessionId === sessionId ? baseline.totals : null;
	const values = {} as Record<StatCounter, number>;
	for (const counter of STAT_COUNTERS) values[counter] = Math.max(0, totals[counter] - (base ? base[counter] : 0));
	const durationS = Math.max(0, totals.durationS - (base ? base.durationS : 0));
	const activities = totals.countersByActivity.length
		? base
			? activityDifference(activityCounters(totals), activityCounters(base))
			: activityCounters(totals)
		: undefined;
	return rated(values, durationS, base !== null, activities);
}

/**
 * One activity's figures: fame, fame credits and silver are that activity's own (zero when it has none),
 * rated over its own time, or over the session's when it has no time of its own. A session whose figures
 * are not split by activity at all keeps its overall figures rather than reading as zero.
 */
export function statsFor(stats: SessionStats, activity: string): SessionStats {
	if (!stats.activities) return stats;
	const own = asRecord(stats.activities?.[activity]) ?? {};
	const activityS = count(own.durationS);
	const rateOver = activityS > 0 ? activityS : stats.durationS;
	const out: SessionStats = { ...stats };
	for (const counter of ACTIVITY_COUNTERS) {
		out[counter] = count(own[counter]);
		out[`${counter}PerHour`] = perHour(out[counter], rateOver);
	}
	return out;
}
