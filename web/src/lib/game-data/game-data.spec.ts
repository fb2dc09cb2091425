import { describe, expect, it, vi } from 'vitest';
import { catalogueTable, itemInfo, itemJournal, itemWeight } from './catalogue';
import { animals, feed, nearestAllowedTier, seeds } from './farming';
import {
	baseIdOf,
	enchantmentOf,
	familyBaseOf,
	itemIdFor,
	marketIdAtWith,
	marketIdWith,
	tierAndEnchantment,
	tierOf,
	withoutEnchantment,
	withoutTier
} from './item-ids';
import {
	familyName,
	gameItemName,
	loadItemLocale,
	localizedItemName,
	registerItemNames,
	setItemNameLoaders,
	shopCategoryName
} from './item-names.svelte';
import { lazyTable } from './lazy';
import { amountFor, materialsWithNames, recipeSheet, recipeTable, stationFor } from './recipes';
import { shopCategories, shopCategoryMenu } from './shop';

describe('item ids', () => {
	it.each([
		['T4_PLANKS_LEVEL2', 4, 2, 'T4_PLANKS_LEVEL2', 'T4_PLANKS', 'PLANKS_LEVEL2', 'PLANKS'],
		['T6_2H_BOW@3', 6, 3, 'T6_2H_BOW', 'T6_2H_BOW', '2H_BOW', '2H_BOW'],
		['T5_WOOD_LEVEL1@1', 5, 1, 'T5_WOOD_LEVEL1', 'T5_WOOD_LEVEL1', 'WOOD_LEVEL1', 'WOOD'],
		['QUESTITEM_TOKEN_WOLF', 0, 0, 'QUESTITEM_TOKEN_WOLF', 'QUESTITEM_TOKEN_WOLF', 'QUESTITEM_TOKEN_WOLF', 'QUESTITEM_TOKEN_WOLF']
	])('reads %s', (id, tier, enchant, plain, base, noTier, family) => {
		expect(tierOf(id)).toBe(tier);
		expect(enchantmentOf(id)).toBe(enchant);
		expect(withoutEnchantment(id)).toBe(plain);
		expect(baseIdOf(id)).toBe(base);
		expect(withoutTier(id)).toBe(noTier);
		expect(familyBaseOf(id)).toBe(family);
	});

	it('builds ids and prefers the "@" enchantment', () => {
		expect(itemIdFor('MAIN_SWORD', 5)).toBe('T5_MAIN_SWORD');
		expect(itemIdFor('SKIN_WOLF', 5)).toBe('SKIN_WOLF');
		expect(tierAndEnchantment('T4_PLANKS_LEVEL2@3')).toEqual({ tier: 4, enchantment: 3 });
	});

	it('adds the market level where the table asks for it', () => {
		const levels = { WOOD_LEVEL1: '145678', QUESTITEM_TOKEN_X: '2' };
		expect(marketIdWith(levels, 'T4_WOOD_LEVEL1')).toBe('T4_WOOD_LEVEL1@1');
		expect(marketIdWith(levels, 'T3_WOOD_LEVEL1')).toBe('T3_WOOD_LEVEL1');
		expect(marketIdWith(levels, 'T4_WOOD_LEVEL1@1')).toBe('T4_WOOD_LEVEL1@1');
		expect(marketIdWith(levels, 'QUESTITEM_TOKEN_X')).toBe('QUESTITEM_TOKEN_X@2');
		expect(marketIdAtWith(levels, 'T5_MAIN_SWORD@1', 3)).toBe('T5_MAIN_SWORD@3');
		expect(marketIdAtWith(levels, 'T5_WOOD_LEVEL1@2', 0)).toBe('T5_WOOD_LEVEL1@1');
	});
});

describe('item names', () => {
	registerItemNames('EN-US', {
		T4_PLANKS: { n: 'Adept’s Planks' },
		T4_PLANKS_LEVEL2: { n: 'Adept’s Uncommon Planks' },
		T4_WOOD_LEVEL1: { n: 'Adept’s Wood' },
		T6_2H_BOW: { n: "Master's Bow" },
		'@SHOPCATEGORY_WEAPONS': { n: 'Weapons' }
	});
	registerItemNames('FR-FR', { T4_PLANKS: { n: 'Planches d’adepte' }, '@FAMILY_2H_BOW': { n: 'Arc' } });

	it('falls back from the locale to EN-US, then to the base id, then to the words of the id', () => {
		expect(localizedItemName('T4_PLANKS_LEVEL2', 'FR-FR')).toBe('Adept’s Uncommon Planks');
		expect(localizedItemName('T4_PLANKS_LEVEL3', 'FR-FR')).toBe('Planches d’adepte');
		// The "_LEVEL" part stays when an "@" suffix follows it.
		expect(localizedItemName('T4_WOOD_LEVEL1@1', 'FR-FR')).toBe('Adept’s Wood');
		expect(localizedItemName('T5_SOMETHING_NEW', 'FR-FR')).toBe('SOMETHING NEW');
		expect(gameItemName('T4_PLANKS@2', 'FR-FR')).toBe('Planches d’adepte');
		expect(gameItemName('T4_PLANKS_LEVEL2', 'FR-FR')).toBeNull();
	});

	it('names families by their entry, else without the leading tier word', () => {
		expect(familyName('2H_BOW', 6, 'FR-FR')).toBe('Arc');
		expect(familyName('2H_BOW', 6, 'DE-DE')).toBe('Bow');
		expect(shopCategoryName('weapons', 'FR-FR')).toBe('Weapons');
		expect(shopCategoryName('refined_goods', 'FR-FR')).toBe('Refined Goods');
	});

	it('refuses a malformed entry', () => {
		expect(() => registerItemNames('KO-KR', { T4_X: { n: 5 as unknown as string } })).toThrow(
			'Locale "KO-KR" has a malformed entry: T4_X'
		);
	});

	it('loads EN-US for an unknown locale, and after a failed load', async () => {
		const loaded: string[] = [];
		setItemNameLoaders({
			'EN-US': async () => void loaded.push('EN-US'),
			'JA-JP': async () => {
				throw new Error('offline');
			}
		});
		await loadItemLocale('XX-YY');
		await expect(loadItemLocale('JA-JP')).rejects.toThrow('offline');
		expect(loaded).toEqual(['EN-US']);
	});
});

describe('lazy tables', () => {
	it('parse their text once, on first read', () => {
		const parse = vi.spyOn(JSON, 'parse');
		const table = lazyTable<{ a: number }>('{"a":1}');
		expect(parse).not.toHaveBeenCalled();
		expect(table().a).toBe(1);
		expect(table()).toBe(table());
		expect(parse).toHaveBeenCalledTimes(1);
		parse.mockRestore();
	});
});

describe('the sample world tables', () => {
	const catalogue = catalogueTable();

	it('resolve every recipe material and every shop family in the catalogue', () => {
		const recipes = Object.entries(recipeTable());
		expect(recipes.length).toBeGreaterThan(50);
		for (const [id, recipe] of recipes) {
			expect(catalogue[id], id).toBeDefined();
			for (const level of Object.values(recipe.levels)) {
				for (const [material] of [...level.materials, ...(level.upgrade ?? [])]) expect(catalogue[material], `${id}: ${material}`).toBeDefined();
			}
		}
		const families = shopCategories().flatMap((c) => c.subcategories.flatMap((s) => s.families));
		expect(shopCategories()).toHaveLength(15);
		for (const family of families) expect(catalogue[family.nameId], family.nameId).toBeDefined();
	});

	it('give sheets only at enchantments an item has', () => {
		const [id, recipe] = Object.entries(recipeTable()).find(([, r]) => r.levels['1'])!;
		const sheet = recipeSheet(id, 1)!;
		expect(sheet.uniquename).toBe(id);
		expect(sheet.enchantmentlevel).toBe(1);
		expect(sheet.nutrition).toBeCloseTo(sheet.station ? recipe.levels['1'].itemValue * 0.1125 : 0);
		expect(recipeSheet(id, 9)).toBeNull();
		expect(recipeSheet(id, 0.5)).toBeNull();
		expect(amountFor('NOTHING_HERE', 4, 9)).toBe(1);
		expect(stationFor('NOTHING_HERE', 4, 9)).toBe(true);
		expect(materialsWithNames(sheet, { withUpgrade: true }).length).toBeGreaterThan(0);
	});

	it('describe items, journals and farming', () => {
		const [gearId] = Object.entries(catalogue).find(([, e]) => e.journal)!;
		expect(itemJournal(gearId)).toMatchObject({ emptyId: expect.stringMatching(/^T\d_JOURNAL_[A-Z]+_EMPTY$/) });
		expect(catalogue[itemJournal(gearId)!.emptyId]).toBeDefined();
		expect(itemInfo(gearId)).not.toHaveProperty('journal');
		expect(itemWeight('NOTHING_HERE')).toBe(0);
		expect(seeds().length).toBeGreaterThan(0);
		expect(animals('mount').every((a) => catalogue[a.grownId])).toBe(true);
		const plants = feed('plants');
		expect(plants.map((f) => f.tier)).toEqual([...plants.map((f) => f.tier)].sort((a, b) => a - b));
		expect(nearestAllowedTier(6, [4, 8])).toBe(4);
		expect(nearestAllowedTier(7, [4, 8])).toBe(8);
		expect(nearestAllowedTier(3)).toBe(3);
	});

	it('name the shop menu in a locale', () => {
		const menu = shopCategoryMenu('EN-US');
		expect(menu.map((c) => c.id)).toContain('weapons');
	});
});
