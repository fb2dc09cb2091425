/**
 * Which recipe sheet a craft uses, and what crafted ingredients cost: a sheet is priced per craft from its
 * materials after the return; an ingredient marked crafted costs its own best sheet, recursively. Recipe
 * tables are outside data, so the expansion breaks cycles and stops at a fixed depth instead of trusting them.
 */
import { enchantmentOf, withoutEnchantment } from '$lib/domain/game-data/item-ids';
import { recipeSheets, type RecipeSheet } from '$lib/domain/game-data/recipes';
import { buyMultiplier, ceilUnits, clamp, num, ratio, stationFeeFor } from '$lib/domain/production';
import type { RecipeChoice } from './rows';

/** No real recipe chain is this deep; a table that claims so is treated as bought below it. */
export const MAX_CHAIN_DEPTH = 12;

export interface UnitCost {
	unit: number;
	unpriced: boolean;
}

export interface SheetPrice extends UnitCost {
	perCraft: number;
	fee: number;
}

/** The sheet's cost per craft: materials after the return (only at a station), plus the station fee. */
export function priceSheet(
	sheet: RecipeSheet,
	options: { returnRate: number; stationFee: number; costOf: (uniqueName: string) => UnitCost }
): SheetPrice {
	const rate = sheet.station ? clamp(num(options.returnRate) / 100, 0, 1) : 0;
	let materials = 0;
	let unpriced = false;
	for (const m of sheet.materials) {
		const cost = options.costOf(m.uniquename);
		unpriced ||= cost.unpriced || !(cost.unit > 0);
		materials += m.count * num(cost.unit) * (m.returnable ? 1 - rate : 1);
	}
	const fee = sheet.station ? stationFeeFor(sheet.itemValue, options.stationFee) : 0;
	const perCraft = materials + fee;
	return { perCraft, fee, unit: ratio(perCraft, Math.max(1, sheet.amount)), unpriced };
}

/**
 * The sheet a craft uses: a valid index forces it; `cheapest` (or no choice with the default `cheapest`)
 * takes the cheapest fully priced sheet, else the first; anything else the first.
 */
export function chooseSheet(
	sheets: readonly RecipeSheet[],
	choice: RecipeChoice,
	defaultRecipe: 'first' | 'cheapest',
	price: (sheet: RecipeSheet) => SheetPrice
): { sheet: RecipeSheet | null; index: number } {
	if (sheets.length === 0) return { sheet: null, index: -1 };
	if (typeof choice === 'number' && choice < sheets.length) return { sheet: sheets[choice], index: choice };
	const wantsCheapest = choice === 'cheapest' || (choice === null && defaultRecipe === 'cheapest');
	if (!wantsCheapest || sheets.length < 2) return { sheet: sheets[0], index: 0 };
	let best = -1;
	let bestUnit = Infinity;
	sheets.forEach((sheet, i) => {
		const p = price(sheet);
		if (!p.unpriced && p.unit < bestUnit) [best, bestUnit] = [i, p.unit];
	});
	return best >= 0 ? { sheet: sheets[best], index: best } : { sheet: sheets[0], index: 0 };
}

export interface SubCraftSettings {
	recipe: RecipeChoice;
	useFocus: boolean;
	cityBonus: boolean;
	dailyBonus: number;
	craftTax: number;
}

export const SUB_CRAFT_DEFAULTS: SubCraftSettings = {
	recipe: null,
	useFocus: false,
	cityBonus: true,
	dailyBonus: 0,
	craftTax: 1000
};

export interface CraftCostContext {
	/** Settings of the ingredients marked crafted. */
	crafted: ReadonlyMap<string, SubCraftSettings>;
	/** A bought ingredient's unit price, with the buy multiplier of its buy type. */
	boughtCost: (uniqueName: string) => UnitCost;
	returnRateOf: (sheet: RecipeSheet, settings: SubCraftSettings) => number;
	defaultRecipe: 'first' | 'cheapest';
	/** Sheets of an item at an enchantment; the recipe table's by default. */
	sheetsOf?: (itemId: string, enchantment: number) => RecipeSheet[];
}

/** The sheets of a material id ("T4_METALBAR@1" is the bar at enchantment 1). */
export function materialSheets(
	uniqueName: string,
	sheetsOf: (itemId: string, enchantment: number) => RecipeSheet[] = recipeSheets
): RecipeSheet[] {
	return sheetsOf(withoutEnchantment(uniqueName), enchantmentOf(uniqueName));
}

export interface CraftedCost extends UnitCost {
	sheet: RecipeSheet | null;
	index: number;
	returnRate: number;
	fee: number;
}

/**
 * What one unit of each ingredient costs: its craft cost when marked crafted, else its bought price. An
 * ingredient met again below itself counts as bought there, which breaks cycles; so does a chain deeper than
 * MAX_CHAIN_DEPTH. Results that did not depend on such a cut are kept for the life of the evaluator.
 */
export function craftCostEvaluator(ctx: CraftCostContext) {
	const sheetsOf = ctx.sheetsOf ?? recipeSheets;
	const clean = new Map<string, CraftedCost>();
	const chain: string[] = [];
	let cut = false;

	function crafted(id: string): CraftedCost | null {
		const settings = ctx.crafted.get(id);
		if (!settings) return null;
		const known = clean.get(id);
		if (known) return known;
		if (chain.includes(id) || chain.length >= MAX_CHAIN_DEPTH) {
			cut = true;
			return null;
		}
		const sheets = materialSheets(id, sheetsOf);
		if (sheets.length === 0) return null;
		const cutBefore = cut;
		cut = false;
		chain.push(id);
		try {
			const priced = new Map<RecipeSheet, SheetPrice>();
			const priceOf = (sheet: RecipeSheet) => {
				let p = priced.get(sheet);
				if (!p)
					priced.set(
						sheet,
						(p = priceSheet(sheet, {
							returnRate: ctx.returnRateOf(sheet, settings),
							stationFee: settings.craftTax,
							costOf
						}))
					);
				return p;
			};
			const { sheet, index } = chooseSheet(sheets, settings.recipe, ctx.defaultRecipe, priceOf);
			const p = priceOf(sheet!);
			const result: CraftedCost = {
				unit: p.unit,
				unpriced: p.unpriced,
				sheet,
				index,
				returnRate: sheet!.station ? ctx.returnRateOf(sheet!, settings) : 0,
				fee: p.fee
			};
			if (!cut) clean.set(id, result);
			return result;
		} finally {
			chain.pop();
			cut ||= cutBefore;
		}
	}

	function costOf(id: string): UnitCost {
		return crafted(id) ?? ctx.boughtCost(id);
	}

	return { costOf, crafted };
}

export interface BoughtLine {
	uniqueName: string;
	need: number;
	unitPrice: number;
	cost: number;
	tax: number;
	unpriced: boolean;
}

export interface CraftedLine {
	uniqueName: string;
	need: number;
	crafts: number;
	fee: number;
	sheet: RecipeSheet | null;
	returnRate: number;
}

/**
 * What to buy and what to craft for the rows' needs: crafted ingredients are expanded from the top of the
 * chain down, each after everything that uses it, so its need is complete before its own materials are added.
 */
export function purchasesOf(
	needs: ReadonlyMap<string, number>,
	evaluator: ReturnType<typeof craftCostEvaluator>,
	price: (uniqueName: string) => { unit: number; buyType?: string; unpriced?: boolean }
): { bought: BoughtLine[]; crafted: CraftedLine[]; cyclic: boolean } {
	const need = new Map<string, number>();
	// Which crafted ingredients use which: an order where every user comes first.
	const seen = new Set<string>();
	const order: string[] = [];
	let cyclic = false;
	const visiting = new Set<string>();
	const visit = (id: string, depth: number) => {
		if (seen.has(id)) return;
		const c = evaluator.crafted(id);
		if (!c?.sheet) return;
		if (visiting.has(id) || depth >= MAX_CHAIN_DEPTH) {
			cyclic = true;
			return;
		}
		visiting.add(id);
		const inputs = c.sheet.materials.map((m) => m.uniquename);
		for (const input of inputs) visit(input, depth + 1);
		visiting.delete(id);
		seen.add(id);
		order.push(id);
	};
	for (const id of needs.keys()) visit(id, 0);
	order.reverse();

	// A crafted ingredient needed again after its own expansion (a cycle) is bought there.
	const pending = new Set(order);
	const toBuy = new Map<string, number>();
	const add = (id: string, units: number) => {
		const into = pending.has(id) ? need : toBuy;
		into.set(id, (into.get(id) ?? 0) + units);
	};
	for (const [id, units] of needs) add(id, units);
	const crafted: CraftedLine[] = [];
	for (const id of order) {
		pending.delete(id);
		const units = need.get(id) ?? 0;
		if (!(units > 0)) continue;
		const c = evaluator.crafted(id)!;
		const sheet = c.sheet!;
		const crafts = ceilUnits(units / Math.max(1, sheet.amount));
		const rate = sheet.station ? clamp(c.returnRate / 100, 0, 1) : 0;
		for (const m of sheet.materials) {
			const t = crafts * m.count;
			add(m.uniquename, ceilUnits(t - Math.max(0, t - m.count) * (m.returnable ? rate : 0)));
		}
		crafted.push({ uniqueName: id, need: units, crafts, fee: c.fee * crafts, sheet, returnRate: c.returnRate });
	}

	const bought: BoughtLine[] = [];
	for (const [uniqueName, units] of toBuy) {
		if (!(units > 0)) continue;
		const p = price(uniqueName);
		const cost = units * num(p.unit) * buyMultiplier(p.buyType);
		bought.push({
			uniqueName,
			need: units,
			unitPrice: num(p.unit),
			cost,
			tax: cost - units * num(p.unit),
			unpriced: !(num(p.unit) > 0) || !!p.unpriced
		});
	}
	bought.sort((a, b) => b.cost - a.cost || a.uniqueName.localeCompare(b.uniqueName));
	return { bought, crafted, cyclic };
}
