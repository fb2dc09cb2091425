/** The refining planner's rows, settings and figures: each row priced through its chain, and the batch's list. */
import { itemWeight } from '$lib/domain/game-data/catalogue';
import { tierOf } from '$lib/domain/game-data/item-ids';
import { recipeSheet } from '$lib/domain/game-data/recipes';
import { DEFAULT_CITY } from '$lib/domain/markets/places';
import { marketFor, readStoredRows, type Side } from '$lib/domain/planner/markets';
import { TABLE_PLANNER_DEFAULTS, tableSettingsEntries } from '$lib/domain/planner/planner-defaults';
import type { TableState } from '$lib/domain/planner/table-planner.svelte';
import {
	buyMultiplier,
	itemTaxPct,
	profitMetrics,
	returnRateFor,
	salesTaxPct,
	type ProfitMetrics
} from '$lib/domain/production';
import {
	chainFocus,
	compareIds,
	inputPlan,
	mergeRequirements,
	parseRefinedId,
	rawOptions,
	rawPlan,
	refinePlan,
	refineRecipesOf,
	requirementCost,
	requirements,
	resourceId,
	RESOURCE_TYPES,
	typeOfId,
	type ChainContext,
	type CostPlan,
	type RecipeCost,
	type Requirement
} from './chain';
import * as v from 'valibot';
import { clampedNumber, lenientObject, listOfValid, mapOfValid, plainObject } from '$lib/platform/schemas';

export interface RefiningRow {
	id: string;
	qty: number;
	useFocus: boolean;
	craft: boolean;
	recipe: null | 'standard' | 'heart';
	dailyBonus: null | 0 | 10 | 20;
	updatedAt: number;
}

export const REFINING_DEFAULTS = {
	bonusCity: true,
	dailyBonus: 0 as 0 | 10 | 20,
	applyDailyBonus: false,
	stationFee: 1000,
	discountPct: 0,
	...TABLE_PLANNER_DEFAULTS,
	sources: {} as Record<string, string>,
	noRefineTiers: [] as number[],
	columns: { dailyBonus: false }
};
export type RefiningSettings = typeof REFINING_DEFAULTS;

export type RefiningState = TableState<RefiningRow, RefiningSettings>;

/** The city of an id without a market of its own: its type's refining city. */
export const refiningCityOf = (id: string) => typeOfId(id)?.city ?? DEFAULT_CITY;

/** The market of an id on a side: its own entry, else the settings', else (city) its type's refining city. */
export const marketOf = (state: RefiningState, id: string, side: Side) =>
	marketFor(state.markets, state.settings, id, side, refiningCityOf);

export const unitBuyPrice = (state: RefiningState, id: string) =>
	Math.max(0, state.buyPrices[id] ?? 0) * buyMultiplier(marketOf(state, id, 'buy').type);
export const itemTaxOf = (state: RefiningState, id: string) =>
	itemTaxPct(salesTaxPct(state.settings.premium), marketOf(state, id, 'sell').type);

/** The row's bonus: the item's daily bonus when applied, else the row's, else the settings'. */
export function rowBonus(row: RefiningRow, settings: RefiningSettings, dailyBonusOf?: (id: string) => number): number {
	if (settings.applyDailyBonus && dailyBonusOf) return dailyBonusOf(row.id);
	return row.dailyBonus ?? settings.dailyBonus;
}

/** Only the row's own refine uses focus; every refine below it in its chain goes without. */
export const refinesWithFocus = (row: Pick<RefiningRow, 'id' | 'useFocus'>, id: string) =>
	row.useFocus && id === row.id;

/** The chain context of one row: only the row's own refine may use focus. */
export function rowContext(
	state: RefiningState,
	row: RefiningRow,
	useFocus: boolean,
	options: { dailyBonusOf?: (id: string) => number; focusFactorOf?: (id: string) => number } = {}
): ChainContext {
	const bonus = rowBonus(row, state.settings, options.dailyBonusOf);
	const rate = (focus: boolean) =>
		returnRateFor({ refining: true, royalBonus: state.settings.bonusCity, useFocus: focus, bonus });
	const plain = rate(false);
	const focused = rate(true);
	const asFigured = { id: row.id, useFocus };
	return {
		buyPrice: (id) => unitBuyPrice(state, id),
		useFocus: (id) => refinesWithFocus(asFigured, id),
		returnPct: (id) => (refinesWithFocus(asFigured, id) ? focused : plain),
		focusPerCraft: (id) => (refineRecipesOf(id)[0]?.focus ?? 0) * (options.focusFactorOf?.(id) ?? 1),
		recipeOf: refineRecipesOf,
		rawSourceOf: (rawId) => state.settings.sources[rawId] ?? null,
		canRefine: (id) => !state.settings.noRefineTiers.includes(tierOf(id)),
		kindOf: (id) => (id === row.id ? row.recipe : null),
		stationFee: state.settings.stationFee,
		discountPct: state.settings.discountPct,
		memo: new Map()
	};
}

/** The crafting fame of one refine of a refined id. */
export function refineFameOf(id: string): number {
	const parsed = parseRefinedId(id);
	return parsed ? (recipeSheet(`T${parsed.tier}_${parsed.type.refined}`, parsed.enchant)?.craftingFame ?? 0) : 0;
}

export interface RowFigures {
	row: RefiningRow;
	plan: RecipeCost | null;
	requirement: Requirement;
	focus: number;
	fame: number;
	complete: boolean;
	metrics: ProfitMetrics;
	/** Figures as if the row used focus, for a row that does not. */
	focused: ProfitMetrics | null;
	priced: boolean;
	missing: boolean;
}

function figuresWith(
	state: RefiningState,
	row: RefiningRow,
	useFocus: boolean,
	options: Parameters<typeof rowContext>[3]
) {
	const ctx = rowContext(state, row, useFocus, options);
	const plan = refinePlan(row.id, ctx);
	const requirement = requirements([{ id: row.id, qty: row.qty }], ctx);
	const complete = !!plan && Number.isFinite(plan.unit);
	const { cost, leftoverRevenue, recovery } = requirementCost(
		requirement,
		(id) => unitBuyPrice(state, id),
		(id) => itemTaxOf(state, id),
		(id) => state.buyPrices[id] ?? 0
	);
	let fame = 0;
	for (const [id, n] of requirement.crafts) fame += n * refineFameOf(id);
	const focus = chainFocus(requirement.crafts, ctx);
	const sell = state.sellPrices[row.id] ?? 0;
	const metrics = profitMetrics({
		sellPrice: complete ? sell : 0,
		qty: row.qty,
		itemTaxPct: itemTaxOf(state, row.id),
		materialCost: complete ? cost : 0,
		leftoverRevenue,
		leftoverTaxPct: leftoverRevenue > 0 ? (1 - recovery / leftoverRevenue) * 100 : 0,
		focus,
		weight: itemWeight(row.id) * row.qty
	});
	return { ctx, plan, requirement, complete, metrics, focus, fame, sell };
}

export function rowFigures(
	state: RefiningState,
	row: RefiningRow,
	options: Parameters<typeof rowContext>[3] = {}
): RowFigures {
	const f = figuresWith(state, row, row.useFocus, options);
	const focused = row.useFocus ? null : figuresWith(state, row, true, options).metrics;
	const priced = f.complete && f.sell > 0;
	return {
		row,
		plan: f.plan,
		requirement: f.requirement,
		focus: f.focus,
		fame: f.fame,
		complete: f.complete,
		metrics: f.metrics,
		focused,
		priced: priced && !f.requirement.missing,
		missing: !f.complete || f.requirement.missing || !(f.sell > 0)
	};
}

export interface RefiningSummary {
	profit: number;
	cost: number;
	revenue: number;
	focus: number;
	weight: number;
	fame: number;
	profitPct: number;
	profitPerFocus: number;
	profitPerKg: number;
	missing: number;
}

export function summaryOf(figures: readonly RowFigures[], settings: RefiningSettings): RefiningSummary {
	const used = figures.filter((f) => f.row.craft);
	const priced = used.filter((f) => f.priced);
	const sum = (fn: (f: RowFigures) => number) => priced.reduce((a, f) => a + fn(f), 0);
	const profit = sum((f) => f.metrics.profit);
	const cost = sum((f) => f.metrics.cost + f.metrics.marketTax);
	const focus = sum((f) => f.focus);
	const weight = sum((f) => f.metrics.weight);
	return {
		profit,
		cost,
		revenue: sum((f) => f.metrics.revenue),
		focus,
		weight,
		fame: sum((f) => f.fame) * (settings.premium ? 1.5 : 1),
		profitPct: cost > 0 ? (profit / cost) * 100 : 0,
		profitPerFocus: focus > 0 ? profit / focus : 0,
		profitPerKg: weight > 0 ? profit / weight : 0,
		missing: used.filter((f) => f.missing).length
	};
}

export interface ShoppingList {
	purchases: { id: string; units: number; price: number; total: number }[];
	transmutes: { from: string; to: string; qty: number; silver: number }[];
	steps: { id: string; crafts: number; focus: boolean }[];
	leftovers: { id: string; units: number; recovery: number }[];
	totals: {
		purchases: number;
		silver: number;
		tax: number;
		total: number;
		revenue: number;
		leftoverRevenue: number;
		marketTax: number;
		profit: number;
	};
	missing: boolean;
}

/** The merged list of the rows to use: what to buy, transmute and refine (in tier order), and what to resell. */
export function shoppingListOf(state: RefiningState, figures: readonly RowFigures[]): ShoppingList {
	const used = figures.filter((f) => f.row.craft);
	const req = mergeRequirements(used.map((f) => f.requirement));
	const purchases = [...req.buy]
		.filter(([, n]) => n > 0)
		.sort(([a], [b]) => compareIds(a, b))
		.map(([id, units]) => ({ id, units, price: unitBuyPrice(state, id), total: units * unitBuyPrice(state, id) }));
	const transmutes = [...req.transmutes.values()].sort((a, b) => compareIds(a.to, b.to) || compareIds(a.from, b.from));
	const typeOrder = (id: string) => RESOURCE_TYPES.findIndex((t) => t === typeOfId(id));
	// One step per item and focus flag: a focus row's own refines and the same item refined without focus
	// lower in another row's chain are separate steps, each with its own focus cost.
	const stepsByKey = new Map<string, ShoppingList['steps'][number]>();
	for (const f of used)
		for (const [id, crafts] of f.requirement.crafts) {
			const focus = refinesWithFocus(f.row, id);
			const key = `${id}|${focus}`;
			const step = stepsByKey.get(key) ?? { id, crafts: 0, focus };
			step.crafts += crafts;
			stepsByKey.set(key, step);
		}
	const steps = [...stepsByKey.values()].sort(
		(a, b) => compareIds(a.id, b.id) || typeOrder(a.id) - typeOrder(b.id) || Number(a.focus) - Number(b.focus)
	);
	const leftovers = [...req.leftover].map(([id, units]) => ({
		id,
		units,
		recovery: units * (state.buyPrices[id] ?? 0) * (1 - itemTaxOf(state, id) / 100)
	}));
	const priced = used.filter((f) => f.priced);
	const purchasesTotal = purchases.reduce((a, p) => a + p.total, 0);
	const total = purchasesTotal + req.silver + req.tax;
	const revenue = priced.reduce((a, f) => a + f.metrics.revenue, 0);
	const leftoverRevenue = priced.reduce((a, f) => a + f.metrics.leftoverRevenue, 0);
	const marketTax = priced.reduce((a, f) => a + f.metrics.marketTax, 0);
	return {
		purchases,
		transmutes,
		steps,
		leftovers,
		totals: {
			purchases: purchasesTotal,
			silver: req.silver,
			tax: req.tax,
			total,
			revenue,
			leftoverRevenue,
			marketTax,
			profit: revenue + leftoverRevenue - marketTax - total
		},
		missing: req.missing || used.some((f) => f.missing)
	};
}

/** Rows for the chosen types, tiers and enchantments (enchantments only from tier 4), skipping ids present. */
export function addRows(
	rows: readonly RefiningRow[],
	types: readonly string[],
	tiers: readonly number[],
	enchants: readonly number[],
	now: number
): RefiningRow[] {
	const out = [...rows];
	const ids = new Set(out.map((r) => r.id));
	for (const type of RESOURCE_TYPES.filter((t) => types.includes(t.type))) {
		for (const tier of tiers) {
			for (const enchant of tier >= 4 ? enchants : [0]) {
				const id = resourceId(type.refined, tier, enchant);
				if (ids.has(id) || refineRecipesOf(id).length === 0) continue;
				ids.add(id);
				out.push({ id, qty: 10, useFocus: false, craft: false, recipe: null, dailyBonus: null, updatedAt: now });
			}
		}
	}
	return out;
}

/** Stored rows: unique refined ids only, each field checked. */
export const readRefiningRows = (value: unknown): RefiningRow[] =>
	readStoredRows(
		value,
		(id) => !!parseRefinedId(id),
		(r, base) => ({
			id: base.id,
			qty: base.qty,
			useFocus: r.useFocus === true,
			craft: r.craft !== false,
			recipe: r.recipe === 'standard' || r.recipe === 'heart' ? r.recipe : null,
			dailyBonus: r.dailyBonus === 0 || r.dailyBonus === 10 || r.dailyBonus === 20 ? r.dailyBonus : null,
			updatedAt: base.updatedAt
		})
	);

const refiningSettingsSchema = lenientObject(
	{
		bonusCity: v.fallback(v.boolean(), REFINING_DEFAULTS.bonusCity),
		dailyBonus: v.fallback(v.picklist([0, 10, 20]), 0),
		applyDailyBonus: v.fallback(v.boolean(), REFINING_DEFAULTS.applyDailyBonus),
		stationFee: clampedNumber(0, 1000, REFINING_DEFAULTS.stationFee),
		discountPct: clampedNumber(0, 100, REFINING_DEFAULTS.discountPct),
		...tableSettingsEntries,
		/** Resource id -> the raw resource chosen for it. */
		sources: v.fallback(mapOfValid(v.pipe(v.string(), v.maxLength(80))), () => ({})),
		noRefineTiers: v.fallback(listOfValid(v.pipe(v.number(), v.integer(), v.minValue(2), v.maxValue(8))), () => []),
		columns: lenientObject({ dailyBonus: v.fallback(v.boolean(), false) }, plainObject)
	},
	plainObject
);

export const readRefiningSettings = (value: unknown): RefiningSettings => v.parse(refiningSettingsSchema, value);

/** Every input of the rows (raw, refined or heart) with its plan: what the Buy tab prices. */
export function inputsOf(
	state: RefiningState,
	rows: readonly RefiningRow[]
): { id: string; kind: 'raw' | 'refined' | 'heart'; plan: CostPlan; options: CostPlan[] }[] {
	const seen = new Map<string, 'raw' | 'refined' | 'heart'>();
	const walk = (id: string, depth: number) => {
		if (depth > 16) return;
		for (const recipe of refineRecipesOf(id)) {
			if (!seen.has(recipe.raw.id)) seen.set(recipe.raw.id, 'raw');
			if (recipe.heart && !seen.has(recipe.heart.id)) seen.set(recipe.heart.id, 'heart');
			if (recipe.previous && !seen.has(recipe.previous.id)) {
				seen.set(recipe.previous.id, 'refined');
				walk(recipe.previous.id, depth + 1);
			}
		}
	};
	rows.forEach((r) => walk(r.id, 0));
	const ctx = rows.length ? rowContext(state, rows[0], false) : null;
	return [...seen]
		.sort(([a], [b]) => compareIds(a, b))
		.map(([id, kind]) => {
			const plan = !ctx
				? { unit: 0, method: 'buy' as const }
				: kind === 'raw'
					? rawPlan(id, ctx)
					: kind === 'refined'
						? inputPlan(id, ctx)
						: { unit: unitBuyPrice(state, id), method: 'buy' as const };
			return { id, kind, plan, options: ctx && kind === 'raw' ? rawOptions(id, ctx) : [] };
		});
}

export interface DetailLine {
	id: string;
	kind: 'raw' | 'previous' | 'heart';
	units: number;
	/** Silver a unit, after what its source costs (a refined input: its chain less what its leftovers recover). */
	unit: number;
	total: number;
	method: CostPlan['method'];
	/** How much cheaper than buying a transmutation is, in percent of the buy price. */
	saving: number | null;
}

export interface RecipeDetail {
	lines: DetailLine[];
	leftovers: { id: string; units: number; recovery: number }[];
	stationTax: number;
	itemTax: number;
	totalCost: number;
}

/** One row's refine line by line: what each input takes and costs, what comes back to resell, the taxes. */
export function recipeDetailOf(
	state: RefiningState,
	f: RowFigures,
	options: Parameters<typeof rowContext>[3] = {}
): RecipeDetail | null {
	const plan = f.plan;
	if (!plan) return null;
	const ctx = rowContext(state, f.row, f.row.useFocus, options);
	const crafts = Math.ceil(Math.max(0, f.row.qty) - 1e-9);
	const rate = Math.min(1, Math.max(0, ctx.returnPct(f.row.id) / 100));
	const unitsOf = (count: number, r: number) =>
		Math.ceil(crafts * count - Math.max(0, crafts * count - count) * r - 1e-9);
	const lines: DetailLine[] = [];
	const leftovers: RecipeDetail['leftovers'] = [];
	const leftover = (id: string, count: number) => {
		const units = Math.round(count * rate);
		if (units > 0)
			leftovers.push({ id, units, recovery: units * (state.buyPrices[id] ?? 0) * (1 - itemTaxOf(state, id) / 100) });
	};
	const raw = rawPlan(plan.recipe.raw.id, ctx);
	const rawUnits = unitsOf(plan.recipe.raw.count, rate);
	const buy = ctx.buyPrice(plan.recipe.raw.id);
	lines.push({
		id: plan.recipe.raw.id,
		kind: 'raw',
		units: rawUnits,
		unit: raw.unit,
		total: rawUnits * raw.unit,
		method: raw.method,
		saving: raw.method === 'transmute' && buy > 0 ? ((buy - raw.unit) / buy) * 100 : null
	});
	leftover(plan.recipe.raw.id, plan.recipe.raw.count);
	if (plan.recipe.previous) {
		const id = plan.recipe.previous.id;
		const units = unitsOf(plan.recipe.previous.count, rate);
		const input = inputPlan(id, ctx);
		let unit = input.unit;
		if (input.method === 'craft' && units > 0) {
			const inner = requirements([{ id, qty: units }], ctx);
			const { cost, recovery } = requirementCost(
				inner,
				(x) => unitBuyPrice(state, x),
				(x) => itemTaxOf(state, x),
				(x) => state.buyPrices[x] ?? 0
			);
			unit = (cost - recovery) / units;
		}
		lines.push({ id, kind: 'previous', units, unit, total: units * unit, method: input.method, saving: null });
		leftover(id, plan.recipe.previous.count);
	}
	if (plan.recipe.heart) {
		const units = unitsOf(plan.recipe.heart.count, 0);
		const unit = unitBuyPrice(state, plan.recipe.heart.id);
		lines.push({
			id: plan.recipe.heart.id,
			kind: 'heart',
			units,
			unit: unit > 0 ? unit : Infinity,
			total: unit > 0 ? units * unit : Infinity,
			method: unit > 0 ? 'buy' : 'missing',
			saving: null
		});
	}
	return {
		lines,
		leftovers,
		stationTax: crafts * plan.tax,
		itemTax: f.metrics.marketTax,
		totalCost: f.complete ? f.metrics.cost + f.metrics.marketTax : Infinity
	};
}
