/** The figures the frame's tiles show: the shown session's statistics, overall or for one activity. */
import { sessionStats } from '$lib/domain/live/sessions';
import type { SessionStats } from '$lib/domain/live/sessions/stats';

export function frameStatistics(activity: string | null): SessionStats {
	return activity ? sessionStats.statsFor(activity) : sessionStats.stats;
}
