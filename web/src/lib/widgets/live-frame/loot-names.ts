import type { LootItem } from '$lib/domain/live/loot-groups';

/**
 * The name a loot row shows: the one the capture gave with the pickup, which is what the player saw in the
 * game; the catalogue's name only when the capture gave none (the grouping then holds the item id).
 */
export function lootItemName(
	item: Pick<LootItem, 'itemId' | 'name'>,
	catalogueName: (itemId: string) => string | null
): string {
	const captured = item.name.trim();
	if (captured && captured !== item.itemId) return item.name;
	return (item.itemId ? catalogueName(item.itemId) : null) ?? item.name;
}
