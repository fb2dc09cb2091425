/** The daily production bonus tables: which festivity grants which category what bonus, and each item's category. */
import bonusText from './generated/daily-bonus';
import { lazyTable } from './lazy';

export interface DailyBonusTable {
	festivities: { name: string; category: string; pct: number }[];
	/** An item to show for each category. */
	icons: Record<string, string>;
	activities: { name: string; buffs: { kind: string; pct: number }[] }[];
	/** Item base (no tier prefix, "_LEVEL" suffix or enchantment) -> category. */
	itemCategories: Record<string, string>;
}

let table = lazyTable<DailyBonusTable>(bonusText);
let byName: Map<string, { category: string; pct: number }> | null = null;
let activityByName: Map<string, DailyBonusTable['activities'][number]> | null = null;

/** Replaces the table (tests). */
export function setDailyBonusTable(next: DailyBonusTable): void {
	table = lazyTable(next);
	byName = null;
	activityByName = null;
}

export function dailyBonusTable(): Readonly<DailyBonusTable> {
	return table();
}

export function festivityOf(name: string): { category: string; pct: number } | null {
	byName ??= new Map(table().festivities.map((f) => [f.name, { category: f.category, pct: f.pct }]));
	return byName.get(name) ?? null;
}

export function activityOf(name: string): DailyBonusTable['activities'][number] | null {
	activityByName ??= new Map(table().activities.map((a) => [a.name, a]));
	return activityByName.get(name) ?? null;
}

/** "T4_MAIN_SWORD@2" and "T5_ARMOR_LEVEL3" -> "MAIN_SWORD", "ARMOR". */
export const bonusBaseOf = (itemId: string) =>
	itemId
		.toUpperCase()
		.replace(/^T\d+_/, '')
		.replace(/@\d+$/, '')
		.replace(/_LEVEL\d+$/, '');

export function categoryOfItem(itemId: string): string | null {
	return table().itemCategories[bonusBaseOf(itemId)] ?? null;
}
