/** Farming tables: seeds, animals and feed, with names in a locale. */
import { catalogueTable, craftLevels } from './catalogue';
import farmingText from './generated/farming';
import { itemIdFor } from './item-ids';
import { familyNameOfItem, localizedItemName, getLocale } from './item-names.svelte';
import { lazyTable } from './lazy';

export interface Seed {
	seedId: string;
	productId: string;
	baseId: string;
	tier: number;
	category: 'farm' | 'herbgarden';
	focusCost: number;
	farmBonus: number;
	seedReturnChance: number;
	growtime: number;
	fame: number;
	basePrice: number;
}

export interface Animal {
	kind: 'meat' | 'product' | 'mount';
	babyId: string;
	grownId: string;
	baseId: string;
	tier: number;
	species: string;
	subcat: string;
	foodCategory: string;
	favoriteFeedId: string;
	nutritionMax: number;
	secondsPerNutrition: number;
	baseOffspring: number;
	offspringAmount: number;
	farmBonus: number;
	growFocusCost: number;
	maxCycles: number;
	growtime: number;
	fame: number;
	basePrice: number;
	id: string;
	productId: string;
	productPerCraft: number;
	craftFocusCost: number;
	productiontime: number;
	/** Materials of a mount's craft besides the grown animal: id, count and category (leather, planks, cloth, metal). */
	mats: [string, number, string?][];
}

export interface Feed {
	id: string;
	tier: number;
	nutrition: number;
	sub: string;
	diet: 'plants' | 'meat' | 'mount';
}

interface FarmingTables {
	seeds: Seed[];
	animals: Animal[];
	feed: Feed[];
	/** By crop or animal base name: the cities whose production bonus boosts it. */
	bonusCities?: Record<string, string[]>;
}

const tables = lazyTable<FarmingTables>(farmingText);

export function seeds(locale: string = getLocale()) {
	return tables().seeds.map((s) => ({
		...s,
		name: familyNameOfItem(s.seedId, locale),
		productName: localizedItemName(s.productId, locale)
	}));
}

export function animals(kind: Animal['kind'], locale: string = getLocale()) {
	return tables()
		.animals.filter((a) => a.kind === kind)
		.map((a) => ({
			...a,
			name: familyNameOfItem(a.babyId, locale),
			grownName: localizedItemName(a.grownId, locale),
			productName: localizedItemName(a.productId, locale),
			mats: a.mats.map(([id, count, category]) => ({
				id,
				count,
				category: category ?? '',
				name: localizedItemName(id, locale)
			}))
		}));
}

/** Feed of a diet, by tier and then name. */
export function feed(diet: Feed['diet'], locale: string = getLocale()) {
	return tables()
		.feed.filter((f) => f.diet === diet)
		.map((f) => ({ ...f, name: localizedItemName(f.id, locale) }))
		.sort((a, b) => a.tier - b.tier || a.name.localeCompare(b.name, locale));
}

/** The cities whose production bonus boosts a crop or an animal base name (none when unknown). */
export function bonusCitiesOf(base: string): readonly string[] {
	return tables().bonusCities?.[base.toUpperCase()] ?? [];
}

/** The requested tier when allowed (or without a list), else the closest one, the first of equals. */
export function nearestAllowedTier(tier: number, allowed?: readonly number[]): number {
	if (!allowed || allowed.length === 0 || allowed.includes(tier)) return tier;
	return allowed.reduce((best, t) => (Math.abs(t - tier) < Math.abs(best - tier) ? t : best));
}

/** Tier and enchantment combinations of a base: each tier's craft levels, 0 alone without any. */
export function tierEnchantments(base: string, tiers: readonly number[]): { tier: number; enchantment: number }[] {
	return tiers.flatMap((tier) => {
		const levels = craftLevels(itemIdFor(base, tier));
		return (levels.length ? levels : [0]).map((enchantment) => ({ tier, enchantment }));
	});
}

export function isRefinedResource(base: string, tier: number): boolean {
	return catalogueTable()[itemIdFor(base, tier)]?.shopsubcategory1 === 'refinedresources';
}

export function itemValueOf(id: string): number {
	return catalogueTable()[id.toUpperCase()]?.itemValue ?? 0;
}

export function maxQualityOf(id: string): number {
	return catalogueTable()[id.toUpperCase()]?.maxQuality ?? 1;
}
