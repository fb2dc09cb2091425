/** The page's one game-info client, on the hosts and killboard sites of the build. */
import { isDesktop, tolvaneFetch } from '$lib/platform/bridge';
import { region } from '$lib/domain/markets';
import { GAME_INFO_HOSTS, KILLBOARD_SITES } from '$lib/platform/build-settings';
import { GameInfoClient, regionForMarket, type KillboardRegion } from './game-info';

export const gameInfo = new GameInfoClient({
	desktop: isDesktop,
	fetchJson: (url, signal) => tolvaneFetch(url, signal),
	hosts: GAME_INFO_HOSTS,
	sites: KILLBOARD_SITES
});

/** The region a look-up starts in: the one of the market region setting. */
export const defaultKillboardRegion = (): KillboardRegion => regionForMarket(region.current);

export { KILLBOARD_REGIONS, type KillboardRegion } from './game-info';
export { KillboardLookup } from './lookup.svelte';
