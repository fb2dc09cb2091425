import { describe, expect, it } from 'vitest';
import type { ShopMenuCategory } from './search';
import { searchFamilies } from './search';

const menu: ShopMenuCategory[] = [
	{
		id: 'weapons',
		name: 'Weapons',
		subcategories: [
			{ id: 'sword', name: 'Swords', families: [{ baseId: 'MAIN_SWORD', name: 'Épée large', tiers: [4, 5] }] },
			{ id: 'bow', name: 'Bows', families: [{ baseId: '2H_BOW', name: 'Bow', tiers: [4] }] }
		]
	},
	{
		id: 'resources',
		name: 'Resources',
		subcategories: [
			{
				id: 'wood',
				name: 'Wood',
				families: Array.from({ length: 150 }, (_, i) => ({ baseId: `WOOD_${i}`, name: `Logs ${i}`, tiers: [4] }))
			}
		]
	}
];

describe('add dialog search', () => {
	it('matches names without accents or case, and base ids', () => {
		expect(searchFamilies(menu, 'EPEE').map((f) => f.baseId)).toEqual(['MAIN_SWORD']);
		expect(searchFamilies(menu, '2h_b')).toEqual([
			{ baseId: '2H_BOW', name: 'Bow', tiers: [4], category: 'weapons', subcategory: 'bow' }
		]);
		expect(searchFamilies(menu, '   ')).toEqual([]);
	});

	it('gives at most 100 results', () => {
		expect(searchFamilies(menu, 'logs')).toHaveLength(100);
	});
});
