/** The tier label of an item: "T4" for items that never take an enchantment, "T4.1" otherwise. */
import { catalogueTable, craftLevels } from '$lib/game-data/catalogue';
import { baseIdOf, tierAndEnchantment } from '$lib/game-data/item-ids';

export function tierLabel(id: string): string {
	const { tier, enchantment } = tierAndEnchantment(id);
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
