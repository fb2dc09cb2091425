/** The search of the add dialog over every category's families. */
import type { ShopMenuCategory } from '$lib/game-data/shop';

export interface FamilyChoice {
	baseId: string;
	name: string;
	tiers: number[];
	category: string;
	subcategory: string;
}

export const MAX_RESULTS = 100;

/** Lower case without accents, so "Épée" finds "epee". */
export function fold(text: string): string {
	return text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();
}

export function familiesOf(menu: readonly ShopMenuCategory[]): FamilyChoice[] {
	return menu.flatMap((c) =>
		c.subcategories.flatMap((s) => s.families.map((f) => ({ ...f, category: c.id, subcategory: s.id })))
	);
}

/** Families whose name or base id holds the query, accent- and case-insensitively; at most 100. */
export function searchFamilies(menu: readonly ShopMenuCategory[], query: string): FamilyChoice[] {
	const wanted = fold(query.trim());
	if (!wanted) return [];
	const out: FamilyChoice[] = [];
	for (const family of familiesOf(menu)) {
		if (fold(family.name).includes(wanted) || fold(family.baseId).includes(wanted)) out.push(family);
		if (out.length >= MAX_RESULTS) break;
	}
	return out;
}
