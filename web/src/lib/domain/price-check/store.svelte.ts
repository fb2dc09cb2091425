/**
 * The price check: the watched items (the "watch-items" resource), the page's settings and chosen
 * qualities, the prices and 90-day history fetched for them, and the live quotes of the capture on top.
 */
import { resourceCollection } from '$lib/domain/account/resource-collection';
import type { SyncedCollection } from '$lib/domain/account/synced-collection.svelte';
import { itemInfo } from '$lib/domain/game-data/catalogue';
import { enchantmentOf, itemIdFor, tierOf } from '$lib/domain/game-data/item-ids';
import { shopCategories } from '$lib/domain/game-data/shop';
import { isMarketDataOff, PRICES_OFF_KEY } from '$lib/domain/markets/client';
import { fetchPrices, fetchSeries, type SeriesPoint } from '$lib/domain/markets/market-data';
import { cityName, MARKET_PLACES, type CityId } from '$lib/domain/markets/places';
import { applyQuotes, type LiveQuote } from '$lib/domain/markets/quotes';
import { region, regionHost } from '$lib/domain/markets/region.svelte';
import { loadValue, saveValue } from '$lib/platform/storage/device';
import {
	cityRows,
	cityWindows,
	DEFAULT_SETTINGS,
	mergeByTime,
	readSettings,
	summaryCities,
	trendOf,
	type CityRow,
	type Fetched,
	type PriceCheckSettings
} from './figures';

export const MAX_WATCHED = 100;
const SETTINGS_KEY = 'tq-manager:price-check-settings';

export interface StoredWatch {
	baseId: string;
	tier: number;
	enchant: number;
	addedAt: number;
}

export interface WatchedItem extends StoredWatch {
	key: string;
	uniqueName: string;
	maxQuality: number;
}

function readWatch(raw: unknown): StoredWatch | null {
	const r = raw as Partial<StoredWatch> | null;
	if (
		!r ||
		typeof r.baseId !== 'string' ||
		r.baseId === '' ||
		typeof r.tier !== 'number' ||
		typeof r.addedAt !== 'number'
	)
		return null;
	return { baseId: r.baseId, tier: r.tier, enchant: typeof r.enchant === 'number' ? r.enchant : 0, addedAt: r.addedAt };
}

export function watchedItem(key: string, stored: StoredWatch): WatchedItem {
	const uniqueName = key.replace(/@\d+$/, '');
	return { ...stored, key, uniqueName, maxQuality: itemInfo(key)?.maxQuality ?? itemInfo(uniqueName)?.maxQuality ?? 1 };
}

export type PriceCheckEvent = 'quotes' | 'removed';

export interface PriceCheckDeps {
	items: SyncedCollection<StoredWatch>;
	host: () => string;
	regionId: () => string;
	fetchPrices: typeof fetchPrices;
	fetchSeries: typeof fetchSeries;
	loadSettings: () => Promise<unknown>;
	saveSettings: (value: PriceCheckSettings) => Promise<unknown>;
	now?: () => number;
}

function defaultDeps(): PriceCheckDeps {
	return {
		items: resourceCollection<StoredWatch>('watch-items', { path: ['watch-items'], read: readWatch }),
		host: () => regionHost(region.current),
		regionId: () => region.current,
		fetchPrices,
		fetchSeries,
		loadSettings: () => loadValue(SETTINGS_KEY),
		saveSettings: (value) => saveValue(SETTINGS_KEY, value)
	};
}

export class PriceCheck {
	settings = $state<PriceCheckSettings>({ ...DEFAULT_SETTINGS });
	qualities = $state<number[]>([4]);
	expandedKey = $state<string | null>(null);
	fetched = $state.raw<Fetched | null>(null);
	liveTimes = $state.raw<Map<string, number>>(new Map());
	syncing = $state(false);
	lastSync = $state<number | null>(null);
	error = $state<string | null>(null);
	loaded = $state(false);
	readonly #deps: PriceCheckDeps;
	#listeners: Record<PriceCheckEvent, Set<(payload: unknown) => void>> = { quotes: new Set(), removed: new Set() };
	#loading: Promise<void> | null = null;
	#settingsTouched = false;

	constructor(deps: PriceCheckDeps = defaultDeps()) {
		this.#deps = deps;
	}

	#now(): number {
		return (this.#deps.now ?? Date.now)();
	}

	get items(): WatchedItem[] {
		return this.#deps.items.list
			.filter((r) => r.data)
			.map((r) => watchedItem(r.id, r.data))
			.sort((a, b) => a.addedAt - b.addedAt || (a.key < b.key ? -1 : 1));
	}

	load(): Promise<void> {
		this.#loading ??= (async () => {
			const [, stored] = await Promise.all([this.#deps.items.load(), this.#deps.loadSettings().catch(() => null)]);
			// A change made while the saved settings were on their way wins over them.
			if (!this.#settingsTouched) this.settings = readSettings(stored);
			this.loaded = true;
		})();
		return this.#loading;
	}

	subscribe(event: PriceCheckEvent, listener: (payload: unknown) => void): () => void {
		this.#listeners[event].add(listener);
		return () => this.#listeners[event].delete(listener);
	}

	#emit(event: PriceCheckEvent, payload?: unknown): void {
		for (const listener of this.#listeners[event]) listener(payload);
	}

	updateSettings(change: Partial<PriceCheckSettings>): void {
		this.#settingsTouched = true;
		this.settings = readSettings({ ...this.settings, ...change });
		void this.#deps.saveSettings(this.settings);
	}

	setQuality(q: number): void {
		this.qualities = [q];
	}

	/** Toggles a quality; the last one is never removed. */
	toggleQuality(q: number): void {
		if (this.qualities.includes(q)) {
			if (this.qualities.length > 1) this.qualities = this.qualities.filter((x) => x !== q);
		} else this.qualities = [...this.qualities, q].sort((a, b) => a - b);
	}

	toggleExpanded(key: string): void {
		this.expandedKey = this.expandedKey === key ? null : key;
	}

	/** Adds item keys not yet watched, up to the limit of 100; answers how many were added. */
	async addKeys(keys: readonly string[]): Promise<number> {
		await this.load();
		const watched = new Set(this.#deps.items.rows.keys());
		const room = MAX_WATCHED - watched.size;
		const fresh = [...new Set(keys)].filter((k) => !watched.has(k)).slice(0, Math.max(0, room));
		const now = this.#now();
		await Promise.all(
			fresh.map((key, i) =>
				this.#deps.items.put(key, {
					baseId: key.replace(/^T\d+_/, '').replace(/@\d+$/, ''),
					tier: tierOf(key),
					enchant: enchantmentOf(key),
					addedAt: now + i
				})
			)
		);
		return fresh.length;
	}

	/** Each picked base item as its existing tier and enchantment variants, limited to the picked ones. */
	addFromMenu(
		baseIds: readonly string[],
		options: { tiers?: readonly number[]; enchants?: readonly number[] } = {}
	): Promise<number> {
		const families = new Map(
			shopCategories().flatMap((c) => c.subcategories.flatMap((s) => s.families.map((f) => [f.baseId, f] as const)))
		);
		const keys: string[] = [];
		for (const baseId of baseIds) {
			const family = families.get(baseId);
			const tiers = (family?.tiers ?? []).filter((tier) => !options.tiers?.length || options.tiers.includes(tier));
			const variants: string[] = [];
			for (const tier of tiers) {
				const id = itemIdFor(baseId, tier);
				for (const e of [0, 1, 2, 3, 4]) {
					if (options.enchants?.length && !options.enchants.includes(e)) continue;
					const key = e === 0 ? id : `${id}@${e}`;
					if (itemInfo(key)) variants.push(key);
				}
			}
			if (variants.length === 0 && family && family.tiers.length > 0) variants.push(itemIdFor(baseId, family.tiers[0]));
			keys.push(...variants);
		}
		return this.addKeys(keys);
	}

	async removeItem(key: string): Promise<void> {
		if (this.expandedKey === key) this.expandedKey = null;
		await this.#deps.items.remove(key);
		this.#emit('removed', key);
	}

	async clearItems(): Promise<void> {
		for (const item of this.items) await this.removeItem(item.key);
	}

	/** Fetches the prices and the 90-day history of every watched item on the current region's host. */
	async sync(): Promise<void> {
		if (this.syncing) return;
		await this.load();
		const keys = this.items.map((i) => i.key);
		if (keys.length === 0) return;
		this.syncing = true;
		this.error = null;
		try {
			const host = this.#deps.host();
			const [prices, history] = await Promise.all([
				this.#deps.fetchPrices(host, keys, { maxAgeMs: 300_000 }),
				this.#deps.fetchSeries(host, keys, 90, { now: this.#now() })
			]);
			this.fetched = { region: this.#deps.regionId(), table: prices.table, times: prices.times, history };
			this.lastSync = this.#now();
			this.#emit('quotes');
		} catch (error) {
			if (isMarketDataOff(error)) this.error = PRICES_OFF_KEY;
			else {
				console.error('Price sync failed:', error);
				this.error = 'prices.fetchFailed';
			}
		} finally {
			this.syncing = false;
		}
	}

	/** Applies the capture's fresh quotes of watched items; answers how many applied. */
	applyLiveQuotes(quotes: readonly LiveQuote[]): number {
		const wanted = new Set(this.items.map((i) => i.key));
		const used = quotes.filter((q) => wanted.has(q.id));
		if (used.length === 0) return 0;
		const base = this.fetched ?? { region: this.#deps.regionId(), table: {}, times: {}, history: {} };
		const applied = applyQuotes({
			priceTable: base.table,
			timeTable: base.times,
			quotes: used,
			wanted,
			cityOf: cityName
		});
		this.fetched = { ...base, table: applied.priceTable, times: applied.timeTable };
		const live = new Map(this.liveTimes);
		for (const q of used) live.set(`${q.id}|${q.cityId}`, Math.max(live.get(`${q.id}|${q.cityId}`) ?? 0, q.at));
		this.liveTimes = live;
		this.#emit('quotes');
		return used.length;
	}

	liveAt(key: string, cityIds: readonly CityId[] = []): number {
		const ids = cityIds.length ? cityIds : MARKET_PLACES.map((p) => p.id);
		return Math.max(0, ...ids.map((c) => this.liveTimes.get(`${key}|${c}`) ?? 0));
	}

	rowsAt(key: string, qualities: readonly number[] = this.qualities, days: number = this.settings.days): CityRow[] {
		if (!this.fetched) return [];
		return cityRows(this.fetched, key, {
			qualities,
			days,
			settings: this.settings,
			now: this.#now(),
			liveTimes: this.liveTimes
		});
	}

	/** The trend of the mean of the summary cities' merged series. */
	trendFor(key: string, chosen: readonly CityId[]) {
		if (!this.fetched) return null;
		const options = { qualities: this.qualities, days: this.settings.days, settings: this.settings, now: this.#now() };
		const cities = summaryCities(chosen);
		const perCity = cities.map((c) => mergeByTime(cityWindows(this.fetched!, key, cityName(c), options)));
		return trendOf(mergeByTime(perCity, this.settings.referenceIndex));
	}

	/** One chart line per chosen city (every market when none) that has points. */
	seriesFor(key: string, chosen: readonly CityId[], days: number): { cityId: CityId; points: SeriesPoint[] }[] {
		if (!this.fetched) return [];
		const options = { qualities: this.qualities, days, settings: this.settings, now: this.#now() };
		const ids = chosen.length ? chosen : MARKET_PLACES.map((p) => p.id);
		return ids
			.map((cityId) => ({ cityId, points: mergeByTime(cityWindows(this.fetched!, key, cityName(cityId), options)) }))
			.filter((s) => s.points.length > 0);
	}
}

export const priceCheck = new PriceCheck();
