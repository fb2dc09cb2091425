/**
 * Specialization effects looked up by item: which node and family an item belongs to, the focus factor a
 * craft of it gets, its quality points, the families of a list of items and a family's progress.
 */
import { itemInfo } from '$lib/domain/game-data/catalogue';
import { plainItemId, specOfItem, type CraftSpecFamily } from '$lib/domain/game-data/craft-specs';
import { num } from './numbers';
import { specEffect, type SpecEffect } from './specializations';

export type LevelOf = (nodeId: string) => number;

/** The effect of the item's node, or null when no node covers the item. */
export function specEffectOf(itemId: string, levelOf: LevelOf): SpecEffect | null {
	const found = specOfItem(itemId);
	return found ? specEffect(found.family, found.node, levelOf) : null;
}

/** What the item's focus is multiplied by: focusPct / 100, or 1 without a node or a level function. */
export function focusFactorOf(itemId: string, levelOf?: LevelOf | null): number {
	if (!levelOf) return 1;
	const effect = specEffectOf(itemId, levelOf);
	return effect ? effect.focusPct / 100 : 1;
}

/** Quality points of the item's node; without a node, 0 points, with quality when the item comes in qualities. */
export function qualityOf(itemId: string, levelOf: LevelOf): { qualityPoints: number; hasQuality: boolean } {
	const effect = specEffectOf(itemId, levelOf);
	if (effect) return { qualityPoints: effect.qualityPoints, hasQuality: effect.hasQuality };
	return { qualityPoints: 0, hasQuality: num((itemInfo(itemId) ?? itemInfo(plainItemId(itemId)))?.maxQuality) > 1 };
}

/** The family ids of the given items, once each. */
export function familiesOf(itemIds: Iterable<string>): Set<string> {
	const out = new Set<string>();
	for (const id of itemIds) {
		const found = specOfItem(id);
		if (found) out.add(found.family.id);
	}
	return out;
}

/** Sum of the specialization levels over 100 per specialization node (the mastery not counted). */
export function familyProgress(family: CraftSpecFamily, levelOf: LevelOf): { levels: number; maxLevels: number } {
	let levels = 0;
	for (const node of family.specs) levels += Math.min(100, Math.max(0, Math.round(num(levelOf(node.id)))));
	return { levels, maxLevels: 100 * family.specs.length };
}
