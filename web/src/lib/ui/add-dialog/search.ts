/** The search of the add dialog over every category's families. */
import { foldText } from '$lib/platform/formats/text';

export interface ShopMenuCategory {
	id: string;
	name: string;
	subcategories: { id: string; name: string; families: { baseId: string; name: string; tiers: number[] }[] }[];
}

export interface FamilyChoice {
	baseId: string;
	name: string;
	tiers: number[];
	category: string;
	subcategory: string;
}

export const MAX_RESULTS = 100;

export function familiesOf(menu: readonly ShopMenuCategory[]): FamilyChoice[] {
	return menu.flatMap((c) =>
		c.subcategories.flatMap((s) => s.families.map((f) => ({ ...f, category: c.id, subcategory: s.id })))
	);
}

/** Families whose name or base id holds the query, accent- and case-insensitively; at most 100. */
export function searchFamilies(menu: readonly ShopMenuCategory[], query: string): FamilyChoice[] {
	const wanted = foldText(query.trim());
	if (!wanted) return [];
	const out: FamilyChoice[] = [];
	for (const family of familiesOf(menu)) {
		if (foldText(family.name).includes(wanted) || foldText(family.baseId).includes(wanted)) out.push(family);
		if (out.length >= MAX_RESULTS) break;
	}
	return out;
}
