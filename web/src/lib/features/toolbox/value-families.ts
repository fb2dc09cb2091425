/** The equipment families of the shop menu, each with only the tiers the item value table holds. */
import { shopCategoryMenu } from '$lib/domain/game-data/shop';
import { itemValueAt } from '$lib/domain/production/calculators';
import type { PickerCategory } from '$lib/widgets/item/item-picker';

const EQUIPMENT = new Set(['weapons', 'armors', 'head', 'shoes', 'offhands', 'capes', 'bags']);

export function valueCategories(): PickerCategory[] {
	return shopCategoryMenu()
		.filter((c) => EQUIPMENT.has(c.id))
		.map((c) => ({
			...c,
			subcategories: c.subcategories
				.map((s) => ({
					...s,
					families: s.families
						.map((f) => ({ ...f, tiers: f.tiers.filter((tier) => itemValueAt(f.baseId, tier, 0) > 0) }))
						.filter((f) => f.tiers.length > 0)
				}))
				.filter((s) => s.families.length > 0)
		}))
		.filter((c) => c.subcategories.length > 0);
}
