/**
 * What a saved crafting set holds and how it is loaded: the rows' items with their row settings, the craft
 * settings that differ from their defaults, and the markets of resources, journals, foods and sub-crafts.
 */
import { ADDED_QTY, readRows, rowReturnRate, type RecipeRow } from './rows';
import { CRAFT_SETTINGS_DEFAULTS, readSettings, type CraftSettings } from './settings';
import type { PlannerState } from './plan';
import type { SetContent } from '$lib/domain/planner/set-controller';

const ROW_FIELDS = [
	'baseId',
	'tier',
	'enchant',
	'craft',
	'journal',
	'useFocus',
	'cityBonus',
	'dailyBonus',
	'sellCity',
	'sellType',
	'offMarket',
	'craftTax',
	'recipe'
] as const;

export function craftingSetContent(state: PlannerState, settings: CraftSettings): SetContent {
	const recipes = state.rows.map((row) => Object.fromEntries(ROW_FIELDS.map((k) => [k, row[k]])));
	const changed: Record<string, unknown> = {};
	for (const [key, value] of Object.entries(settings)) {
		if (JSON.stringify(value) !== JSON.stringify(CRAFT_SETTINGS_DEFAULTS[key as keyof CraftSettings]))
			changed[key] = value;
	}
	const markets = {
		resourcePrices: Object.fromEntries(
			Object.entries(state.resourcePrices).map(([id, p]) => [id, { buyCity: p.buyCity, buyType: p.buyType }])
		),
		journalPrices: Object.fromEntries(
			Object.entries(state.journalPrices).map(([id, p]) => [
				id,
				{ emptyCity: p.emptyCity, emptyType: p.emptyType, fullCity: p.fullCity, fullType: p.fullType }
			])
		),
		foodPrices: Object.fromEntries(
			Object.entries(state.foodPrices).map(([id, p]) => [id, { city: p.city, buyType: p.buyType }])
		),
		craftedResources: state.craftedResources
	};
	return { recipes, settings: { ...changed, markets } };
}

/**
 * The planner after loading a set: its settings over the defaults, its rows at the added quantity with the
 * sell prices of rows the list already had, their return rates, and its markets over the known prices
 * (read with the planner's own reader of stored state).
 */
export function loadCraftingSet(
	current: PlannerState,
	content: SetContent,
	readState: (value: unknown) => PlannerState
): { state: PlannerState; settings: CraftSettings } {
	const { markets, ...stored } = (content.settings ?? {}) as Record<string, unknown> & {
		markets?: Record<string, unknown>;
	};
	const settings = readSettings({ ...CRAFT_SETTINGS_DEFAULTS, ...stored });
	const kept = new Map(current.rows.map((r) => [r.id, r]));
	const rows = readRows(content.recipes).map((row): RecipeRow => {
		const next = { ...row, qty: ADDED_QTY, manualSell: kept.get(row.id)?.manualSell ?? row.manualSell };
		return { ...next, returnRate: rowReturnRate(next, settings) };
	});
	const m = readState(markets ?? {});
	const over = <T extends object>(
		prices: Readonly<Record<string, T>>,
		market: Readonly<Record<string, T>>,
		fields: readonly (keyof T)[]
	) => {
		const out: Record<string, T> = { ...prices };
		for (const [id, p] of Object.entries(market))
			out[id] = { ...(out[id] ?? p), ...Object.fromEntries(fields.map((f) => [f, p[f]])) } as T;
		return out;
	};
	return {
		settings,
		state: {
			...current,
			rows,
			resourcePrices: over(current.resourcePrices, m.resourcePrices, ['buyCity', 'buyType']),
			journalPrices: over(current.journalPrices, m.journalPrices, ['emptyCity', 'emptyType', 'fullCity', 'fullType']),
			foodPrices: over(current.foodPrices, m.foodPrices, ['city', 'buyType']),
			craftedResources: { ...current.craftedResources, ...m.craftedResources }
		}
	};
}
