/**
 * Item names in fifteen locales. Each locale's module registers one map of upper-case id to {n: name,
 * d: description}; group keys name shop categories ("@SHOPCATEGORY_…", "@SHOPSUBCATEGORY_…") and item
 * families ("@FAMILY_…"). The registry sits in a global slot so that separately loaded copies of this module
 * share the same maps.
 */
import { prettify } from '$lib/platform/formats/numbers';
import { isLocaleId, type LocaleId } from '$lib/platform/i18n/locales';
import { baseIdOf, itemIdFor, withoutEnchantment, withoutTier } from './item-ids';

export interface ItemNameEntry {
	n?: string;
	d?: string;
}
export type ItemNameMap = Record<string, ItemNameEntry>;

interface Registry {
	maps: Map<string, ItemNameMap>;
	version: number;
}

const SLOT = '__tqManagerItemNames';
const FALLBACK: LocaleId = 'EN-US';

function registry(): Registry {
	const g = globalThis as unknown as Record<string, Registry | undefined>;
	return (g[SLOT] ??= { maps: new Map(), version: 0 });
}

/** Mirrors the registry's version and the store's locale, so that shown names re-render. */
const view = $state({ version: 0, locale: FALLBACK as LocaleId });

/** Registers a locale's names; an entry whose name or description is not text is refused. */
export function registerItemNames(locale: string, map: ItemNameMap) {
	for (const [id, entry] of Object.entries(map)) {
		const bad =
			!entry ||
			typeof entry !== 'object' ||
			(entry.n !== undefined && typeof entry.n !== 'string') ||
			(entry.d !== undefined && typeof entry.d !== 'string');
		if (bad) throw new Error(`Locale "${locale}" has a malformed entry: ${id}`);
	}
	const reg = registry();
	reg.maps.set(locale, map);
	reg.version++;
	view.version = reg.version;
}

export function itemNamesVersion(): number {
	void view.version;
	return registry().version;
}

export function isItemLocaleLoaded(locale: string): boolean {
	void view.version;
	return registry().maps.has(locale);
}

export function rawItemEntry(id: string, locale: string): ItemNameEntry | undefined {
	void view.version;
	return registry().maps.get(locale)?.[id];
}

export function rawItemName(id: string, locale: string): string | undefined {
	return rawItemEntry(id, locale)?.n;
}

export function getLocale(): LocaleId {
	return view.locale;
}

/** Ignored unless the locale is one of the fifteen. */
export function setLocale(locale: string) {
	if (isLocaleId(locale)) view.locale = locale;
}

/** First found: the id in the locale, in EN-US, its base id in the locale, in EN-US, else its words. */
export function localizedItemName(id: string, locale: string = getLocale()): string {
	const upper = id.toUpperCase();
	const base = baseIdOf(upper);
	return (
		rawItemName(upper, locale) ??
		rawItemName(upper, FALLBACK) ??
		rawItemName(base, locale) ??
		rawItemName(base, FALLBACK) ??
		prettify(withoutTier(upper))
	);
}

/** The locale's own name of the id without "@" suffix, with no fallback. */
export function gameItemName(id: string, locale: string = getLocale()): string | null {
	return rawItemName(withoutEnchantment(id.toUpperCase()), locale) ?? null;
}

const TIER_WORDS = /^(Beginner's|Novice's|Journeyman's|Adept's|Expert's|Master's|Grandmaster's|Elder's) /;

/** The family's name: its "@FAMILY_" entry, else the item's name without a leading tier word. */
export function familyNameOfItem(id: string, locale: string = getLocale()): string {
	const family = rawItemName(`@FAMILY_${withoutTier(id.toUpperCase())}`, locale);
	if (family) return family;
	return localizedItemName(id, locale).replace(TIER_WORDS, '');
}

export function familyName(base: string, tier: number, locale: string = getLocale()): string {
	return familyNameOfItem(itemIdFor(base, tier), locale);
}

function groupName(key: string, id: string, locale: string): string {
	return rawItemName(key, locale) ?? rawItemName(key, FALLBACK) ?? prettify(id);
}

export function shopCategoryName(category: string, locale: string = getLocale()): string {
	return groupName(`@SHOPCATEGORY_${category.toUpperCase()}`, category, locale);
}

export function shopSubcategoryName(subcategory: string, locale: string = getLocale()): string {
	return groupName(`@SHOPSUBCATEGORY_${subcategory.toUpperCase()}`, subcategory, locale);
}

type LocaleModule = () => Promise<unknown>;

// One module per locale; each registers its map when it loads.
const modules = import.meta.glob<unknown>('./generated/item-names/*.js');
const loaders = new Map<string, LocaleModule>(
	Object.entries(modules).map(([path, load]) => [path.replace(/^.*\/|\.js$/g, ''), load])
);
const loads = new Map<string, Promise<void>>();

/** Test hook: replaces the locale modules. */
export function setItemNameLoaders(next: Record<string, LocaleModule>) {
	loaders.clear();
	loads.clear();
	for (const [locale, load] of Object.entries(next)) loaders.set(locale, load);
}

function loadOnce(locale: string): Promise<void> {
	let pending = loads.get(locale);
	if (!pending) {
		const loader = loaders.get(locale);
		pending = (loader ? loader() : Promise.reject(new Error(`No item names for ${locale}`))).then(() => {});
		loads.set(locale, pending);
		pending.catch(() => loads.delete(locale));
	}
	return pending;
}

/** Loads a locale's names once (an unknown locale loads EN-US); on failure EN-US loads and the error passes on. */
export async function loadItemLocale(locale: string): Promise<void> {
	const target = isLocaleId(locale) ? locale : FALLBACK;
	try {
		await loadOnce(target);
	} catch (error) {
		if (target !== FALLBACK) await loadOnce(FALLBACK).catch(() => {});
		throw error;
	}
}

/** The loaded name table of a locale, for reading names back to ids (a pasted log); undefined until loaded. */
export function itemNameMap(locale: string): Readonly<ItemNameMap> | undefined {
	void view.version;
	return registry().maps.get(locale);
}
