/**
 * The item picker's rules: where it opens, what a search finds, what picking a family gives, and the level
 * text of a picked item. The dialog and the field only draw them.
 */
import { foldText } from '$lib/platform/formats/text';

export interface PickerFamily {
	baseId: string;
	name: string;
	tiers: readonly number[];
}

export interface PickerCategory {
	id: string;
	name: string;
	subcategories: readonly { id: string; name: string; families: readonly PickerFamily[] }[];
}

export interface PickerValue {
	baseId: string;
	tier: number;
	enchant: number;
	quality: number;
}

/** What a picker lets the user choose besides the item; none of it: the item alone. */
export interface PickerLevels {
	maxEnchant?: (baseId: string, tier: number) => number;
	qualities?: readonly number[];
	/** Offers the tier choice alone (no enchantment, no quality). */
	tierOnly?: boolean;
}

export const hasLevels = (levels: PickerLevels | undefined) =>
	!!levels && (levels.tierOnly || levels.maxEnchant !== undefined || (levels.qualities?.length ?? 0) > 0);

export const SEARCH_LIMIT = 100;

/** The category and subcategory holding the selection's family; else the first category and its first subcategory. */
export function openingPlace(
	categories: readonly PickerCategory[],
	selection: PickerValue | null
): { category: string | null; subcategory: string | null } {
	if (selection)
		for (const c of categories)
			for (const s of c.subcategories)
				if (s.families.some((f) => f.baseId === selection.baseId)) return { category: c.id, subcategory: s.id };
	const first = categories[0];
	return { category: first?.id ?? null, subcategory: first?.subcategories[0]?.id ?? null };
}

export interface SearchHit {
	family: PickerFamily;
	/** The category's name, " › " and the subcategory's name. */
	place: string;
}

/** Families of every category whose name or base id holds the trimmed query; at most 100. */
export function searchFamilies(categories: readonly PickerCategory[], query: string): SearchHit[] {
	const q = foldText(query.trim());
	if (!q) return [];
	const hits: SearchHit[] = [];
	for (const c of categories)
		for (const s of c.subcategories)
			for (const f of s.families) {
				if (!foldText(f.name).includes(q) && !foldText(f.baseId).includes(q)) continue;
				hits.push({ family: f, place: `${c.name} › ${s.name}` });
				if (hits.length >= SEARCH_LIMIT) return hits;
			}
	return hits;
}

/** The tier a family's icon shows: the selection's when it is the selection's family, else its lowest (4 without tiers). */
export function iconTier(family: PickerFamily, selection: PickerValue | null): { tier: number; enchant: number } {
	if (selection && selection.baseId === family.baseId) return { tier: selection.tier, enchant: selection.enchant };
	return { tier: family.tiers.length ? Math.min(...family.tiers) : 4, enchant: 0 };
}

/** The enchantment a family allows at a tier, within the picker's levels (0 without an enchantment rule). */
export function maxEnchantOf(levels: PickerLevels | undefined, baseId: string, tier: number): number {
	return levels?.maxEnchant ? Math.max(0, levels.maxEnchant(baseId, tier)) : 0;
}

/** Picking a family keeps what it can of the selection: its tier, quality and (clamped) enchantment. */
export function pickFamily(family: PickerFamily, selection: PickerValue | null, levels?: PickerLevels): PickerValue {
	const tier =
		selection && family.tiers.includes(selection.tier)
			? selection.tier
			: (family.tiers.find((t) => t >= 4) ?? family.tiers[0] ?? 4);
	const allowed = levels?.qualities ?? [];
	const quality = selection && allowed.includes(selection.quality) ? selection.quality : (allowed[0] ?? 1);
	const enchant = Math.min(selection?.enchant ?? 0, maxEnchantOf(levels, family.baseId, tier));
	return { baseId: family.baseId, tier, enchant, quality };
}

/** A new tier keeps the selection, its enchantment clamped to what that tier allows. */
export function withTier(selection: PickerValue, tier: number, levels?: PickerLevels): PickerValue {
	return { ...selection, tier, enchant: Math.min(selection.enchant, maxEnchantOf(levels, selection.baseId, tier)) };
}

/** "4.1" when the picker offers enchantments, else "T4"; then " · " and the quality's name when it offers qualities. */
export function levelText(
	value: PickerValue,
	levels: PickerLevels | undefined,
	qualityName: (quality: number) => string
): string {
	const tier = levels?.maxEnchant ? `${value.tier}.${value.enchant}` : `T${value.tier}`;
	return levels?.qualities?.length ? `${tier} · ${qualityName(value.quality)}` : tier;
}
