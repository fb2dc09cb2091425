/** The figures the frame's tiles show: the shown session's statistics, overall or for one activity. */
import { sessionStats } from '../sessions';
import type { SessionStats } from '../sessions/stats';

export function frameStatistics(activity: string | null): SessionStats {
	return activity ? sessionStats.statsFor(activity) : sessionStats.stats;
}
