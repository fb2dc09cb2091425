/** The page's dungeon-run store, wired to the tab, the account's list of runs and the capture store. */
import { cloudClient } from '$lib/domain/account/cloud';
import { listAllPages, queryString } from '$lib/domain/account/client';
import { keptOnServer } from '$lib/domain/account/resource-collection';
import { readTabJson, tabDataKey, writeTabJsonMakingRoom } from '$lib/platform/storage/tab-store';
import { loadedZoneCatalogue, loadZoneCatalogue } from '$lib/domain/maps/catalogue';
import { describeMap } from '$lib/domain/maps/zones';
import type { DungeonRunFeed } from '../capture.svelte';
import { DungeonRuns, type ZoneCatalogue } from './store.svelte';

export { DungeonRuns } from './store.svelte';
export type { DungeonRun } from './runs';

/** The tab copy of the `dungeon-runs` collection of the `live-sessions` resource. */
export const DUNGEON_RUNS_KEY = tabDataKey('live-sessions', 'dungeon-runs');

/**
 * Where the zone catalogue comes from: the world map's generated maps. Until they have loaded no zone is
 * known as a map, so only the zone-id rules decide what an instance is.
 */
export const zoneCatalogueConnection: { catalogue: ZoneCatalogue } = {
	catalogue: {
		load: () =>
			loadZoneCatalogue().then(
				(c) => c.maps.length > 0,
				() => false
			),
		isMap: (zone) => {
			const catalogue = loadedZoneCatalogue();
			return catalogue ? catalogue.byIndex(zone) !== null : null;
		},
		describe: (zone) => {
			const map = loadedZoneCatalogue()?.byIndex(zone);
			return map ? { name: map.displayName, tier: describeMap(map).tier, zoneType: map.type } : null;
		}
	}
};

export const dungeonRuns = new DungeonRuns({
	loadTab: () => readTabJson<unknown>(DUNGEON_RUNS_KEY, null),
	saveTab: (value) => writeTabJsonMakingRoom(DUNGEON_RUNS_KEY, value),
	listSaved: async (period) => {
		if (!cloudClient || !keptOnServer('live-sessions')) return null;
		const query = period ? { from: period.from, to: period.to } : {};
		return listAllPages(
			(params) =>
				cloudClient!.get(`/dungeons/runs${queryString(params)}`, (b) => b as { items: unknown[]; next: string | null }),
			query
		);
	},
	catalogue: {
		load: () => zoneCatalogueConnection.catalogue.load(),
		isMap: (zone) => zoneCatalogueConnection.catalogue.isMap(zone),
		describe: (zone) => zoneCatalogueConnection.catalogue.describe(zone)
	}
});

/** What the capture store feeds the runs through. */
export const dungeonRunFeed: DungeonRunFeed = {
	load: () => dungeonRuns.load(),
	recordSnapshot: (snapshot, mergeInstances, meterKept) =>
		dungeonRuns.recordSnapshot(snapshot, mergeInstances, meterKept),
	closeCurrentRun: () => dungeonRuns.closeCurrentRun()
};
