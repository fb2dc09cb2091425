/** The item catalogue: tier, enchantment, weight, value, quality range, shop place, journal, craft levels. */
import itemsText from './generated/items';
import { baseIdOf } from './item-ids';
import { lazyTable } from './lazy';

export interface JournalInfo {
	type: 'WARRIOR' | 'HUNTER' | 'MAGE' | 'TOOLMAKER';
	tier: number;
	maxfame: number;
}

export interface CatalogueEntry {
	tier: number;
	enchantmentlevel: number;
	weight: number;
	itemValue: number;
	maxQuality: number;
	shopcategory: string;
	shopsubcategory1: string;
	shopsubcategory2: string;
	journal?: JournalInfo;
	craftLevels?: number[];
}

export type ItemInfo = Omit<CatalogueEntry, 'journal' | 'craftLevels'>;

let table = lazyTable<Record<string, CatalogueEntry>>(itemsText);
// Planners ask for the journal of every row on every change; the answer is the same until the table changes.
let journals = new Map<string, ItemJournal | null>();

/** Test hook: replaces the table. */
export function setCatalogueTable(next: Record<string, CatalogueEntry>) {
	table = lazyTable(next);
	journals = new Map();
}

export function catalogueTable(): Readonly<Record<string, CatalogueEntry>> {
	return table();
}

export function itemInfo(id: string): ItemInfo | null {
	const entry = table()[id.toUpperCase()];
	if (!entry) return null;
	const { journal: _journal, craftLevels: _levels, ...info } = entry;
	return info;
}

/** Weight in kilograms, 0 when unknown. */
export function itemWeight(id: string): number {
	return table()[id.toUpperCase()]?.weight ?? 0;
}

export interface ItemJournal extends JournalInfo {
	id: string;
	emptyId: string;
	fullId: string;
}

/** The crafter's journal of an item (or of its base id); the answer is shared and frozen. */
export function itemJournal(id: string): Readonly<ItemJournal> | null {
	const upper = id.toUpperCase();
	const known = journals.get(upper);
	if (known !== undefined) return known;
	const journal = table()[upper]?.journal ?? table()[baseIdOf(upper)]?.journal;
	const journalId = journal && `T${journal.tier}_JOURNAL_${journal.type}`;
	const found = journal
		? Object.freeze({ ...journal, id: journalId!, emptyId: `${journalId}_EMPTY`, fullId: `${journalId}_FULL` })
		: null;
	journals.set(upper, found);
	return found;
}

/** The enchantment levels that can be crafted (a copy; empty when unknown). */
export function craftLevels(id: string): number[] {
	return [...(table()[id.toUpperCase()]?.craftLevels ?? [])];
}
