/**
 * The tier label of an item: "T4" for items that never take an enchantment (below tier 4 nothing does),
 * "T4.1" otherwise; and the one way a page names an item with its level.
 */
import { catalogueTable, craftLevels } from '$lib/domain/game-data/catalogue';
import { localizedItemName } from '$lib/domain/game-data/item-names.svelte';
import { baseIdOf, tierAndEnchantment } from '$lib/domain/game-data/item-ids';

export function tierLabel(id: string): string {
	const { tier, enchantment } = tierAndEnchantment(id);
	if (tier < 4 && enchantment === 0) return `T${tier}`;
	const levels = craftLevels(id);
	const base = baseIdOf(id).toUpperCase();
	const hasEnchantedVariant = `${base}_LEVEL1` in catalogueTable();
	if (levels.length > 0 && levels.every((l) => l === 0) && !hasEnchantedVariant) return `T${tier}`;
	return `T${tier}.${enchantment}`;
}

/** What a copy of the item name puts on the clipboard: the name, a space and the label without "T". */
export function copiedName(name: string, label: string): string {
	return `${name} ${label.replace(/^T/, '')}`;
}

/** The item's name followed by its tier label: "Adept's Metal Bar T4.1". */
export function itemLabel(id: string, locale?: string): string {
	return `${localizedItemName(id, locale)} ${tierLabel(id)}`;
}
