import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { catalogueTable, setCatalogueTable, type CatalogueEntry } from '$lib/domain/game-data/catalogue';
import { copiedName, itemLabel, tierLabel } from './tier-label';

const entry = (over: Partial<CatalogueEntry>): CatalogueEntry => ({
	tier: 4,
	enchantmentlevel: 0,
	weight: 1,
	itemValue: 1,
	maxQuality: 1,
	shopcategory: 'x',
	shopsubcategory1: 'y',
	shopsubcategory2: 'z',
	...over
});

let original: Record<string, CatalogueEntry>;
beforeAll(() => {
	original = { ...catalogueTable() };
	setCatalogueTable({
		T4_POTION: entry({ craftLevels: [0] }),
		T4_BAG: entry({ craftLevels: [0, 1, 2] }),
		T4_PLANKS: entry({ craftLevels: [0] }),
		T4_PLANKS_LEVEL1: entry({ enchantmentlevel: 1, craftLevels: [1] }),
		T4_ORE: entry({}),
		T1_MAIN_SWORD: entry({ tier: 1 }),
		T2_MAIN_SWORD: entry({ tier: 2, craftLevels: [0] }),
		T4_MAIN_SWORD: entry({ craftLevels: [0, 1, 2, 3, 4] })
	});
});
afterAll(() => setCatalogueTable(original));

describe('tier labels', () => {
	it.each([
		['T4_POTION', 'T4'],
		['T4_BAG', 'T4.0'],
		['T4_BAG@2', 'T4.2'],
		['T4_PLANKS', 'T4.0'],
		['T4_PLANKS_LEVEL1', 'T4.1'],
		['T4_ORE', 'T4.0'],
		['T6_UNKNOWN', 'T6.0'],
		// Below tier 4 nothing takes an enchantment, whether the item is craftable or not.
		['T1_MAIN_SWORD', 'T1'],
		['T2_MAIN_SWORD', 'T2'],
		['T3_ORE', 'T3'],
		['T4_MAIN_SWORD', 'T4.0'],
		['T4_MAIN_SWORD@3', 'T4.3']
	])('%s reads %s', (id, label) => expect(tierLabel(id)).toBe(label));

	it('names enchanted resources apart by their labels', () => {
		expect(itemLabel('T4_PLANKS')).not.toBe(itemLabel('T4_PLANKS_LEVEL1'));
		expect(itemLabel('T4_PLANKS_LEVEL1').endsWith(' T4.1')).toBe(true);
	});

	it('copies the name and the label without its T', () => {
		expect(copiedName('Adept’s Bag', 'T4.2')).toBe('Adept’s Bag 4.2');
	});
});
