/** The shop categories: categories, their subcategories and the item families in each. */
import type { ShopMenuCategory } from '$lib/ui/add-dialog/search';
import shopText from './generated/shop-categories';
import {
	familyNameOfItem,
	getLocale,
	isItemLocaleLoaded,
	itemNamesVersion,
	shopCategoryName,
	shopSubcategoryName
} from './item-names.svelte';
import { lazyTable } from './lazy';

export interface ShopFamily {
	baseId: string;
	tiers: number[];
	nameId: string;
}
export interface ShopSubcategory {
	id: string;
	families: ShopFamily[];
}
export interface ShopCategory {
	id: string;
	subcategories: ShopSubcategory[];
}

const table = lazyTable<ShopCategory[]>(shopText);
const tableVersion = 0;

export function shopCategories(): readonly ShopCategory[] {
	return table();
}

export type { ShopMenuCategory };

const menus = new Map<string, { table: number; names: number; menu: ShopMenuCategory[] }>();

/** The named menu of a locale; kept only for locales whose names are loaded, rebuilt when anything changed. */
export function shopCategoryMenu(locale: string = getLocale()): ShopMenuCategory[] {
	const cached = menus.get(locale);
	const names = itemNamesVersion();
	if (cached && cached.table === tableVersion && cached.names === names) return cached.menu;
	const menu = table().map((c) => ({
		id: c.id,
		name: shopCategoryName(c.id, locale),
		subcategories: c.subcategories.map((s) => ({
			id: s.id,
			name: shopSubcategoryName(s.id, locale),
			families: s.families.map((f) => ({
				baseId: f.baseId,
				name: familyNameOfItem(f.nameId, locale),
				tiers: [...f.tiers]
			}))
		}))
	}));
	if (isItemLocaleLoaded(locale)) menus.set(locale, { table: tableVersion, names, menu });
	return menu;
}
