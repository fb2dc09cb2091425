/** A crafting row of the production test world: ten T4 swords marked to craft, sold at 20,000. */
import { RECIPE_ROW_DEFAULTS, rowIdOf, type RecipeRow } from './rows';

export const swordRow = (over: Partial<RecipeRow> = {}): RecipeRow => ({
	...RECIPE_ROW_DEFAULTS,
	id: rowIdOf('MAIN_SWORD', 4, 0),
	baseId: 'MAIN_SWORD',
	name: 'Sword',
	category: 'weapons',
	subcategory: 'sword',
	tiers: [4],
	tier: 4,
	enchant: 0,
	qty: 10,
	craft: true,
	manualSell: 20000,
	returnRate: 43.5,
	updatedAt: 0,
	...over
});
