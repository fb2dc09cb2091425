/** Per-row quantities besides materials: focus, favourite food, journals and weight. */
import { itemJournal, itemWeight, type ItemJournal } from '$lib/domain/game-data/catalogue';
import type { RecipeSheet } from '$lib/domain/game-data/recipes';
import { itemIdFor } from '$lib/domain/game-data/item-ids';
import { NUTRITION_FACTOR } from './fees';
import { ceilUnits, num, qtyOf, ratio } from './numbers';
import { rowSheet } from './resources';
import type { CraftRow } from './types';

export const rowItemId = (row: CraftRow) => row.sheet?.uniquename ?? itemIdFor(row.base, row.tier);

export function focusCostFor(row: CraftRow, qty: number, focusReductionOf?: (itemId: string) => number): number {
	return row.useFocus ? focusFrom(rowSheet(row), rowItemId(row), qty, focusReductionOf) : 0;
}

/** Focus of crafts with focus, for a known sheet. */
export function focusFrom(
	sheet: RecipeSheet | null,
	itemId: string,
	qty: number,
	focusReductionOf?: (itemId: string) => number
): number {
	if (sheet && !sheet.station) return 0;
	const factor = focusReductionOf ? focusReductionOf(itemId) : 1;
	const multiplier = Number.isFinite(factor) ? factor : 1;
	return ceilUnits(Math.max(0, num(sheet?.focus) * multiplier * qtyOf(qty)));
}

export type JournalType = 'WARRIOR' | 'HUNTER' | 'MAGE' | 'TOOLMAKER';

/** The favourite meal of each journal type; a favourite meal restores double nutrition. */
export const FAVOURITE_MEALS: Readonly<Record<JournalType, { id: string; tier: number; nutrition: number }>> = {
	TOOLMAKER: { id: 'T4_MEAL_SALAD', tier: 4, nutrition: 252 },
	WARRIOR: { id: 'T6_MEAL_STEW', tier: 6, nutrition: 272 },
	MAGE: { id: 'T6_MEAL_SANDWICH', tier: 6, nutrition: 243 },
	HUNTER: { id: 'T6_MEAL_SALAD', tier: 6, nutrition: 756 }
};

export interface FoodUnits {
	nutrition: number;
	meals: number;
	mealId: string | null;
}

export function foodUnitsFor(row: CraftRow, qty: number): FoodUnits {
	return foodFrom(rowSheet(row), itemJournal(rowItemId(row)), qty);
}

export function foodFrom(sheet: RecipeSheet | null, journal: ItemJournal | null, qty: number): FoodUnits {
	const nutrition = sheet?.station ? num(sheet.itemValue) * NUTRITION_FACTOR * qtyOf(qty) : 0;
	const meal = journal ? FAVOURITE_MEALS[journal.type] : undefined;
	if (!meal) return { nutrition, meals: 0, mealId: null };
	return { nutrition, meals: ratio(nutrition, 2 * meal.nutrition), mealId: meal.id };
}

export function journalsProducedFor(row: CraftRow, qty: number): number {
	if (!row.journal) return 0;
	return journalsFrom(rowSheet(row), itemJournal(rowItemId(row)), qty);
}

export function journalsFrom(sheet: RecipeSheet | null, journal: ItemJournal | null, qty: number): number {
	if (!journal) return 0;
	return ratio(Math.max(0, num(sheet?.journalFame)) * qtyOf(qty), num(journal.maxfame));
}

export function weightCostFor(row: CraftRow, qty: number): number {
	const journal = row.journal ? itemJournal(rowItemId(row)) : null;
	const sheet = rowSheet(row);
	return weightFrom(sheet, rowItemId(row), journal, journalsFrom(sheet, journal, qty), qty);
}

/** Weight of the items made, plus the full journals when the row takes them (journal given). */
export function weightFrom(
	sheet: RecipeSheet | null,
	itemId: string,
	journal: ItemJournal | null,
	journals: number,
	qty: number
): number {
	const items = qtyOf(qty) * Math.max(1, num(sheet?.amount) || 1);
	const weight = num(sheet?.weight ?? itemWeight(itemId)) * items;
	return journal ? weight + journals * itemWeight(journal.fullId) : weight;
}
