/** The crafting planner's rows: what a row holds, how rows are added, kept and read back. */
import * as v from 'valibot';
import { itemJournal } from '$lib/domain/game-data/catalogue';
import { itemIdFor } from '$lib/domain/game-data/item-ids';
import { recipeSheet } from '$lib/domain/game-data/recipes';
import { CITY_IDS } from '$lib/domain/markets/places';
import { clampStationFee, PRICE_TYPES, returnRateFor, type CraftRow } from '$lib/domain/production';
import { isRefinedResource, nearestAllowedTier, tierEnchantments } from '$lib/domain/game-data/farming';
import { finiteNumber, orNull, readOrNull } from '$lib/platform/schemas';

export type RecipeChoice = null | 'cheapest' | number;

export interface RecipeRow {
	id: string;
	baseId: string;
	name: string;
	category: string;
	subcategory: string;
	tiers: number[];
	tier: number;
	enchant: number;
	craft: boolean;
	journal: boolean;
	qty: number;
	useFocus: boolean;
	cityBonus: boolean;
	dailyBonus: number;
	returnRate: number;
	sellCity: string;
	sellType: string;
	offMarket: boolean;
	manualSell: number;
	craftTax: number;
	recipe: RecipeChoice;
	updatedAt: number;
}

export const RECIPE_ROW_DEFAULTS = {
	enchant: 0,
	craft: false,
	journal: true,
	qty: 1,
	useFocus: false,
	cityBonus: true,
	dailyBonus: 0,
	returnRate: 30.1,
	sellCity: 'black_market',
	sellType: 'Avg',
	offMarket: false,
	manualSell: 0,
	craftTax: 1000,
	recipe: null as RecipeChoice
} as const;

/** A planner holds at most this many rows; adding stops there. */
export const MAX_ROWS = 210;
/** The quantity of a newly added row. */
export const ADDED_QTY = 10;
export const DAILY_BONUSES = [0, 10, 20] as const;

export const rowIdOf = (baseId: string, tier: number, enchant: number) => `${baseId}|T${tier}|E${enchant}`;
export const rowItemIdOf = (row: Pick<RecipeRow, 'baseId' | 'tier'>) => itemIdFor(row.baseId, row.tier);

/** Journal items are what crafting fills, never what a row crafts. */
const isJournal = (baseId: string) => /^JOURNAL_/.test(baseId);

export interface StationSettings {
	craftInHideout: boolean;
	quality: number;
	craftLevel: number;
}

/** The row's return rate: its focus, bonus and city flag, the hideout of the settings, refining by item kind. */
export function rowReturnRate(
	row: Pick<RecipeRow, 'baseId' | 'tier' | 'useFocus' | 'dailyBonus' | 'cityBonus'>,
	station: StationSettings
): number {
	return returnRateFor({
		useFocus: row.useFocus,
		bonus: row.dailyBonus,
		royalBonus: row.cityBonus,
		hideout: station.craftInHideout,
		quality: station.quality,
		level: station.craftLevel,
		refining: isRefinedResource(row.baseId, row.tier)
	});
}

export interface FamilyToAdd {
	baseId: string;
	name: string;
	tiers: number[];
	category: string;
	subcategory: string;
}

/**
 * Adds the tier and enchantment combinations of each family that exist and pass the filters (none set: a
 * family's tier closest to 4, enchantment 0); rows already present are skipped, and adding stops at the cap.
 */
export function addRecipes(
	rows: readonly RecipeRow[],
	families: readonly FamilyToAdd[],
	filters: { tiers?: readonly number[]; enchants?: readonly number[] },
	station: StationSettings,
	now: number
): { rows: RecipeRow[]; added: number } {
	const out = [...rows];
	const ids = new Set(out.map((r) => r.id));
	let added = 0;
	for (const family of families) {
		if (isJournal(family.baseId)) continue;
		const filtered = !!(filters.tiers?.length || filters.enchants?.length);
		const combos = filtered
			? tierEnchantments(family.baseId, family.tiers).filter(
					(c) =>
						(!filters.tiers?.length || filters.tiers.includes(c.tier)) &&
						(!filters.enchants?.length || filters.enchants.includes(c.enchantment))
				)
			: [{ tier: nearestAllowedTier(4, family.tiers), enchantment: 0 }];
		for (const { tier, enchantment } of combos) {
			if (out.length >= MAX_ROWS) return { rows: out, added };
			const id = rowIdOf(family.baseId, tier, enchantment);
			if (ids.has(id) || !recipeSheet(itemIdFor(family.baseId, tier), enchantment)) continue;
			const row: RecipeRow = {
				...RECIPE_ROW_DEFAULTS,
				id,
				baseId: family.baseId,
				name: family.name,
				category: family.category,
				subcategory: family.subcategory,
				tiers: [...family.tiers],
				tier,
				enchant: enchantment,
				qty: ADDED_QTY,
				updatedAt: now
			};
			row.returnRate = rowReturnRate(row, station);
			out.push(row);
			ids.add(id);
			added++;
		}
	}
	return { rows: out, added };
}

const integer = v.pipe(v.number(), v.integer());
const flag = (fallback: boolean) => v.fallback(v.boolean(), fallback);
const clamped = (low: number, high: number, fallback: number) =>
	v.fallback(
		v.pipe(
			finiteNumber,
			v.transform((n) => Math.min(high, Math.max(low, n)))
		),
		fallback
	);

/** A stored row's fields: a row needs its base id and tier; any other field that does not read takes its default. */
const storedRowSchema = v.object({
	baseId: v.string(),
	tier: integer,
	enchant: v.fallback(integer, 0),
	/** The base id stands in for a missing name, the row's own tier for missing tiers. */
	name: orNull(v.string()),
	tiers: orNull(
		v.pipe(
			v.array(v.unknown()),
			v.transform((tiers) => tiers.filter((t): t is number => Number.isInteger(t)))
		)
	),
	category: v.fallback(v.string(), ''),
	subcategory: v.fallback(v.string(), ''),
	craft: flag(RECIPE_ROW_DEFAULTS.craft),
	journal: flag(RECIPE_ROW_DEFAULTS.journal),
	qty: v.fallback(
		v.pipe(
			finiteNumber,
			v.transform((qty) => Math.max(1, Math.round(qty)))
		),
		RECIPE_ROW_DEFAULTS.qty
	),
	useFocus: flag(RECIPE_ROW_DEFAULTS.useFocus),
	cityBonus: flag(RECIPE_ROW_DEFAULTS.cityBonus),
	dailyBonus: v.fallback(v.picklist(DAILY_BONUSES), 0),
	returnRate: clamped(0, 100, RECIPE_ROW_DEFAULTS.returnRate),
	sellCity: v.fallback(v.picklist(CITY_IDS), RECIPE_ROW_DEFAULTS.sellCity),
	sellType: v.fallback(v.picklist(PRICE_TYPES), RECIPE_ROW_DEFAULTS.sellType),
	offMarket: flag(RECIPE_ROW_DEFAULTS.offMarket),
	manualSell: clamped(0, Infinity, 0),
	craftTax: v.pipe(v.nullish(v.unknown(), RECIPE_ROW_DEFAULTS.craftTax), v.transform(clampStationFee)),
	recipe: v.fallback(v.union([v.null(), v.literal('cheapest'), v.pipe(v.number(), v.integer(), v.minValue(0))]), null),
	updatedAt: v.fallback(finiteNumber, 0)
});

/** Rows read back from storage: known fields of the right type only; unknown or recipe-less rows dropped. */
export function readRows(value: unknown): RecipeRow[] {
	if (!Array.isArray(value)) return [];
	const out: RecipeRow[] = [];
	const ids = new Set<string>();
	for (const raw of value) {
		const r = readOrNull(storedRowSchema, raw);
		if (!r) continue;
		const id = rowIdOf(r.baseId, r.tier, r.enchant);
		if (ids.has(id) || isJournal(r.baseId) || !recipeSheet(itemIdFor(r.baseId, r.tier), r.enchant)) continue;
		ids.add(id);
		out.push({ ...r, id, name: r.name ?? r.baseId, tiers: r.tiers ?? [r.tier] });
	}
	return out.slice(0, MAX_ROWS);
}

/** The row as the economics core reads it, with the sheet it crafts from. */
export function craftRowOf(row: RecipeRow, sheet: CraftRow['sheet']): CraftRow {
	return {
		base: row.baseId,
		tier: row.tier,
		enchant: row.enchant,
		sheet,
		qty: row.qty,
		returnRate: row.returnRate,
		useFocus: row.useFocus,
		journal: row.journal && !!itemJournal(rowItemIdOf(row)),
		sellCity: row.sellCity,
		sellType: row.sellType,
		offMarket: row.offMarket,
		sellPrice: row.manualSell,
		craftTax: row.craftTax,
		craft: row.craft
	};
}
