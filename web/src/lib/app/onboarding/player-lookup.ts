/**
 * The two requests of the game's game-info API that the setup's character step needs: the player search
 * and the look-up of one player, for the current market region.
 */
import * as v from 'valibot';
import { isDesktop, tolvaneFetch } from '$lib/platform/bridge';
import { finiteNumber, lenientObject, listOfValid, orNull } from '$lib/platform/schemas';
import { requestPath } from '$lib/platform/net/path';
import { GAME_INFO_HOSTS } from '$lib/platform/build-settings';

export const LOOKUP_TIMEOUT_MS = 15000;
export const MAX_RESULTS = 12;
/** The market region ids the page keeps, and the game-info region each reads from. */
const REGIONS = { europe: 'Europe', america: 'Americas', asia: 'Asia' } as const;
const PROXY_IDS = { europe: 'europe', america: 'americas', asia: 'asia' } as const;

/** A text as the service gives it, trimmed; anything else is an empty one. */
const text = v.fallback(v.pipe(v.string(), v.trim()), '');
const requiredText = v.pipe(v.string(), v.trim(), v.nonEmpty());

/** A player of a search: one without an id or a name is left out. */
const foundPlayerSchema = v.pipe(
	v.object({ Id: requiredText, Name: requiredText, GuildName: text, KillFame: orNull(finiteNumber) }),
	v.transform((p) => ({ id: p.Id, name: p.Name, guild: p.GuildName, killFame: p.KillFame }))
);
export type FoundPlayer = v.InferOutput<typeof foundPlayerSchema>;

const searchAnswerSchema = lenientObject({ players: v.fallback(listOfValid(foundPlayerSchema), () => []) });
const playerAnswerSchema = lenientObject({ Name: text, GuildName: text });

type Region = keyof typeof REGIONS;
type Get = (url: string, signal: AbortSignal) => Promise<unknown>;

function address(region: Region, path: string): string {
	if (!isDesktop) return `/__gi/${PROXY_IDS[region]}/api/gameinfo${path}`;
	const host = GAME_INFO_HOSTS[REGIONS[region]];
	if (!host) throw new Error('This build names no game-info host for the region');
	return `https://${host}/api/gameinfo${path}`;
}

export const readPlayers = (answer: unknown): FoundPlayer[] =>
	v.parse(searchAnswerSchema, answer).players.slice(0, MAX_RESULTS);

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
			const answer = await get(address(regionId(), requestPath('players', id)), AbortSignal.timeout(LOOKUP_TIMEOUT_MS));
			const { Name: name, GuildName: guild } = v.parse(playerAnswerSchema, answer);
			return { name, guild };
		}
	};
}
