/** The dungeons page's run list as CSV rows: one row a run, with its loot as the page counts it. */
import { itemCount } from '../loot-view';
import type { SessionRun } from './page';

const isoTime = (at: number) => {
	const date = new Date(at);
	return Number.isNaN(date.getTime()) ? '' : date.toISOString();
};

/**
 * Dungeon, floors, started (ISO), duration in seconds, kills, deaths, fame, fame credits, infamy, might,
 * favor, silver, loot items, loot value, total (the run's silver and its loot value).
 */
export function dungeonCsvRows(
	runs: readonly SessionRun[],
	dungeonName: (run: SessionRun) => string
): (string | number)[][] {
	return runs.map((r) => [
		dungeonName(r),
		r.run.floors,
		isoTime(r.run.startedAt),
		r.run.durationS,
		r.run.kills,
		r.run.deaths,
		r.run.fame,
		r.run.fameCredits,
		r.run.infamy,
		r.run.might,
		r.run.favor,
		r.run.silver,
		itemCount(r.groups),
		r.lootValue,
		r.run.silver + r.lootValue
	]);
}
