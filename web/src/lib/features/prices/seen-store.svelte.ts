/**
 * The "seen in game" source of the price check (desktop only): the entries of the live quotes in the
 * market-data cache of the current region, worked out again 500 ms after the cached prices change.
 */
import { readTabJson, writeTabJson } from '$lib/platform/storage/tab-store';
import { itemInfo } from '$lib/domain/game-data/catalogue';
import { baseIdOf } from '$lib/domain/game-data/item-ids';
import { marketCache } from '$lib/domain/markets/market-data';
import type { PriceRow } from '$lib/domain/markets/rows';
import { region, regionHost } from '$lib/domain/markets/region.svelte';
import { isEquipment, seenEntries, seenRows, type SeenCompare, type SeenEntry, type SeenRow } from './seen';

export const SEEN_EQUIPMENT_KEY = 'tq-manager/prices-seen-equipment';
export const SEEN_BEST_KEY = 'tq-manager/prices-seen-best';
const RECOMPUTE_MS = 500;

const equipment = (id: string) => {
	const info = itemInfo(id.replace(/@\d+$/, '')) ?? itemInfo(baseIdOf(id));
	return !!info && isEquipment(info.shopcategory, info.shopsubcategory1);
};

export class PriceSeen {
	equipmentOnly = $state(readTabJson<unknown>(SEEN_EQUIPMENT_KEY, true) !== false);
	best = $state(readTabJson<unknown>(SEEN_BEST_KEY, false) === true);
	entries = $state.raw<SeenEntry[]>([]);
	#started = false;
	#timer: ReturnType<typeof setTimeout> | null = null;

	/** Reads the cache now and follows its price changes from then on. */
	start(): void {
		if (this.#started) return;
		this.#started = true;
		this.#recompute();
		marketCache.onChange((kind) => {
			if (kind.split(':')[0] !== 'prices' || this.#timer !== null) return;
			this.#timer = setTimeout(() => {
				this.#timer = null;
				this.#recompute();
			}, RECOMPUTE_MS);
		});
	}

	#recompute(): void {
		const host = regionHost(region.current);
		const now = Date.now();
		const cached = marketCache
			.idsOf('prices', host, now)
			.map((id) => ({ id, rows: marketCache.recent<PriceRow>('prices', host, id, now) ?? [] }));
		this.entries = seenEntries(cached, now);
	}

	setEquipmentOnly(on: boolean): void {
		this.equipmentOnly = on;
		writeTabJson(SEEN_EQUIPMENT_KEY, on);
	}

	setBest(on: boolean): void {
		this.best = on;
		writeTabJson(SEEN_BEST_KEY, on);
	}

	/** The entries the switches let through. */
	get shown(): SeenEntry[] {
		return this.equipmentOnly ? this.entries.filter((e) => equipment(e.id)) : this.entries;
	}

	rows(compare: Omit<SeenCompare, 'best'>): SeenRow[] {
		return seenRows(this.shown, { ...compare, best: this.best });
	}

	/** The empty state's title and hint keys when there are no rows. */
	emptyKeys(): { title: string; hint: string } {
		if (this.equipmentOnly && this.entries.length > 0 && this.shown.length === 0)
			return { title: 'prices.seen.noEquipmentTitle', hint: 'prices.seen.noEquipmentHint' };
		if (this.best && this.shown.length > 0) return { title: 'prices.seen.noPairTitle', hint: 'prices.seen.noPairHint' };
		return { title: 'prices.seen.emptyTitle', hint: 'prices.seen.emptyHint' };
	}
}

export const priceSeen = new PriceSeen();
