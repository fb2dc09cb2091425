/**
 * The price sources of the flip positions: the market-data tables of the last refresh, the market the
 * capture shows now, and the prices remembered from earlier refreshes.
 */
import { syncedSetting } from '$lib/domain/account/synced-setting.svelte';
import { fetchHistory, fetchPrices, pricePreferences } from '$lib/domain/markets/market-data';
import type { Histories } from '$lib/domain/markets/prices';
import type { PriceTable, TimeTable } from '$lib/domain/markets/quotes';
import { quotesFromMarketRows } from '$lib/domain/markets/quotes';
import { region, regionHost } from '$lib/domain/markets/region.svelte';
import { loadValue, saveValue } from '$lib/platform/storage/device';
import { isOpen, type Lot } from './lots';
import {
	DEFAULT_FLIP_PRICES,
	flipPriceOf,
	readFlipPriceSettings,
	readRemembered,
	rememberedKey,
	rememberPrices,
	type FlipPrice,
	type FlipPriceSettings,
	type QuoteOf,
	type Remembered,
	type SeenQuote
} from './prices';

const REMEMBERED_KEY = 'tq-manager:flip-prices';
const REFRESHED_KEY = 'tq-manager:flip-prices-refreshed';

export class FlipPriceSources {
	readonly settings = syncedSetting<FlipPriceSettings>(
		'market.flip-prices',
		DEFAULT_FLIP_PRICES,
		readFlipPriceSettings
	);
	refreshing = $state(false);
	refreshedAt = $state<number | null>(null);
	failed = $state(false);
	#table = $state.raw<PriceTable>({});
	#times = $state.raw<TimeTable>({});
	#histories = $state.raw<Histories>(new Map());
	#observed = $state.raw<Map<string, SeenQuote>>(new Map());
	#remembered = $state.raw<Map<string, Remembered>>(new Map());
	#loading: Promise<void> | null = null;

	load(): Promise<void> {
		this.#loading ??= (async () => {
			await this.settings.load();
			try {
				this.#remembered = readRemembered(await loadValue(REMEMBERED_KEY));
			} catch (error) {
				console.error(error instanceof Error ? error.message : error);
			}
			const at = await loadValue<number>(REFRESHED_KEY);
			if (typeof at === 'number' && Number.isFinite(at)) this.refreshedAt = at;
		})();
		return this.#loading;
	}

	/** The market rows of the capture's snapshot, or null when the capture stops. */
	setObservedMarket(rows: readonly unknown[] | null): void {
		const next = new Map<string, SeenQuote>();
		for (const q of quotesFromMarketRows(rows ?? []))
			next.set(`${q.id}|${q.quality}|${q.cityId}|${q.type}`, { price: q.price, at: q.at });
		this.#observed = next;
	}

	readonly quoteOf: QuoteOf = (itemId, quality, city, type) =>
		this.#observed.get(`${itemId}|${quality}|${city}|${type}`) ?? null;

	priceOf(lot: Lot): FlipPrice | null {
		return flipPriceOf(lot, {
			settings: this.settings.value,
			table: this.#table,
			times: this.#times,
			histories: this.#histories,
			estimationCities: pricePreferences().cities,
			seen: this.quoteOf,
			remembered: this.#remembered
		});
	}

	previousOf(lot: Lot): Remembered['previous'] | null {
		return this.#remembered.get(rememberedKey(lot, this.settings.value))?.previous ?? null;
	}

	/** Fetches the prices of the open lots' items and remembers what was found. */
	async refresh(lots: readonly Lot[]): Promise<void> {
		if (this.refreshing) return;
		const open = lots.filter(isOpen);
		const ids = [...new Set(open.map((l) => l.itemId))];
		if (ids.length === 0) return;
		this.refreshing = true;
		this.failed = false;
		try {
			await this.load();
			const host = regionHost(region.current);
			const settings = this.settings.value;
			const [prices, histories] = await Promise.all([
				fetchPrices(host, ids, { maxAgeMs: 300_000 }),
				settings.source === 'sell' ? Promise.resolve(new Map()) : fetchHistory(host, ids, settings.days)
			]);
			this.#table = prices.table;
			this.#times = prices.times;
			this.#histories = histories;
			const now = Date.now();
			const found = new Map<string, FlipPrice>();
			for (const lot of open) {
				const price = this.priceOf(lot);
				if (price) found.set(rememberedKey(lot, settings), price);
			}
			this.#remembered = rememberPrices(this.#remembered, found, now);
			this.refreshedAt = now;
			await saveValue(REMEMBERED_KEY, Object.fromEntries(this.#remembered));
			await saveValue(REFRESHED_KEY, now);
		} catch (error) {
			console.error('Refreshing the flip prices failed:', error);
			this.failed = true;
		} finally {
			this.refreshing = false;
		}
	}
}
