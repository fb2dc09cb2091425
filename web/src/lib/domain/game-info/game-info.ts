/**
 * The client of the game's public game-info API for the three regions: searches, players, guilds,
 * battles and battle events. Every id that goes into a path is encoded as its own segment.
 */
import { requestPath, type PathSegment } from '$lib/platform/net/path';
import { killEvent, list, num, record, str, type KillEvent } from './kills';

export const KILLBOARD_REGIONS = [
	{ id: 'Europe', market: 'europe', labelKey: 'profile.regions.europe', proxy: 'europe' },
	{ id: 'Americas', market: 'america', labelKey: 'profile.regions.americas', proxy: 'americas' },
	{ id: 'Asia', market: 'asia', labelKey: 'profile.regions.asia', proxy: 'asia' }
] as const;
export type KillboardRegion = (typeof KILLBOARD_REGIONS)[number]['id'];

export const CALL_TIMEOUT_MS = 15_000;
export const EVENTS_PAGE = 51;
const EVENT_PAGES = 5;

export const regionOf = (id: unknown) => KILLBOARD_REGIONS.find((r) => r.id === id) ?? KILLBOARD_REGIONS[0];
/** The killboard region that matches a market region; Europe for any other. */
export const regionForMarket = (market: string): KillboardRegion =>
	(KILLBOARD_REGIONS.find((r) => r.market === market) ?? KILLBOARD_REGIONS[0]).id;

export interface GameInfoPorts {
	desktop: boolean;
	/** The parsed JSON of a GET; fails with "API " and the status for an answer outside 2xx. */
	fetchJson: (url: string, signal: AbortSignal) => Promise<unknown>;
	hosts: Record<KillboardRegion, string>;
	sites: Record<KillboardRegion, string>;
}

export interface SearchResult {
	id: string;
	name: string;
	guild: string;
	alliance: string;
	killFame: number;
}

export interface GuildMember {
	name: string;
	role: 'Member';
	kill: number;
	death: number;
	ip: number;
}

export interface BattleQuery {
	range: 'day' | 'week' | 'month';
	sort: 'totalfame' | 'totalkills' | 'recent';
	offset: number;
	limit: number;
	guildId?: string;
	allianceId?: string;
	fresh?: boolean;
}

export class GameInfoClient {
	readonly #ports: GameInfoPorts;
	readonly #now: () => number;

	constructor(ports: GameInfoPorts, now: () => number = Date.now) {
		this.#ports = ports;
		this.#now = now;
	}

	/** The address of a path: the region's host in the desktop app, the site's proxy on the web. */
	url(region: KillboardRegion, path: string): string {
		const r = regionOf(region);
		if (this.#ports.desktop) {
			const host = this.#ports.hosts[r.id].replace(/^https?:\/\//, '').replace(/\/+$/, '');
			if (!host) throw new Error('The game-info service is not configured.');
			return `https://${host}/api/gameinfo${path}`;
		}
		return `/__gi/${r.proxy}/api/gameinfo${path}`;
	}

	/** One GET, cut off after 15 s and abortable by the caller. */
	async get(region: KillboardRegion, path: string, signal?: AbortSignal): Promise<unknown> {
		const controller = new AbortController();
		const abort = () => controller.abort(signal?.reason);
		signal?.addEventListener('abort', abort, { once: true });
		const timer = setTimeout(() => controller.abort(new Error('timeout')), CALL_TIMEOUT_MS);
		try {
			return await this.#ports.fetchJson(this.url(region, path), controller.signal);
		} finally {
			clearTimeout(timer);
			signal?.removeEventListener('abort', abort);
		}
	}

	#path(segments: PathSegment[], query?: Record<string, string | number | undefined>): string {
		const params = new URLSearchParams();
		for (const [key, value] of Object.entries(query ?? {})) if (value !== undefined) params.set(key, String(value));
		const q = params.toString();
		return requestPath(...segments) + (q ? `?${q}` : '');
	}

	async search(
		region: KillboardRegion,
		text: string,
		kind: 'players' | 'guilds',
		signal?: AbortSignal
	): Promise<SearchResult[]> {
		const q = text.trim();
		if (q.length < 2) return [];
		const answer = record(await this.get(region, this.#path(['search'], { q }), signal));
		return list(answer[kind])
			.slice(0, 12)
			.map(record)
			.map((v) => ({
				id: str(v.Id),
				name: str(v.Name),
				guild: str(v.GuildName),
				alliance: str(v.AllianceName),
				killFame: num(v.KillFame)
			}));
	}

	async player(region: KillboardRegion, id: string, signal?: AbortSignal): Promise<unknown> {
		return this.get(region, this.#path(['players', id]), signal);
	}

	/** The player's latest kills and deaths, newest first; a failing list counts as empty. */
	async feed(region: KillboardRegion, id: string, signal?: AbortSignal): Promise<KillEvent[]> {
		const events = (path: string, mark: 'kill' | 'death') =>
			this.get(region, this.#path(['players', id, path]), signal).then(
				(answer) => list(answer).map((raw) => ({ ...killEvent(raw), mark })),
				() => [] as KillEvent[]
			);
		const [kills, deaths] = await Promise.all([events('kills', 'kill'), events('deaths', 'death')]);
		return [...kills, ...deaths].sort((a, b) => b.ts - a.ts).slice(0, 8);
	}

	async guild(region: KillboardRegion, id: string, signal?: AbortSignal): Promise<unknown> {
		return this.get(region, this.#path(['guilds', id]), signal);
	}

	async members(region: KillboardRegion, id: string, signal?: AbortSignal): Promise<GuildMember[]> {
		const answer = await this.get(region, this.#path(['guilds', id, 'members']), signal).catch(() => []);
		return list(answer)
			.map(record)
			.map((v) => ({
				name: str(v.Name),
				role: 'Member' as const,
				kill: num(v.KillFame),
				death: num(v.DeathFame),
				ip: Math.round(num(v.AverageItemPower))
			}))
			.sort((a, b) => b.kill - a.kill)
			.slice(0, 40);
	}

	async topKills(region: KillboardRegion, id: string, signal?: AbortSignal): Promise<KillEvent[]> {
		const answer = await this.get(region, this.#path(['guilds', id, 'top'], { range: 'week', limit: 8 }), signal).catch(
			() => []
		);
		return list(answer).map(killEvent).slice(0, 8);
	}

	async battles(region: KillboardRegion, query: BattleQuery, signal?: AbortSignal): Promise<unknown> {
		return this.get(
			region,
			this.#path(['battles'], {
				range: query.range,
				offset: query.offset,
				limit: query.limit,
				sort: query.sort,
				guildId: query.guildId,
				allianceId: query.allianceId,
				_: query.fresh ? this.#now() : undefined
			}),
			signal
		);
	}

	/** A battle's kill events, page after page of 51 until one is short or empty, at most five; a failing page ends the list. */
	async battleEvents(region: KillboardRegion, id: string, signal?: AbortSignal): Promise<KillEvent[]> {
		const out: KillEvent[] = [];
		for (let page = 0; page < EVENT_PAGES; page++) {
			let rows: unknown[];
			try {
				rows = list(
					await this.get(
						region,
						this.#path(['events', 'battle', id], { offset: page * EVENTS_PAGE, limit: EVENTS_PAGE }),
						signal
					)
				);
			} catch {
				break;
			}
			out.push(...rows.map(killEvent));
			if (rows.length < EVENTS_PAGE) break;
		}
		return out;
	}

	/** The killboard site's page of a player, guild or battle ('' without a configured site). */
	killboardLink(region: KillboardRegion, kind: 'player' | 'guild' | 'battle', id: string): string {
		const site = this.#ports.sites[regionOf(region).id].replace(/\/+$/, '');
		return site ? `${site}/killboard${requestPath(kind, id)}` : '';
	}
}
