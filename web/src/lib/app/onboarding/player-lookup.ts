/**
 * The two requests of the game's game-info API that the setup's character step needs: the player search
 * and the look-up of one player, for the current market region.
 */
import { isDesktop, tolvaneFetch } from '$lib/platform/bridge';
import { requestPath } from '$lib/platform/net/path';
import { GAME_INFO_HOSTS } from '$lib/platform/build-settings';

export const LOOKUP_TIMEOUT_MS = 15000;
export const MAX_RESULTS = 12;
/** The market region ids the page keeps, and the game-info region each reads from. */
const REGIONS = { europe: 'Europe', america: 'Americas', asia: 'Asia' } as const;
const PROXY_IDS = { europe: 'europe', america: 'americas', asia: 'asia' } as const;

export interface FoundPlayer {
	id: string;
	name: string;
	guild: string;
	killFame: number | null;
}

type Region = keyof typeof REGIONS;
type Get = (url: string, signal: AbortSignal) => Promise<unknown>;

function address(region: Region, path: string): string {
	if (!isDesktop) return `/__gi/${PROXY_IDS[region]}/api/gameinfo${path}`;
	const host = GAME_INFO_HOSTS[REGIONS[region]];
	if (!host) throw new Error('This build names no game-info host for the region');
	return `https://${host}/api/gameinfo${path}`;
}

const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

export function readPlayers(answer: unknown): FoundPlayer[] {
	const list = (answer as { players?: unknown } | null)?.players;
	if (!Array.isArray(list)) return [];
	const players: FoundPlayer[] = [];
	for (const raw of list) {
		const p = raw as Record<string, unknown> | null;
		const id = text(p?.Id);
		const name = text(p?.Name);
		if (!id || !name) continue;
		const fame = p?.KillFame;
		players.push({
			id,
			name,
			guild: text(p?.GuildName),
			killFame: typeof fame === 'number' && Number.isFinite(fame) ? fame : null
		});
		if (players.length >= MAX_RESULTS) break;
	}
	return players;
}

export function playerLookup(region: () => string, get: Get = (url, signal) => tolvaneFetch(url, signal)) {
	const regionId = (): Region => (region() in REGIONS ? (region() as Region) : 'europe');
	return {
		/** Under 2 characters: no request, no result. */
		async search(query: string): Promise<FoundPlayer[]> {
			const q = query.trim();
			if (q.length < 2) return [];
			return readPlayers(
				await get(address(regionId(), `/search?q=${encodeURIComponent(q)}`), AbortSignal.timeout(LOOKUP_TIMEOUT_MS))
			);
		},
		async player(id: string): Promise<{ name: string; guild: string }> {
			const p = (await get(
				address(regionId(), requestPath('players', id)),
				AbortSignal.timeout(LOOKUP_TIMEOUT_MS)
			)) as Record<string, unknown> | null;
			return { name: text(p?.Name), guild: text(p?.GuildName) };
		}
	};
}
