/** Recipe sheets: what one craft of an item at an enchantment takes and gives. */
import { catalogueTable } from './catalogue';
import recipesText from './generated/recipes';
import { itemIdFor, tierOf } from './item-ids';
import { lazyTable } from './lazy';

/** [id, count, tier, enchantment, returnable 1 or 0] */
export type RawMaterial = [string, number, number, number, 0 | 1];

export interface RecipeLevel {
	focus: number | null;
	amount: number;
	itemValue: number;
	craftingFame: number;
	journalFame: number;
	materials: RawMaterial[];
	upgrade?: RawMaterial[];
	inventory?: boolean;
	/** Other ways to craft the same item (alternative recipe sheets). */
	options?: RecipeOption[];
}

export interface RecipeEntry {
	levels: Record<string, RecipeLevel>;
	refining?: { focus: number; amount: number; resources: [string, number][] }[];
	transmute?: { from: string; count: number; silver: number }[];
}

export interface SheetMaterial {
	uniquename: string;
	count: number;
	tier: number;
	enchantmentlevel: number;
	returnable: boolean;
	upgrade: boolean;
}

export interface RecipeSheet {
	uniquename: string;
	tier: number;
	enchantmentlevel: number;
	focus: number | null;
	amount: number;
	itemValue: number;
	station: boolean;
	nutrition: number;
	craftingFame: number;
	journalFame: number;
	weight: number;
	refined: boolean;
	materials: SheetMaterial[];
	upgradeMaterials: SheetMaterial[];
}

let table = lazyTable<Record<string, RecipeEntry>>(recipesText);
let sheets = new Map<string, RecipeSheet | null>();
let sheetsByBase = new Map<string, (RecipeSheet | null)[]>();
const allSheets = new Map<string, RecipeSheet[]>();

/** Test hook: replaces the table (and forgets the cached sheets). */
export function setRecipeTable(next: Record<string, RecipeEntry>) {
	table = lazyTable(next);
	sheets = new Map();
	sheetsByBase = new Map();
	allSheets.clear();
}

export function recipeTable(): Readonly<Record<string, RecipeEntry>> {
	return table();
}

const toMaterial =
	(upgrade: boolean) =>
	(m: RawMaterial): SheetMaterial => ({
		uniquename: m[0],
		count: m[1],
		tier: m[2],
		enchantmentlevel: m[3],
		returnable: m[4] === 1,
		upgrade
	});

function buildSheet(id: string, enchantment: number, level: RecipeLevel): RecipeSheet {
	const info = catalogueTable()[id];
	const station = !level.inventory;
	return {
		uniquename: id,
		tier: info?.tier ?? tierOf(id),
		enchantmentlevel: enchantment,
		focus: level.focus ?? null,
		amount: level.amount,
		itemValue: level.itemValue,
		station,
		nutrition: station ? level.itemValue * 0.1125 : 0,
		craftingFame: level.craftingFame,
		journalFame: level.journalFame,
		weight: info?.weight ?? 0,
		refined: info?.shopsubcategory1 === 'refinedresources',
		materials: level.materials.map(toMaterial(false)),
		upgradeMaterials: (level.upgrade ?? []).map(toMaterial(true))
	};
}

/** The sheet of an item at an enchantment it has (0 by default), else null. */
export function recipeSheet(id: string, enchantment = 0): RecipeSheet | null {
	if (!Number.isInteger(enchantment)) return null;
	const upper = id.toUpperCase();
	const key = `${upper}|${enchantment}`;
	if (sheets.has(key)) return sheets.get(key)!;
	const level = table()[upper]?.levels[String(enchantment)];
	const sheet = level ? buildSheet(upper, enchantment, level) : null;
	sheets.set(key, sheet);
	return sheet;
}

/** The given sheet, else the sheet of the base at the tier and enchantment. */
export function sheetFor(
	base: string,
	tier: number,
	enchantment: number,
	sheet?: RecipeSheet | null
): RecipeSheet | null {
	if (sheet) return sheet;
	const small =
		Number.isInteger(tier) &&
		Number.isInteger(enchantment) &&
		tier >= 0 &&
		tier < 16 &&
		enchantment >= 0 &&
		enchantment < 16;
	if (!small) return recipeSheet(itemIdFor(base, tier), enchantment);
	// Every row asks for its sheet on every change: found by base, tier and enchantment, without building an id.
	let slots = sheetsByBase.get(base);
	if (!slots) sheetsByBase.set(base, (slots = []));
	const slot = tier * 16 + enchantment;
	let found = slots[slot];
	if (found === undefined) found = slots[slot] = recipeSheet(itemIdFor(base, tier), enchantment);
	return found;
}

/** Every sheet of an item at an enchantment: the standard one first, then its alternatives; empty when none. */
export function recipeSheets(id: string, enchantment = 0): RecipeSheet[] {
	const standard = recipeSheet(id, enchantment);
	if (!standard) return [];
	const key = `${id.toUpperCase()}|${enchantment}`;
	let list = allSheets.get(key);
	if (!list) {
		const level = table()[id.toUpperCase()]!.levels[String(enchantment)];
		list = [
			standard,
			...(level.options ?? []).map((o) => buildSheet(id.toUpperCase(), enchantment, applyRecipeOption(level, o)))
		];
		allSheets.set(key, list);
	}
	return list;
}

export function transmutations(id: string): { from: string; count: number; silver: number }[] {
	return [...(table()[id.toUpperCase()]?.transmute ?? [])];
}

/** An alternative way to craft: any of its fields replaces the level's. */
export interface RecipeOption {
	focus?: number | null;
	amount?: number;
	materials?: RawMaterial[];
	upgrade?: RawMaterial[];
	inventory?: boolean;
}

export function applyRecipeOption(level: RecipeLevel, option: RecipeOption | null | undefined): RecipeLevel {
	if (!option) return level;
	return {
		...level,
		...(option.focus !== undefined ? { focus: option.focus } : {}),
		...(option.amount !== undefined ? { amount: option.amount } : {}),
		...(option.materials ? { materials: option.materials } : {}),
		...(option.upgrade ? { upgrade: option.upgrade } : {}),
		...(option.inventory !== undefined ? { inventory: option.inventory } : {})
	};
}
