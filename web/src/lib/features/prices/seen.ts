/**
 * Prices seen in game: the live sides the capture put into the market-data cache within the last day,
 * one entry per item and quality, and the buy-here-sell-there rows made from them.
 */
import type { PriceRow } from '$lib/domain/markets/rows';
import { BLACK_MARKET, CITY_IDS, MARKET_PLACES, type CityId } from '$lib/domain/markets/places';
import { compareProfit, type CompareSellType } from '$lib/domain/price-check/figures';

const DAY_MS = 86_400_000;
export const MAX_SEEN_ROWS = 500;

export interface SeenSide {
	price: number;
	at: number;
}

export interface SeenEntry {
	id: string;
	quality: number;
	/** The newest live side of the entry. */
	at: number;
	cities: Partial<Record<CityId, { sell: SeenSide | null; buy: SeenSide | null }>>;
}

const byName = new Map<string, CityId>(
	MARKET_PLACES.flatMap((p) => [[p.name.toLowerCase(), p.id] as [string, CityId], [p.id, p.id] as [string, CityId]])
);
const cityOf = (location: string): CityId | null => byName.get(location.trim().toLowerCase()) ?? null;

/** The live sides younger than a day of each item's cached rows: the lowest sell minimum and the highest buy maximum per city. */
export function seenEntries(cached: readonly { id: string; rows: readonly PriceRow[] }[], now: number): SeenEntry[] {
	const entries: SeenEntry[] = [];
	for (const { id, rows } of cached) {
		const byQuality = new Map<number, SeenEntry>();
		for (const [location, quality, sellMin, , , buyMax, sellAt, buyAt, sellLive, buyLive] of rows) {
			const city = cityOf(location);
			if (!city) continue;
			const sell = sellLive === 1 && sellMin > 0 && now - sellAt < DAY_MS ? { price: sellMin, at: sellAt } : null;
			const buy = buyLive === 1 && buyMax > 0 && now - buyAt < DAY_MS ? { price: buyMax, at: buyAt } : null;
			if (!sell && !buy) continue;
			let entry = byQuality.get(quality);
			if (!entry) byQuality.set(quality, (entry = { id, quality, at: 0, cities: {} }));
			const kept = entry.cities[city] ?? { sell: null, buy: null };
			if (sell && (!kept.sell || sell.price < kept.sell.price)) kept.sell = sell;
			if (buy && (!kept.buy || buy.price > kept.buy.price)) kept.buy = buy;
			entry.cities[city] = kept;
			entry.at = Math.max(entry.at, sell?.at ?? 0, buy?.at ?? 0);
		}
		entries.push(...byQuality.values());
	}
	return entries.sort((a, b) => b.at - a.at || (a.id < b.id ? -1 : a.id > b.id ? 1 : a.quality - b.quality));
}

const EQUIPMENT_CATEGORIES = new Set(['weapons', 'head', 'armors', 'shoes', 'offhands', 'capes', 'bags']);
const GATHERING_GEAR = new Set([
	'gathering_head',
	'gathering_armor',
	'gathering_shoes',
	'gathering_capes',
	'picks',
	'hammer',
	'axes',
	'sickle',
	'knifes',
	'fishingrods'
]);

/** Whether an item of a shop category and subcategory is equipment: gear, bags, and the gatherers' gear and tools. */
export const isEquipment = (category: string, subcategory: string) =>
	EQUIPMENT_CATEGORIES.has(category) || (category === 'gathering' && GATHERING_GEAR.has(subcategory));

export interface SeenCompare {
	buyCity: CityId;
	sellCity: CityId;
	/** "Avg" is not offered for seen items: the caller passes the last other type. */
	sellType: Exclude<CompareSellType, 'Avg'>;
	premium: boolean;
	best: boolean;
}

export interface SeenRow {
	id: string;
	quality: number;
	buyCity: CityId;
	sellCity: CityId;
	buy: number;
	sell: number;
	buyAt: number;
	sellAt: number;
	profit: number | null;
	profitPct: number | null;
}

function rowOf(entry: SeenEntry, buyCity: CityId, sellCity: CityId, options: SeenCompare): SeenRow {
	const bought = entry.cities[buyCity]?.sell ?? null;
	const sold =
		options.sellType === 'Buy Order' ? (entry.cities[sellCity]?.buy ?? null) : (entry.cities[sellCity]?.sell ?? null);
	const result = compareProfit(bought?.price ?? 0, sold?.price ?? 0, options.sellType, options.premium);
	return {
		id: entry.id,
		quality: entry.quality,
		buyCity,
		sellCity,
		buy: bought?.price ?? 0,
		sell: sold?.price ?? 0,
		buyAt: bought?.at ?? 0,
		sellAt: sold?.at ?? 0,
		profit: result?.profit ?? null,
		profitPct: result?.profitPct ?? null
	};
}

/**
 * The rows of the seen entries: with "best", each at its most profitable pair of a buy city (not the black
 * market) and another sell city, most profit first; otherwise at the chosen cities, rows with both prices
 * first. At most 500.
 */
export function seenRows(entries: readonly SeenEntry[], options: SeenCompare): SeenRow[] {
	if (options.best) {
		const rows: SeenRow[] = [];
		for (const entry of entries) {
			let best: SeenRow | null = null;
			for (const buyCity of CITY_IDS) {
				if (buyCity === BLACK_MARKET || !entry.cities[buyCity]?.sell) continue;
				for (const sellCity of CITY_IDS) {
					if (sellCity === buyCity) continue;
					const row = rowOf(entry, buyCity, sellCity, options);
					if (row.profit !== null && (!best || row.profit > (best.profit ?? -Infinity))) best = row;
				}
			}
			if (best) rows.push(best);
		}
		return rows.sort((a, b) => (b.profit ?? 0) - (a.profit ?? 0)).slice(0, MAX_SEEN_ROWS);
	}
	const rows = entries
		.map((entry) => rowOf(entry, options.buyCity, options.sellCity, options))
		.filter((r) => r.buy > 0 || r.sell > 0);
	const both = (r: SeenRow) => (r.buy > 0 && r.sell > 0 ? 0 : 1);
	return rows.sort((a, b) => both(a) - both(b)).slice(0, MAX_SEEN_ROWS);
}
