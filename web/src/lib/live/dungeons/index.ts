/** The page's dungeon-run store, wired to the tab, the account's list of runs and the capture store. */
import { cloudClient } from '$lib/cloud';
import { listAllPages, queryString } from '$lib/cloud/client';
import { keptOnServer } from '$lib/cloud/resource-collection';
import { readTabJson, tabDataKey, writeTabJsonMakingRoom } from '$lib/cloud/tab-store';
import { liveConnections } from '../index';
import { DungeonRuns, type ZoneCatalogue } from './store.svelte';

export { DungeonRuns } from './store.svelte';
export type { DungeonRun } from './runs';

/** The tab copy of the `dungeon-runs` collection of the `live-sessions` resource. */
export const DUNGEON_RUNS_KEY = tabDataKey('live-sessions', 'dungeon-runs');

/**
 * Where the zone catalogue comes from; until the world map's data is connected no zone is known as a map,
 * so only the zone-id rules decide what an instance is.
 */
export const zoneCatalogueConnection: { catalogue: ZoneCatalogue } = {
	catalogue: { load: async () => false, isMap: () => null, describe: () => null }
};

export const dungeonRuns = new DungeonRuns({
	loadTab: () => readTabJson<unknown>(DUNGEON_RUNS_KEY, null),
	saveTab: (value) => writeTabJsonMakingRoom(DUNGEON_RUNS_KEY, value),
	listSaved: async (period) => {
		if (!cloudClient || !keptOnServer('live-sessions')) return null;
		const query = period ? { from: period.from, to: period.to } : {};
		return listAllPages(
			(params) => cloudClient!.get(`/dungeons/runs${queryString(params)}`, (b) => b as { items: unknown[]; next: string | null }),
			query
		);
	},
	catalogue: {
		load: () => zoneCatalogueConnection.catalogue.load(),
		isMap: (zone) => zoneCatalogueConnection.catalogue.isMap(zone),
		describe: (zone) => zoneCatalogueConnection.catalogue.describe(zone)
	}
});

liveConnections.dungeonRuns = {
	load: () => dungeonRuns.load(),
	recordSnapshot: (snapshot, mergeInstances) => dungeonRuns.recordSnapshot(snapshot, mergeInstances),
	closeCurrentRun: () => dungeonRuns.closeCurrentRun()
};
