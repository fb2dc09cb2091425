/** What a batch of crafts consumes of each material after the resource return, and what that costs. */
import { sheetFor, type RecipeSheet, type SheetMaterial } from '$lib/domain/game-data/recipes';
import { buyFeePct } from './fees';
import { ceilUnits, clamp, num, qtyOf } from './numbers';
import type { CraftRow, PriceOf } from './types';

export interface ResourceLineInput {
	qty: number;
	count: number;
	returnPct: number;
	unitPrice: number;
	returnable: boolean;
	/** Buy-order fee of the material's buy type, percent. */
	taxPct?: number;
	/** Tax taken when the leftover is sold, percent. */
	marketTaxPct?: number;
}

export interface ResourceLine {
	raw: number;
	kept: number;
	net: number;
	units: number;
	leftover: number;
	consumed: number;
	unitPrice: number;
	base: number;
	tax: number;
	leftoverValue: number;
	recovery: number;
	cost: number;
}

export function resourceLine(input: ResourceLineInput): ResourceLine {
	const count = Math.max(0, num(input.count));
	const raw = qtyOf(input.qty) * count;
	const rate = input.returnable ? clamp(num(input.returnPct) / 100, 0, 1) : 0;
	// The return of the last craft comes after the batch: only the other crafts' materials are reduced.
	const kept = Math.max(0, raw - count) * rate;
	const net = raw - kept;
	const units = ceilUnits(net);
	const leftover = Math.round(count * rate);
	const consumed = Math.max(0, net - leftover);
	const unitPrice = num(input.unitPrice);
	const base = units * unitPrice;
	const tax = (base * Math.max(0, num(input.taxPct))) / 100;
	const leftoverValue = leftover * unitPrice;
	const recovery = leftoverValue * (1 - Math.max(0, num(input.marketTaxPct)) / 100);
	return { raw, kept, net, units, leftover, consumed, unitPrice, base, tax, leftoverValue, recovery, cost: base + tax };
}

export interface MaterialLine extends ResourceLine {
	uniqueName: string;
	tier: number;
	enchant: number;
	count: number;
	upgrade: boolean;
	returnable: boolean;
	buyType: string | undefined;
	unpriced: boolean;
}

export interface LineOptions {
	includeUpgrade?: boolean;
	marketTaxPct?: number;
}

export const rowSheet = (row: CraftRow): RecipeSheet | null => sheetFor(row.base, row.tier, row.enchant, row.sheet);

function sheetMaterials(sheet: RecipeSheet | null, includeUpgrade: boolean | undefined): SheetMaterial[] {
	if (!sheet) return [];
	return includeUpgrade ? [...sheet.materials, ...sheet.upgradeMaterials] : sheet.materials;
}

export function resourceLines(row: CraftRow, priceOf: PriceOf, options: LineOptions = {}): MaterialLine[] {
	const qty = qtyOf(row.qty);
	return sheetMaterials(rowSheet(row), options.includeUpgrade).map((m) => {
		const price = priceOf(m.uniquename);
		const unitPrice = num(price?.manual);
		const line = resourceLine({
			qty,
			count: m.count,
			returnPct: row.returnRate,
			unitPrice,
			returnable: m.returnable,
			taxPct: buyFeePct(price?.buyType),
			marketTaxPct: options.marketTaxPct
		});
		return {
			...line,
			uniqueName: m.uniquename,
			tier: m.tier,
			enchant: m.enchantmentlevel,
			count: m.count,
			upgrade: m.upgrade,
			returnable: m.returnable,
			buyType: price?.buyType,
			unpriced: !(unitPrice > 0) || !!price?.unpriced
		};
	});
}

export interface MaterialTotals {
	cost: number;
	leftoverValue: number;
	unpriced: boolean;
}

export function materialTotals(row: CraftRow, priceOf: PriceOf, options: LineOptions = {}): MaterialTotals {
	return sheetMaterialTotals(rowSheet(row), row, priceOf, options);
}

/** The totals of a row whose sheet is already known; the same sums as the lines, without building them. */
export function sheetMaterialTotals(
	sheet: RecipeSheet | null,
	row: CraftRow,
	priceOf: PriceOf,
	options: LineOptions = {}
): MaterialTotals {
	const qty = qtyOf(row.qty);
	let cost = 0;
	let leftoverValue = 0;
	let unpriced = false;
	for (const m of sheetMaterials(sheet, options.includeUpgrade)) {
		const price = priceOf(m.uniquename);
		const unitPrice = num(price?.manual);
		const count = Math.max(0, num(m.count));
		const rate = m.returnable ? clamp(num(row.returnRate) / 100, 0, 1) : 0;
		const raw = qty * count;
		const units = ceilUnits(raw - Math.max(0, raw - count) * rate);
		cost += units * unitPrice * (1 + buyFeePct(price?.buyType) / 100);
		leftoverValue += Math.round(count * rate) * unitPrice;
		unpriced ||= !(unitPrice > 0) || !!price?.unpriced;
	}
	return { cost, leftoverValue, unpriced };
}

export const materialCost = (row: CraftRow, priceOf: PriceOf, options: LineOptions = {}) =>
	materialTotals(row, priceOf, options).cost;

export interface ResourceNeed {
	uniqueName: string;
	tier: number;
	enchant: number;
	need: number;
}

/** The units to buy of every resource over the rows. */
export function resourceUnits(rows: readonly CraftRow[], options: { includeUpgrade?: boolean } = {}): ResourceNeed[] {
	const needs = new Map<string, ResourceNeed>();
	const free: PriceOf = () => null;
	for (const row of rows) {
		for (const line of resourceLines(row, free, options)) {
			const entry = needs.get(line.uniqueName) ?? {
				uniqueName: line.uniqueName,
				tier: line.tier,
				enchant: line.enchant,
				need: 0
			};
			entry.need += line.units;
			needs.set(line.uniqueName, entry);
		}
	}
	return [...needs.values()].filter((n) => n.need > 0);
}
