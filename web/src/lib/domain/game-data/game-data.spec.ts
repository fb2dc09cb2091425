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
import { recipeSheet, recipeTable } from './recipes';
import { shopCategories, shopCategoryMenu } from './shop';

describe('item ids', () => {
	it.each([
		['T4_PLANKS_LEVEL2', 4, 2, 'T4_PLANKS_LEVEL2', 'T4_PLANKS', 'PLANKS_LEVEL2', 'PLANKS'],
		['T6_2H_BOW@3', 6, 3, 'T6_2H_BOW', 'T6_2H_BOW', '2H_BOW', '2H_BOW'],
		['T5_WOOD_LEVEL1@1', 5, 1, 'T5_WOOD_LEVEL1', 'T5_WOOD_LEVEL1', 'WOOD_LEVEL1', 'WOOD'],
		[
			'QUESTITEM_TOKEN_WOLF',
			0,
			0,
			'QUESTITEM_TOKEN_WOLF',
			'QUESTITEM_TOKEN_WOLF',
			'QUESTITEM_TOKEN_WOLF',
			'QUESTITEM_TOKEN_WOLF'
		]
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
				for (const [material] of [...level.materials, ...(level.upgrade ?? [])])
					expect(catalogue[material], `${id}: ${material}`).toBeDefined();
			}
		}
		const families = shopCategories().flatMap((c) => c.subcategories.flatMap((s) => s.families));
		expect(shopCategories()).toHaveLength(15);
		for (const family of families) expect(catalogue[family.nameId], family.nameId).toBeDefined();
	});

	// The sample world's crafting rules, as the world generator states them: a sword takes 16 bars and 8 planks
	// of its tier and enchantment, an enchanted one as many runes (1), souls (2) or relics (3) as it takes
	// materials; refined planks take wood by tier (T5: 3) and one plank of the tier below; a chest is made
	// in the inventory from 20 planks; a potion brews 5 from 2 × tier + 4 × enchantment carrots.
	it.each([
		[
			'T6_MAIN_SWORD',
			0,
			[
				['T6_METALBAR', 16],
				['T6_PLANKS', 8]
			],
			[]
		],
		[
			'T6_MAIN_SWORD',
			1,
			[
				['T6_METALBAR@1', 16],
				['T6_PLANKS@1', 8]
			],
			[['T6_RUNE', 24]]
		],
		[
			'T6_MAIN_SWORD',
			2,
			[
				['T6_METALBAR@2', 16],
				['T6_PLANKS@2', 8]
			],
			[['T6_SOUL', 24]]
		],
		[
			'T5_PLANKS',
			1,
			[
				['T5_WOOD@1', 3],
				['T4_PLANKS@1', 1]
			],
			[]
		],
		[
			'T3_PLANKS',
			0,
			[
				['T3_WOOD', 2],
				['T2_PLANKS', 1]
			],
			[]
		],
		['T4_FURNITUREITEM_CHEST', 0, [['T4_PLANKS', 20]], []],
		['T4_POTION_HEAL', 0, [['T4_CARROT', 8]], []]
	])('give %s at enchantment %i the materials of the world', (id, enchantment, materials, upgrade) => {
		const sheet = recipeSheet(id, enchantment)!;
		expect(sheet.materials.map((m) => [m.uniquename, m.count])).toEqual(materials);
		expect(sheet.upgradeMaterials.map((m) => [m.uniquename, m.count])).toEqual(upgrade);
		expect(sheet.materials.every((m) => m.returnable && m.enchantmentlevel === enchantment)).toBe(true);
		expect(sheet.upgradeMaterials.every((m) => !m.returnable)).toBe(true);
	});

	it('read the sheet of an item as the world values it', () => {
		expect(recipeSheet('T6_MAIN_SWORD', 1)).toMatchObject({
			tier: 6,
			enchantmentlevel: 1,
			amount: 1,
			itemValue: 1228.75,
			focus: 491.5,
			craftingFame: 1843.125,
			station: true,
			refined: false,
			weight: 5.25
		});
		expect(recipeSheet('T4_POTION_HEAL')).toMatchObject({ amount: 5, itemValue: 118, focus: 29.5, station: true });
		expect(recipeSheet('T4_POTION_HEAL')!.nutrition).toBeCloseTo(13.275);
		// Made in the inventory: no station, so no station nutrition.
		expect(recipeSheet('T4_FURNITUREITEM_CHEST')).toMatchObject({
			station: false,
			nutrition: 0,
			focus: null,
			itemValue: 657.5
		});
		expect(recipeSheet('T5_PLANKS')).toMatchObject({ refined: true, itemValue: 83, focus: 66.4 });
		expect(recipeSheet('t5_planks')).toBe(recipeSheet('T5_PLANKS'));
		// Only enchantments the item has.
		expect(recipeSheet('T4_FURNITUREITEM_CHEST', 1)).toBeNull();
		expect(recipeSheet('T5_PLANKS', 0.5)).toBeNull();
		expect(recipeSheet('T4_POTION_HEAL')?.amount).toBe(5);
		expect(recipeSheet('T4_FURNITUREITEM_CHEST')?.station).toBe(false);
		const sword = recipeSheet('T6_MAIN_SWORD', 1)!;
		const materials = [...sword.materials, ...sword.upgradeMaterials];
		expect(materials.map((m) => [m.uniquename, m.count, m.upgrade])).toEqual([
			['T6_METALBAR@1', 16, false],
			['T6_PLANKS@1', 8, false],
			['T6_RUNE', 24, true]
		]);
	});

	it('describe items, journals and farming', () => {
		const [gearId] = Object.entries(catalogue).find(([, e]) => e.journal)!;
		expect(itemJournal(gearId)).toMatchObject({ emptyId: expect.stringMatching(/^T\d_JOURNAL_[A-Z]+_EMPTY$/) });
		expect(catalogue[itemJournal(gearId)!.emptyId]).toBeDefined();
		expect(itemInfo(gearId)).not.toHaveProperty('journal');
		expect(itemWeight('NOTHING_HERE')).toBe(0);
		// The world's farm: one crop or herb a tier; crop seeds return at 0.5 + 0.04 × tier and give 15 fame
		// doubled per tier; a foal grows into a grown horse that is crafted into the riding horse of its tier;
		// crops feed 12 nutrition per tier, herbs 10.
		expect(
			seeds()
				.map((s) => s.category)
				.sort()
		).toEqual([...Array(8).fill('farm'), ...Array(7).fill('herbgarden')]);
		const turnip = seeds().find((seed) => seed.seedId === 'T4_FARM_TURNIP_SEED')!;
		expect(turnip).toMatchObject({ productId: 'T4_TURNIP', tier: 4, focusCost: 40, fame: 120, growtime: 79200 });
		expect(turnip.seedReturnChance).toBeCloseTo(0.66);
		const foal = animals('mount').find((a) => a.babyId === 'T5_FARM_HORSE_BABY')!;
		expect(foal).toMatchObject({
			grownId: 'T5_FARM_HORSE_GROWN',
			productId: 'T5_MOUNT_HORSE',
			subcat: 'pasture',
			nutritionMax: 200,
			maxCycles: 1
		});
		expect(animals('mount').some((a) => a.subcat === 'kennel')).toBe(true);
		for (const a of [...animals('mount'), ...animals('meat'), ...animals('product')]) {
			expect(catalogue[a.babyId] && catalogue[a.grownId] && catalogue[a.productId], a.babyId).toBeTruthy();
			for (const m of a.mats)
				expect(
					[catalogue[m.id] !== undefined, ['leather', 'planks', 'cloth', 'metal'].includes(m.category)],
					m.id
				).toEqual([true, true]);
		}
		const plants = feed('plants');
		expect(plants.filter((f) => f.tier === 3).map((f) => [f.id, f.nutrition])).toEqual([
			['T3_CARROT', 36],
			['T3_HERB_FENWORT', 30],
			['T3_WHEAT', 36]
		]);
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
