/** A small recipe world for the production tests: a sword with returnable and fixed materials, a bar. */
import { catalogueTable, setCatalogueTable, type CatalogueEntry } from '$lib/domain/game-data/catalogue';
import { recipeTable, setRecipeTable, type RecipeEntry } from '$lib/domain/game-data/recipes';
import type { CraftRow } from './types';

const entry = (tier: number, weight: number, extra: Partial<CatalogueEntry> = {}): CatalogueEntry => ({
	tier,
	enchantmentlevel: 0,
	weight,
	itemValue: 0,
	maxQuality: 1,
	shopcategory: 'misc',
	shopsubcategory1: 'misc',
	shopsubcategory2: 'misc',
	...extra
});

export const CATALOGUE: Record<string, CatalogueEntry> = {
	T4_MAIN_SWORD: entry(4, 3, { itemValue: 256, maxQuality: 5, journal: { type: 'WARRIOR', tier: 4, maxfame: 3600 } }),
	T4_JOURNAL_WARRIOR_FULL: entry(4, 1.5),
	T4_METALBAR: entry(4, 0.5, { shopsubcategory1: 'refinedresources' }),
	T4_LEATHER: entry(4, 0.5),
	T4_ARTEFACT_SWORD: entry(4, 0.1),
	T4_ORE: entry(4, 0.4),
	T4_BAG: entry(4, 1, { maxQuality: 5 })
};

export const RECIPES: Record<string, RecipeEntry> = {
	T4_MAIN_SWORD: {
		levels: {
			'0': {
				focus: 100,
				amount: 1,
				itemValue: 256,
				craftingFame: 500,
				journalFame: 450,
				materials: [
					['T4_METALBAR', 16, 4, 0, 1],
					['T4_LEATHER', 8, 4, 0, 1],
					['T4_ARTEFACT_SWORD', 1, 4, 0, 0]
				]
			}
		}
	},
	T4_METALBAR: {
		levels: {
			'0': {
				focus: 40,
				amount: 1,
				itemValue: 16,
				craftingFame: 10,
				journalFame: 0,
				materials: [['T4_ORE', 2, 4, 0, 1]]
			}
		}
	},
	T4_BAG: {
		levels: {
			'0': {
				focus: 50,
				amount: 2,
				itemValue: 64,
				craftingFame: 20,
				journalFame: 0,
				materials: [['T4_LEATHER', 4, 4, 0, 1]],
				inventory: true
			}
		}
	}
};

/** Installs the fixture tables; returns a function that puts the real ones back. */
export function useFixtureWorld(): () => void {
	const catalogue = catalogueTable();
	const recipes = recipeTable();
	setCatalogueTable(CATALOGUE);
	setRecipeTable(RECIPES);
	return () => {
		setCatalogueTable(catalogue as Record<string, CatalogueEntry>);
		setRecipeTable(recipes as Record<string, RecipeEntry>);
	};
}

export const swordRow = (over: Partial<CraftRow> = {}): CraftRow => ({
	base: 'MAIN_SWORD',
	tier: 4,
	enchant: 0,
	qty: 10,
	returnRate: 43.5,
	useFocus: true,
	journal: true,
	sellCity: 'Thornwick',
	sellType: 'Sell Order',
	offMarket: false,
	sellPrice: 20000,
	craftTax: 200,
	...over
});
