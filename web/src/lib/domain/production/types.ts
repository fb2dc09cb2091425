/** The shapes the production functions take: a crafting row, a material's price record, the options. */
import type { RecipeSheet } from '$lib/domain/game-data/recipes';
import type { ItemJournal } from '$lib/domain/game-data/catalogue';

export interface CraftRow {
	base: string;
	tier: number;
	enchant: number;
	/** A chosen recipe sheet, replacing the item's own. */
	sheet?: RecipeSheet | null;
	/** Number of crafts. */
	qty: number;
	/** Return rate in percent. */
	returnRate: number;
	useFocus: boolean;
	journal: boolean;
	sellCity: string;
	sellType: string;
	offMarket: boolean;
	/** Unit sell price of the item. */
	sellPrice: number;
	/** Station usage fee, silver per 100 nutrition. */
	craftTax: number;
	/** Marked to craft; absent counts as marked. */
	craft?: boolean;
}

/** Buy-side price of a material (or meal). */
export interface PriceRecord {
	manual: number;
	buyType?: string;
	unpriced?: boolean;
}

export type PriceOf = (uniqueName: string) => PriceRecord | null | undefined;

export interface JournalPrices {
	empty: number;
	emptyBuyType?: string;
	full: number;
	/** The sell type of the full journal, which sets its tax. */
	fullType?: string;
}

export interface RerollOptions {
	targetQuality: number | string;
	/** Quality points of the crafter (specializations); focus adds its own points on top. */
	qualityBonusOf?: (itemId: string) => number;
	/** Sell cities where rerolling is not counted. */
	skipCities?: readonly string[];
}

export interface TravelOptions {
	/** Travel tax of carrying these many items of the row. */
	taxFor: (units: number, row: CraftRow) => number;
	/** The carrier's own tax for the total weight of a plan. */
	carrierFor?: (totalWeight: number) => number;
}

export interface ProfitOptions {
	salesTaxPct?: number;
	includeUpgrade?: boolean;
	/** Counts the favourite meals a station craft consumes, priced by this function. */
	food?: { priceOf: PriceOf } | null;
	journalPriceOf?: (journal: ItemJournal) => JournalPrices | null | undefined;
	/** Specialization focus factor of an item (1 = no reduction). */
	focusReductionOf?: (itemId: string) => number;
	reroll?: RerollOptions | null;
	travel?: TravelOptions | null;
	/** The one quality meal of a plan (summaries only). */
	qualityFood?: { price: number } | null;
	fameFactor?: number;
}
