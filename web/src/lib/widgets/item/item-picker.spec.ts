import { describe, expect, it } from 'vitest';
import {
	iconTier,
	levelText,
	openingPlace,
	pickFamily,
	searchFamilies,
	SEARCH_LIMIT,
	withTier,
	type PickerCategory,
	type PickerLevels
} from './item-picker';

const sword = { baseId: 'MAIN_SWORD', name: 'Broadsword', tiers: [1, 2, 3, 4, 5, 6, 7, 8] };
const claymore = { baseId: '2H_CLAYMORE', name: 'Claymore', tiers: [4, 5, 6] };
const epee = { baseId: 'MAIN_RAPIER_MORGANA', name: 'Épée of Bloodmoon', tiers: [2, 3] };
const bag = { baseId: 'BAG', name: 'Bag', tiers: [] as number[] };
const CATEGORIES: PickerCategory[] = [
	{
		id: 'weapons',
		name: 'Weapons',
		subcategories: [{ id: 'sword', name: 'Swords', families: [sword, claymore, epee] }]
	},
	{ id: 'bags', name: 'Bags', subcategories: [{ id: 'bag', name: 'Bags', families: [bag] }] }
];
/** Enchantments from tier 4, up to 3 at tier 8 only for swords; qualities normal to excellent. */
const LEVELS: PickerLevels = {
	maxEnchant: (baseId, tier) => (tier < 4 ? 0 : baseId === 'MAIN_SWORD' && tier === 8 ? 3 : 4),
	qualities: [1, 2, 3, 4]
};
const quality = (q: number) => ['Normal', 'Good', 'Outstanding', 'Excellent', 'Masterpiece'][q - 1];

describe('the item picker', () => {
	it('opens where the selection is, else on the first category', () => {
		expect(openingPlace(CATEGORIES, { baseId: 'BAG', tier: 4, enchant: 0, quality: 1 })).toEqual({
			category: 'bags',
			subcategory: 'bag'
		});
		expect(openingPlace(CATEGORIES, { baseId: 'GONE', tier: 4, enchant: 0, quality: 1 })).toEqual({
			category: 'weapons',
			subcategory: 'sword'
		});
		expect(openingPlace(CATEGORIES, null)).toEqual({ category: 'weapons', subcategory: 'sword' });
		expect(openingPlace([], null)).toEqual({ category: null, subcategory: null });
	});

	it.each([
		['clay', ['2H_CLAYMORE']],
		['  EPEE ', ['MAIN_RAPIER_MORGANA']],
		['main_', ['MAIN_SWORD', 'MAIN_RAPIER_MORGANA']],
		['o', ['MAIN_SWORD', '2H_CLAYMORE', 'MAIN_RAPIER_MORGANA']],
		['bags', []],
		['   ', []],
		['zzz', []]
	])('searches %j in names and base ids without accents or case', (query, ids) => {
		const hits = searchFamilies(CATEGORIES, query);
		expect(hits.map((h) => h.family.baseId)).toEqual(ids);
		if (hits.length) expect(hits[0].place).toMatch(/ › /);
	});

	it('stops a search at a hundred results', () => {
		const many: PickerCategory[] = [
			{
				id: 'c',
				name: 'C',
				subcategories: [
					{
						id: 's',
						name: 'S',
						families: Array.from({ length: 150 }, (_, i) => ({ baseId: `ITEM_${i}`, name: `Item ${i}`, tiers: [4] }))
					}
				]
			}
		];
		expect(searchFamilies(many, 'item')).toHaveLength(SEARCH_LIMIT);
	});

	it.each([
		[
			'keeps the tier, quality and enchantment it can',
			sword,
			{ baseId: 'X', tier: 6, enchant: 2, quality: 3 },
			LEVELS,
			{ baseId: 'MAIN_SWORD', tier: 6, enchant: 2, quality: 3 }
		],
		[
			'takes the first tier from 4 when the tier is not offered',
			claymore,
			{ baseId: 'X', tier: 2, enchant: 0, quality: 1 },
			LEVELS,
			{ baseId: '2H_CLAYMORE', tier: 4, enchant: 0, quality: 1 }
		],
		[
			'takes the first tier when none is 4 or above, and no enchantment there',
			epee,
			{ baseId: 'X', tier: 8, enchant: 3, quality: 1 },
			LEVELS,
			{ baseId: 'MAIN_RAPIER_MORGANA', tier: 2, enchant: 0, quality: 1 }
		],
		['takes tier 4 for a family without tiers', bag, null, LEVELS, { baseId: 'BAG', tier: 4, enchant: 0, quality: 1 }],
		[
			'takes the first allowed quality in place of masterpiece',
			sword,
			{ baseId: 'X', tier: 8, enchant: 4, quality: 5 },
			LEVELS,
			{ baseId: 'MAIN_SWORD', tier: 8, enchant: 3, quality: 1 }
		],
		[
			'keeps no enchantment without levels',
			sword,
			{ baseId: 'X', tier: 5, enchant: 2, quality: 2 },
			{},
			{ baseId: 'MAIN_SWORD', tier: 5, enchant: 0, quality: 1 }
		]
	])('picking a family %s', (_, family, selection, levels, want) =>
		expect(pickFamily(family, selection, levels)).toEqual(want)
	);

	it('clamps the enchantment when the tier changes', () => {
		expect(withTier({ baseId: 'MAIN_SWORD', tier: 6, enchant: 4, quality: 1 }, 8, LEVELS)).toMatchObject({
			tier: 8,
			enchant: 3
		});
		expect(withTier({ baseId: 'MAIN_SWORD', tier: 6, enchant: 4, quality: 1 }, 3, LEVELS)).toMatchObject({
			tier: 3,
			enchant: 0
		});
	});

	it('shows the selection’s icon in its family, else the lowest tier', () => {
		expect(iconTier(sword, { baseId: 'MAIN_SWORD', tier: 6, enchant: 2, quality: 1 })).toEqual({ tier: 6, enchant: 2 });
		expect(iconTier(claymore, { baseId: 'MAIN_SWORD', tier: 6, enchant: 2, quality: 1 })).toEqual({
			tier: 4,
			enchant: 0
		});
		expect(iconTier(bag, null)).toEqual({ tier: 4, enchant: 0 });
	});

	it.each([
		['enchantments and qualities', LEVELS, { baseId: 'MAIN_SWORD', tier: 4, enchant: 1, quality: 2 }, '4.1 · Good'],
		[
			'a tier 3 item with enchantments offered',
			{ maxEnchant: LEVELS.maxEnchant },
			{ baseId: 'MAIN_SWORD', tier: 3, enchant: 0, quality: 1 },
			'3.0'
		],
		[
			'qualities only',
			{ qualities: [1, 2, 3, 4, 5] },
			{ baseId: 'MOUNT_HORSE', tier: 5, enchant: 0, quality: 5 },
			'T5 · Masterpiece'
		],
		['no levels', undefined, { baseId: 'BAG', tier: 4, enchant: 0, quality: 1 }, 'T4'],
		['the tier alone', { tierOnly: true }, { baseId: 'RUNE', tier: 4, enchant: 0, quality: 1 }, 'T4']
	])('reads the level text with %s', (_, levels, value, text) => expect(levelText(value, levels, quality)).toBe(text));
});
