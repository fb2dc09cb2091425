/**
 * The prices of one pricing page: a synced table and histories for its items, with the cache's newer
 * live quotes laid over them when a price is read.
 */
import { cityName } from '$lib/domain/markets/places';
import type { PriceTable, TimeTable } from '$lib/domain/markets/quotes';
import type { MarketCache } from './cache';
import { isMarketDataOff, PRICES_OFF_KEY } from './client';
import { liveQuoteTime, priceFor, type PriceKind } from './prices';
import type { PriceRow } from './rows';
import { priceTableOf, type HistoryAggregate } from './tables';

export const SYNC_MAX_AGE_MS = 300000;

export interface PriceSyncDeps {
	host: () => string;
	fetchPrices: (
		host: string,
		ids: readonly string[],
		options: { maxAgeMs: number }
	) => Promise<{ table: PriceTable; times: TimeTable }>;
	fetchHistory: (host: string, ids: readonly string[], days: number) => Promise<Map<string, HistoryAggregate>>;
	cache: MarketCache;
	/** Resolves once the sale qualities and estimation cities are known. */
	settingsReady: () => Promise<void>;
	qualities: () => readonly number[];
	cities: () => readonly string[];
	message: (key: string) => string;
	now?: () => number;
}

export class PriceSync {
	table = $state.raw<PriceTable>({});
	times = $state.raw<TimeTable>({});
	histories = $state.raw<Map<string, HistoryAggregate>>(new Map());
	syncing = $state(false);
	lastSync = $state(0);
	failed = $state(false);
	/** The last sync found no market-data service named for the region: prices are off in this build. */
	off = $state(false);
	#host: string | null = null;
	readonly #deps: PriceSyncDeps;
	readonly #failedKey: string | null;
	readonly #cacheFirst: boolean;
	readonly #now: () => number;

	constructor(deps: PriceSyncDeps, options: { failedKey?: string; cacheFirst?: boolean } = {}) {
		this.#deps = deps;
		this.#failedKey = options.failedKey ?? null;
		this.#cacheFirst = options.cacheFirst ?? false;
		this.#now = deps.now ?? Date.now;
	}

	get error(): string | null {
		if (this.off) return this.#deps.message(PRICES_OFF_KEY);
		return this.failed && this.#failedKey ? this.#deps.message(this.#failedKey) : null;
	}

	get hasPrices(): boolean {
		return Object.keys(this.table).length > 0;
	}

	async sync(ids: readonly string[], days = 7, done?: (host: string) => void): Promise<void> {
		if (this.syncing) return;
		this.syncing = true;
		this.failed = false;
		this.off = false;
		try {
			await this.#deps.settingsReady();
			if (ids.length) {
				const host = this.#deps.host();
				const [prices, histories] = await Promise.all([
					this.#deps.fetchPrices(host, ids, { maxAgeMs: SYNC_MAX_AGE_MS }),
					this.#deps.fetchHistory(host, ids, days)
				]);
				this.table = prices.table;
				this.times = prices.times;
				this.histories = histories;
				this.#host = host;
				done?.(host);
			}
			this.lastSync = this.#now();
		} catch (error) {
			if (isMarketDataOff(error)) this.off = true;
			else {
				console.error('Price sync failed:', error);
				this.failed = true;
			}
		} finally {
			this.syncing = false;
		}
	}

	#liveTime(item: string, city: string, type: PriceKind): number {
		const host = this.#host ?? this.#deps.host();
		const rows = this.#deps.cache.recent<PriceRow>('prices', host, item, this.#now());
		return liveQuoteTime(rows, city, type, this.#now(), this.#deps.qualities());
	}

	/** The item's table: the cache's rows win when asked to, or when a live quote is newer than the sync. */
	#tableFor(item: string, city: string, type: PriceKind): PriceTable {
		const host = this.#host ?? this.#deps.host();
		const rows = this.#deps.cache.recent<PriceRow>('prices', host, item, this.#now());
		if (!rows?.length) return this.table;
		const newer = this.#liveTime(item, city, type) > (this.times[`${item}|${city}`] ?? 0);
		if (!this.#cacheFirst && !newer) return this.table;
		return { ...this.table, ...priceTableOf(new Map([[item, rows]])).table };
	}

	select(item: string, cityId: string, type: PriceKind): number {
		const city = cityName(cityId);
		return priceFor(
			this.#tableFor(item, city, type),
			this.histories,
			item,
			city,
			type,
			this.#deps.qualities(),
			this.#deps.cities()
		);
	}

	priceTime(item: string, cityId: string, type: PriceKind): number {
		if (type === 'Avg' || type === 'Estimation') return 0;
		const city = cityName(cityId);
		const synced = this.times[`${item}|${city}`] ?? 0;
		const live = this.#liveTime(item, city, type);
		return live > synced ? live : synced;
	}

	dailyQty(item: string, cityId: string, qualities?: readonly number[]): number {
		const aggregate = this.histories.get(`${item}|${cityName(cityId)}`);
		if (!aggregate) return 0;
		return Object.entries(aggregate.byQuality)
			.filter(([q]) => !qualities?.length || qualities.includes(Number(q)))
			.reduce((sum, [, f]) => sum + f.qty, 0);
	}

	stamp(item: string, cityId: string, at: number): void {
		const key = `${item}|${cityName(cityId)}`;
		if (at > (this.times[key] ?? 0)) this.times = { ...this.times, [key]: at };
	}

	touch(): void {
		this.lastSync = this.#now();
	}

	reapply(apply: (host: string) => void): void {
		if (this.#host !== null && !this.syncing) apply(this.#host);
	}
}
