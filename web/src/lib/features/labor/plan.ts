/** The labourer planner's rows, settings and figures: journals bought, returns sold, what is left. */
import { itemWeight } from '$lib/domain/game-data/catalogue';
import { DEFAULT_CITY } from '$lib/domain/markets/places';
import {
	buyMultiplier,
	fullJournalId,
	itemTaxPct,
	journalOrder,
	journalProfit,
	LABOURER_TYPES,
	parseJournalId,
	percent,
	perJournal,
	ratio,
	salesTaxPct,
	type JournalProfit,
	type PerJournal
} from '$lib/domain/production';
import { marketFor, readStoredRows, type Side } from '$lib/domain/planner/markets';
import { TABLE_PLANNER_DEFAULTS, tableSettingsEntries } from '$lib/domain/planner/planner-defaults';
import type { TableState } from '$lib/domain/planner/table-planner.svelte';
import * as v from 'valibot';
import { clampedNumber, finiteNumber, lenientObject, plainObject, plainObjectWith } from '$lib/platform/schemas';

export interface LaborRow {
	id: string;
	qty: number;
	/** Counted in the summary and the shopping list ("Use"). */
	craft: boolean;
	updatedAt: number;
}

export const LABOR_DEFAULTS = {
	happinessPct: 100,
	...TABLE_PLANNER_DEFAULTS,
	columns: { profitPerKg: false }
};
export type LaborSettings = typeof LABOR_DEFAULTS;

export type LaborState = TableState<LaborRow, LaborSettings>;

/** The market of an id on a side: its own entry, else the settings', else Lymhurst. */
export const marketOf = (state: LaborState, id: string, side: Side) =>
	marketFor(state.markets, state.settings, id, side, () => DEFAULT_CITY);

export const journalUnitPrice = (state: LaborState, id: string) =>
	Math.max(0, state.buyPrices[id] ?? 0) * buyMultiplier(marketOf(state, id, 'buy').type);
export const sellTaxOf = (state: LaborState, id: string) =>
	itemTaxPct(salesTaxPct(state.settings.premium), marketOf(state, id, 'sell').type);

export interface LaborFigures {
	row: LaborRow;
	perJournal: PerJournal;
	money: JournalProfit;
	journalPrice: number;
	/** The journal has a buy price and the returns bring something. */
	priced: boolean;
	/** The journal or one of its returns has no price. */
	missing: boolean;
	profitPerJournal: number;
}

export function rowFigures(state: LaborState, row: LaborRow): LaborFigures {
	const per = perJournal(row.id, state.settings.happinessPct);
	const journalPrice = journalUnitPrice(state, row.id);
	const money = journalProfit({
		perJournal: per,
		qty: row.qty,
		journalPrice,
		priceOf: (id) => state.sellPrices[id] ?? 0,
		taxPctOf: (id) => sellTaxOf(state, id),
		weightOf: itemWeight
	});
	return {
		row,
		perJournal: per,
		money,
		journalPrice,
		priced: journalPrice > 0 && money.revenue > 0,
		missing: journalPrice <= 0 || money.unpriced.length > 0,
		profitPerJournal: ratio(money.profit, row.qty)
	};
}

export interface LaborSummary {
	rows: number;
	missing: number;
	journals: number;
	journalWeight: number;
	profit: number;
	cost: number;
	revenue: number;
	returnsWeight: number;
	profitPct: number;
	profitPerKg: number;
}

/** Totals of the rows to use that are priced; rows still missing a price are counted apart. */
export function summaryOf(figures: readonly LaborFigures[]): LaborSummary {
	const s: LaborSummary = {
		rows: 0,
		missing: 0,
		journals: 0,
		journalWeight: 0,
		profit: 0,
		cost: 0,
		revenue: 0,
		returnsWeight: 0,
		profitPct: 0,
		profitPerKg: 0
	};
	for (const f of figures) {
		if (!f.row.craft) continue;
		if (f.missing) s.missing += 1;
		if (!f.priced) continue;
		s.rows += 1;
		s.journals += f.row.qty;
		s.journalWeight += itemWeight(f.row.id) * f.row.qty;
		s.profit += f.money.profit;
		s.cost += f.money.cost + f.money.marketTax;
		s.revenue += f.money.revenue;
		s.returnsWeight += f.money.weight;
	}
	s.profitPct = percent(s.profit, s.cost);
	s.profitPerKg = ratio(s.profit, s.returnsWeight);
	return s;
}

export interface ShoppingList {
	journals: { id: string; qty: number; unit: number; total: number }[];
	returns: { id: string; qty: number; price: number; value: number }[];
	silver: number;
	journalCost: number;
	revenue: number;
	marketTax: number;
	profit: number;
	missing: boolean;
}

/** The Result tab: journals to buy and the expected returns of the rows to use. */
export function shoppingListOf(state: LaborState, figures: readonly LaborFigures[]): ShoppingList {
	const used = figures.filter((f) => f.row.craft);
	const returns = new Map<string, number>();
	let silver = 0;
	let journalCost = 0;
	let marketTax = 0;
	let sold = 0;
	for (const f of used) {
		for (const item of f.perJournal.items) returns.set(item.id, (returns.get(item.id) ?? 0) + item.qty * f.row.qty);
		silver += f.money.silver;
		marketTax += f.money.marketTax;
		sold += f.money.revenue - f.money.silver;
		if (f.priced) journalCost += f.money.cost;
	}
	const byId = (a: { id: string }, b: { id: string }) => a.id.localeCompare(b.id);
	const revenue = sold + silver;
	return {
		journals: used
			.map((f) => ({ id: f.row.id, qty: f.row.qty, unit: f.journalPrice, total: f.journalPrice * f.row.qty }))
			.sort(byId),
		returns: [...returns]
			.map(([id, qty]) => ({ id, qty, price: state.sellPrices[id] ?? 0, value: qty * (state.sellPrices[id] ?? 0) }))
			.sort(byId),
		silver,
		journalCost,
		revenue,
		marketTax,
		profit: revenue - marketTax - journalCost,
		missing: used.some((f) => f.missing)
	};
}

/** Every id the Sell tab prices: the returns and empty journals of every row. */
export function outputIds(state: LaborState): string[] {
	const ids = new Set<string>();
	for (const row of state.rows)
		for (const item of perJournal(row.id, state.settings.happinessPct).items) ids.add(item.id);
	return [...ids].sort();
}

/** Rows for the chosen types × tiers, unticked, skipping journals already listed or unknown to the data. */
export function addRows(
	rows: readonly LaborRow[],
	types: readonly string[],
	tiers: readonly number[],
	now: number
): LaborRow[] {
	const have = new Set(rows.map((r) => r.id));
	const out = [...rows];
	for (const type of LABOURER_TYPES.map((t) => t.type).filter((t) => types.includes(t))) {
		for (const tier of [...tiers].sort((a, b) => a - b)) {
			const id = fullJournalId(type, tier);
			if (have.has(id) || !parseJournalId(id)) continue;
			have.add(id);
			out.push({ id, qty: 10, craft: false, updatedAt: now });
		}
	}
	return out;
}

export const readLaborRows = (value: unknown): LaborRow[] =>
	readStoredRows(
		value,
		(id) => !!parseJournalId(id),
		(r, base) => ({ ...base, craft: r.craft === true })
	);

const laborSettingsSchema = lenientObject(
	{
		happinessPct: clampedNumber(50, 150, LABOR_DEFAULTS.happinessPct),
		...tableSettingsEntries,
		avgDays: v.fallback(
			v.pipe(
				finiteNumber,
				v.transform((days) => Math.min(90, Math.max(1, Math.round(days))))
			),
			LABOR_DEFAULTS.avgDays
		),
		columns: v.fallback(plainObjectWith({ profitPerKg: v.boolean() }), () => LABOR_DEFAULTS.columns)
	},
	plainObject
);

export const readLaborSettings = (value: unknown): LaborSettings => v.parse(laborSettingsSchema, value);

/** Sort keys of the table. */
export const sortKeyOf = {
	item: (f: LaborFigures) => journalOrder(f.row.id),
	qty: (f: LaborFigures) => f.row.qty,
	perJournal: (f: LaborFigures) => f.profitPerJournal,
	profit: (f: LaborFigures) => f.money.profit,
	profitPct: (f: LaborFigures) => f.money.profitPct,
	profitPerKg: (f: LaborFigures) => f.money.profitPerKg
};
