/** A player's lifetime statistics from the game-info API, as bars and totals. */
import { num, record } from './kills';

export const PVE_KINDS = ['Royal', 'Outlands', 'Avalon', 'Hellgate', 'CorruptedDungeon', 'Mists'] as const;
export const GATHERING_KINDS = ['Ore', 'Wood', 'Fiber', 'Hide', 'Rock'] as const;

export interface Bar {
	id: string;
	value: number;
	/** Share of the largest bar of its group, 0 to 100, rounded. */
	percent: number;
}

const bars = (entries: [string, number][]): Bar[] => {
	const largest = Math.max(0, ...entries.map(([, v]) => v));
	return entries.map(([id, value]) => ({ id, value, percent: largest > 0 ? Math.round((value / largest) * 100) : 0 }));
};

export interface LifetimeStats {
	pve: Bar[];
	pveTotal: number;
	gathering: Bar[];
	gatheringTotal: number;
	crafting: number;
	farming: number;
	fishing: number;
}

export function lifetimeStats(player: unknown): LifetimeStats {
	const stats = record(record(player).LifetimeStatistics);
	const pve = record(stats.PvE);
	const gathering = record(stats.Gathering);
	const fishing = num(stats.FishingFame);
	return {
		pve: bars(PVE_KINDS.map((k) => [k, num(pve[k])])),
		pveTotal: num(pve.Total),
		gathering: bars([
			...GATHERING_KINDS.map((k): [string, number] => [k, num(record(gathering[k]).Total)]),
			['Fishing', fishing]
		]),
		gatheringTotal: num(record(gathering.All).Total) + fishing,
		crafting: num(record(stats.Crafting).Total),
		farming: num(stats.FarmingFame),
		fishing
	};
}
