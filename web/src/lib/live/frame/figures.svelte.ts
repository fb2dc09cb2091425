/** The figures the frame's tiles show: the statistics of the capture run so far, overall or for one activity. */
import { liveCapture } from '../index';
import { sessionStatistics, statsFor, type SessionStats } from '../sessions/stats';
import { emptySummary, snapshotSummary } from '../sessions/summary';

export function frameStatistics(activity: string | null): SessionStats {
	const all = sessionStatistics('current', snapshotSummary(liveCapture.snapshot) ?? emptySummary(), null);
	return activity ? statsFor(all, activity) : all;
}
