/**
 * The festivities of the current price region for the header's daily bonus: read from the market-data
 * service, or handed over by the capture when it saw a newer list in game.
 */
import { parseFestivities, type FestivityList } from '$lib/domain/game-data/festivities';
import { isMarketDataOff } from '$lib/domain/markets/client';
import { marketDataClient } from '$lib/domain/markets/market-data';
import { region, regionHost, REGIONS } from '$lib/domain/markets/region.svelte';
import {
	activeActivities,
	activeBonuses,
	bonusPctOf,
	nextChange,
	type ActiveBonus
} from '$lib/domain/production/daily-bonus';

export type FestivalStatus = 'idle' | 'loading' | 'ready' | 'none' | 'error';
const RETRY_MS = 300_000;
const STALE_MS = 1_800_000;
/** The longest delay a browser timer keeps. */
const MAX_TIMER_MS = 2_147_483_647;

interface Held {
	list: FestivityList | null;
	status: FestivalStatus;
	at: number;
	source: 'tqdp' | 'game';
}

class Festivals {
	#held = $state<Record<string, Held>>({});
	#reading = new Map<string, Promise<void>>();
	#now = $state(Date.now());
	#timer: ReturnType<typeof setTimeout> | null = null;
	#followed = new Set<string>();

	/** Today's production bonuses of the current region, highest first. */
	get bonuses(): ActiveBonus[] {
		return activeBonuses(this.list, this.#now);
	}

	/** The running activity events of the current region. */
	get events() {
		return activeActivities(this.list, this.#now);
	}

	pctOf(category: string): number {
		return this.bonuses.find((b) => b.category === category)?.pct ?? 0;
	}

	/** The bonus today's festivities grant the item's category, else 0. */
	itemBonusPct = (itemId: string): number => bonusPctOf(this.bonuses, itemId);

	/** Loads the current region's list whenever the region changes and the page's setting asks for it; once per page. */
	follow(page: string, wanted: () => boolean): void {
		if (this.#followed.has(page) || typeof window === 'undefined') return;
		this.#followed.add(page);
		$effect.root(() => {
			$effect(() => {
				const current = region.current;
				if (wanted()) void this.load(current).catch((error) => console.warn('Loading the daily bonus failed:', error));
			});
		});
	}

	/** Wakes at the next festivity start or end (or expiry) plus a second, refreshes the clock and reloads. */
	#schedule(): void {
		if (typeof window === 'undefined') return;
		if (this.#timer) clearTimeout(this.#timer);
		const now = Date.now();
		const next = nextChange(this.list, now);
		if (next === null) return;
		this.#timer = setTimeout(
			() => {
				this.#timer = null;
				this.#now = Date.now();
				void this.load(region.current).catch((error) => console.warn('Loading the daily bonus failed:', error));
				this.#schedule();
			},
			Math.min(MAX_TIMER_MS, next - now + 1000)
		);
	}

	get status(): FestivalStatus {
		return this.#held[region.current]?.status ?? 'idle';
	}

	get list(): FestivityList | null {
		return this.#held[region.current]?.list ?? null;
	}

	/** Reads the current region's list when it is missing, stale or expired (not again within 5 min of a failure). */
	load(regionId: string = region.current): Promise<void> {
		if (!REGIONS.some((r) => r.id === regionId)) return Promise.reject(new Error(`Unknown region ${regionId}`));
		const held = this.#held[regionId];
		const now = Date.now();
		this.#now = now;
		const expired = held?.list?.expiresAt != null && held.list.expiresAt <= now;
		if (held && (held.status === 'error' || held.status === 'none') && now - held.at < RETRY_MS)
			return Promise.resolve();
		if (held?.status === 'ready' && !expired && now - held.at < STALE_MS) return Promise.resolve();
		const running = this.#reading.get(regionId);
		if (running) return running;
		const read = (async () => {
			this.#held = {
				...this.#held,
				[regionId]: {
					list: held?.list ?? null,
					status: held?.list ? 'ready' : 'loading',
					at: held?.at ?? 0,
					source: held?.source ?? 'tqdp'
				}
			};
			try {
				const answer = await marketDataClient.get(`${regionHost(regionId)}/api/v2/stats/festivities`, null);
				const list = parseFestivities(answer);
				// A list the capture confirmed later stays.
				const kept = this.#held[regionId];
				if (kept?.source === 'game' && (kept.list?.confirmedAt ?? 0) > (list.confirmedAt ?? 0)) return;
				this.#held = {
					...this.#held,
					[regionId]: { list, status: list.events.length ? 'ready' : 'none', at: Date.now(), source: 'tqdp' }
				};
			} catch (error) {
				// No festival data, as a 404 says, or no market-data service named in this build at all.
				const none = (error as { status?: number }).status === 404 || isMarketDataOff(error);
				if (!none) console.warn('Loading the daily bonus failed:', error);
				const kept = this.#held[regionId];
				this.#held = {
					...this.#held,
					[regionId]: {
						list: kept?.list ?? null,
						status: kept?.list ? 'ready' : none ? 'none' : 'error',
						at: Date.now(),
						source: kept?.source ?? 'tqdp'
					}
				};
			} finally {
				this.#reading.delete(regionId);
				this.#schedule();
			}
		})();
		this.#reading.set(regionId, read);
		return read;
	}

	/** A list seen in game: {events in ms, at}; it replaces the held one when it is newer. */
	fromCapture(raw: unknown, regionId: string): void {
		const r = raw as { events?: unknown; at?: unknown } | null;
		if (!r || typeof r.at !== 'number') return;
		const list = parseFestivities({ Events: r.events });
		const held = this.#held[regionId];
		if ((held?.list?.confirmedAt ?? 0) >= r.at) return;
		this.#held = {
			...this.#held,
			[regionId]: {
				list: { ...list, confirmedAt: r.at },
				status: list.events.length ? 'ready' : 'none',
				at: Date.now(),
				source: 'game'
			}
		};
		this.#now = Date.now();
		this.#schedule();
	}
}

export const festivals = new Festivals();
