/** Profit of crafting rows: revenue after taxes less materials, journals, station fee, food, rerolls and travel. */
import { catalogueTable, itemJournal } from '$lib/domain/game-data/catalogue';
import { buyMultiplier, clampStationFee, itemTaxPct, NUTRITION_FACTOR, SALES_TAX, SETUP_FEE } from './fees';
import { focusFrom, foodFrom, journalsFrom, rowItemId, weightFrom } from './crafts';
import { num, percent, qtyOf, ratio } from './numbers';
import { FOCUS_QUALITY_POINTS, rerollExpectation } from './quality';
import { rowSheet, sheetMaterialTotals } from './resources';
import type { CraftRow, PriceOf, ProfitOptions } from './types';

export interface ProfitInputs {
	sellPrice?: number;
	qty?: number;
	itemsPerCraft?: number;
	itemTaxPct?: number;
	journalRevenue?: number;
	journalCost?: number;
	journalTaxPct?: number;
	leftoverRevenue?: number;
	leftoverTaxPct?: number;
	materialCost?: number;
	itemValue?: number;
	stationFee?: number;
	food?: number;
	reroll?: number;
	travel?: number;
	focus?: number;
	weight?: number;
}

export interface ProfitMetrics {
	revenue: number;
	netRevenue: number;
	journalRevenue: number;
	netJournalRevenue: number;
	journalCost: number;
	journalProfit: number;
	leftoverRevenue: number;
	netLeftoverRevenue: number;
	itemTaxPct: number;
	journalTaxPct: number;
	leftoverTaxPct: number;
	marketTax: number;
	plotTax: number;
	resourceCost: number;
	cost: number;
	food: number;
	reroll: number;
	travel: number;
	profit: number;
	totalCost: number;
	profitPct: number;
	focus: number;
	weight: number;
	profitPerFocus: number;
	profitPerKg: number;
	missingPrice?: boolean;
}

export function profitMetrics(inputs: ProfitInputs): ProfitMetrics {
	const qty = inputs.qty === undefined ? 1 : qtyOf(inputs.qty);
	const items = Math.max(1, num(inputs.itemsPerCraft) || 1);
	const itemTax = num(inputs.itemTaxPct);
	const journalTax = inputs.journalTaxPct === undefined ? itemTax : num(inputs.journalTaxPct);
	const leftoverTax = inputs.leftoverTaxPct === undefined ? itemTax : num(inputs.leftoverTaxPct);
	const revenue = num(inputs.sellPrice) * qty * items;
	const journalRevenue = num(inputs.journalRevenue);
	const leftoverRevenue = num(inputs.leftoverRevenue);
	const marketTax = (revenue * itemTax + journalRevenue * journalTax + leftoverRevenue * leftoverTax) / 100;
	const netRevenue = revenue * (1 - itemTax / 100);
	const netJournalRevenue = journalRevenue * (1 - journalTax / 100);
	const netLeftoverRevenue = leftoverRevenue * (1 - leftoverTax / 100);
	const plotTax = (qty * num(inputs.itemValue) * NUTRITION_FACTOR * clampStationFee(inputs.stationFee)) / 100;
	const resourceCost = num(inputs.materialCost);
	const journalCost = num(inputs.journalCost);
	const cost = resourceCost + journalCost;
	const food = num(inputs.food);
	const reroll = num(inputs.reroll);
	const travel = num(inputs.travel);
	const profit = netRevenue + netJournalRevenue + netLeftoverRevenue - cost - plotTax - food - reroll - travel;
	const totalCost = cost + marketTax + plotTax + food + reroll + travel;
	const focus = num(inputs.focus);
	const weight = num(inputs.weight);
	return {
		revenue,
		netRevenue,
		journalRevenue,
		netJournalRevenue,
		journalCost,
		journalProfit: netJournalRevenue - journalCost,
		leftoverRevenue,
		netLeftoverRevenue,
		itemTaxPct: itemTax,
		journalTaxPct: journalTax,
		leftoverTaxPct: leftoverTax,
		marketTax,
		plotTax,
		resourceCost,
		cost,
		food,
		reroll,
		travel,
		profit,
		totalCost,
		profitPct: percent(profit, totalCost),
		focus,
		weight,
		profitPerFocus: ratio(profit, focus),
		profitPerKg: ratio(profit, weight)
	};
}

const EMPTY_METRICS: ProfitMetrics = { ...profitMetrics({}), missingPrice: true };

export function profitFor(
	row: CraftRow | null | undefined,
	priceOf: PriceOf,
	options: ProfitOptions = {}
): ProfitMetrics {
	if (!row) return { ...EMPTY_METRICS };
	const qty = qtyOf(row.qty);
	const sheet = rowSheet(row);
	const itemId = sheet?.uniquename ?? rowItemId(row);
	const itemsPerCraft = Math.max(1, num(sheet?.amount) || 1);
	const salesTax = options.salesTaxPct === undefined ? SALES_TAX : Math.max(0, num(options.salesTaxPct));
	const leftoverTaxPct = salesTax + SETUP_FEE;
	const materials = sheetMaterialTotals(sheet, row, priceOf, {
		includeUpgrade: options.includeUpgrade,
		marketTaxPct: leftoverTaxPct
	});
	let missing = materials.unpriced || !(num(row.sellPrice) > 0);

	let journalRevenue = 0;
	let journalCost = 0;
	let journalTaxPct = itemTaxPct(salesTax, 'Sell Order');
	const ownJournal = options.food || row.journal ? itemJournal(itemId) : null;
	const journal = row.journal ? ownJournal : null;
	const journals = journalsFrom(sheet, journal, qty);
	if (journal && journals > 0) {
		const prices = options.journalPriceOf?.(journal);
		const empty = num(prices?.empty);
		const full = num(prices?.full);
		if (!(empty > 0) || !(full > 0)) missing = true;
		journalCost = journals * empty * buyMultiplier(prices?.emptyBuyType);
		journalRevenue = journals * full;
		journalTaxPct = itemTaxPct(salesTax, prices?.fullType ?? 'Sell Order');
	}

	let food = 0;
	if (options.food && sheet?.station) {
		const units = foodFrom(sheet, ownJournal, qty);
		if (units.mealId) {
			const price = options.food.priceOf(units.mealId);
			const unit = num(price?.manual);
			if (!(unit > 0) || price?.unpriced) missing = true;
			food = unit > 0 ? units.meals * unit * buyMultiplier(price?.buyType) : 0;
		}
	}

	let reroll = 0;
	const rerollOptions = options.reroll;
	if (
		rerollOptions &&
		(catalogueTable()[itemId]?.maxQuality ?? 1) > 1 &&
		!rerollOptions.skipCities?.includes(row.sellCity)
	) {
		const bonus = num(rerollOptions.qualityBonusOf?.(itemId)) + (row.useFocus ? FOCUS_QUALITY_POINTS : 0);
		const expectation = rerollExpectation({
			targetQuality: rerollOptions.targetQuality,
			itemValue: num(sheet?.itemValue),
			qualityBonus: bonus
		});
		reroll = expectation.avgRerollCost * qty * itemsPerCraft;
	}

	const travel = options.travel ? num(options.travel.taxFor(qty * itemsPerCraft, row)) : 0;

	const metrics = profitMetrics({
		sellPrice: row.sellPrice,
		qty,
		itemsPerCraft,
		itemTaxPct: itemTaxPct(salesTax, row.sellType, row.offMarket),
		journalRevenue,
		journalCost,
		journalTaxPct,
		leftoverRevenue: materials.leftoverValue,
		leftoverTaxPct,
		materialCost: materials.cost,
		itemValue: sheet?.station === false ? 0 : num(sheet?.itemValue),
		stationFee: row.craftTax,
		food,
		reroll,
		travel,
		focus: row.useFocus ? focusFrom(sheet, itemId, qty, options.focusReductionOf) : 0,
		weight: weightFrom(sheet, itemId, journal, journals, qty)
	});
	metrics.missingPrice = missing;
	return metrics;
}

/** Profit per focus point; a row without focus is estimated as if crafted with focus at the given rate. */
export function profitPerFocusFor(
	row: CraftRow,
	priceOf: PriceOf,
	options: ProfitOptions,
	focusedReturnRate: number
): { value: number; estimated: boolean } {
	if (row.useFocus) return { value: profitFor(row, priceOf, options).profitPerFocus, estimated: false };
	const focused = { ...row, useFocus: true, returnRate: focusedReturnRate };
	return { value: profitFor(focused, priceOf, options).profitPerFocus, estimated: true };
}

/** The unit sell price at which the row earns pct % on its total cost (0 for break-even); 0 when unreachable. */
export function minSellForProfitPct(
	row: CraftRow,
	priceOf: PriceOf,
	options: ProfitOptions = {},
	pct = 5,
	known?: ProfitMetrics
): number {
	// The row's figures, when the caller has them already, spare pricing the row a second time.
	const m = known ?? profitFor(row, priceOf, options);
	const items = qtyOf(row.qty) * Math.max(1, num(rowSheet(row)?.amount) || 1);
	const o = m.itemTaxPct / 100;
	const s = num(pct) / 100;
	const c = m.cost + m.plotTax + m.food + m.reroll + m.travel;
	const u = m.netJournalRevenue + m.netLeftoverRevenue;
	const d = m.journalRevenue - m.netJournalRevenue + (m.leftoverRevenue - m.netLeftoverRevenue);
	const f = 1 - o * (1 + s);
	if (f <= 0) return 0;
	const p = ((1 + s) * c + s * d - u) / f;
	return p > 0 ? p / items : 0;
}

/** A row's figures when its items are studied at a station for fame instead of sold. */
export function studiedFigures(
	metrics: ProfitMetrics,
	study: { fee: number; focus: number; weight: number }
): ProfitMetrics {
	const fee = Math.floor(num(study.fee));
	const itemSaleTax = (metrics.revenue * metrics.itemTaxPct) / 100;
	const profit = metrics.profit - metrics.netRevenue - fee + metrics.reroll + metrics.travel;
	const totalCost = metrics.totalCost - itemSaleTax + fee - metrics.reroll - metrics.travel;
	const focus = num(study.focus);
	const weight = num(study.weight);
	return {
		...metrics,
		plotTax: metrics.plotTax + fee,
		marketTax: metrics.marketTax - itemSaleTax,
		revenue: 0,
		netRevenue: 0,
		reroll: 0,
		travel: 0,
		profit,
		totalCost,
		focus,
		weight,
		profitPct: percent(profit, totalCost),
		profitPerFocus: ratio(profit, focus),
		profitPerKg: ratio(profit, weight)
	};
}

export interface ProductionSummary {
	crafts: number;
	profit: number;
	totalCost: number;
	focus: number;
	weight: number;
	fame: number;
	totalFame: number;
	journalProfit: number;
	travelCost: number;
	travelOx: number;
	qualityFoodCost: number;
	avgProfitPct: number;
	profitPerFocus: number;
	profitPerKg: number;
	missingPrice: boolean;
}

/** The totals of the rows to craft; `known` gives the figures a caller has already worked out for a row. */
export function summarize(
	rows: readonly CraftRow[],
	priceOf: PriceOf,
	options: ProfitOptions = {},
	known?: (row: CraftRow) => ProfitMetrics | undefined
): ProductionSummary {
	const marked = rows.filter((r) => r.craft !== false);
	const s: ProductionSummary = {
		crafts: marked.length,
		profit: 0,
		totalCost: 0,
		focus: 0,
		weight: 0,
		fame: 0,
		totalFame: 0,
		journalProfit: 0,
		travelCost: 0,
		travelOx: 0,
		qualityFoodCost: 0,
		avgProfitPct: 0,
		profitPerFocus: 0,
		profitPerKg: 0,
		missingPrice: false
	};
	for (const row of marked) {
		const m = known?.(row) ?? profitFor(row, priceOf, options);
		s.profit += m.profit;
		s.totalCost += m.totalCost;
		s.focus += m.focus;
		s.weight += m.weight;
		s.fame += num(rowSheet(row)?.craftingFame) * qtyOf(row.qty);
		s.journalProfit += m.journalProfit;
		s.travelCost += m.travel;
		s.missingPrice ||= !!m.missingPrice;
	}
	if (marked.length > 0 && options.travel?.carrierFor) {
		s.travelOx = num(options.travel.carrierFor(s.weight));
		s.travelCost += s.travelOx;
		s.totalCost += s.travelOx;
		s.profit -= s.travelOx;
	}
	if (marked.length > 0 && options.qualityFood) {
		s.qualityFoodCost = Math.max(0, num(options.qualityFood.price));
		s.totalCost += s.qualityFoodCost;
		s.profit -= s.qualityFoodCost;
	}
	s.totalFame = s.fame * (options.fameFactor === undefined ? 1 : num(options.fameFactor));
	s.avgProfitPct = percent(s.profit, s.totalCost);
	s.profitPerFocus = ratio(s.profit, s.focus);
	s.profitPerKg = ratio(s.profit, s.weight);
	return s;
}
