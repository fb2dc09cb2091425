/**
 * Farming economics: what a planted seed and a raised animal earn after market tax, per seed, per animal,
 * per plot, per week and per month. Pure functions of their inputs; the planner supplies prices and rules.
 */
import { buyMultiplier, itemTaxPct, salesTaxPct } from './fees';
import { ceilUnits, num, percent, ratio } from './numbers';

/** A share in percent; a cost so close to nothing that the percentage passes the largest number counts as none. */
function percentOf(part: number, whole: number): number {
	const pct = percent(part, whole);
	return Number.isFinite(pct) ? pct : 0;
}

/** Units a plot holds: 9 on a farm, herb garden or pasture, 4 in a kennel. */
export const PLOT_SIZE = { plot: 9, kennel: 4 } as const;
export const WORM_ITEM_ID = 'T1_WORM';
const DAY = 86400;
const WEEK = 7 * DAY;
const MONTH = 30 * DAY;

/** Harvests a week and a 30-day month: the grow time counts in whole days, at least one. */
export function cycleRates(growtime: unknown): { week: number; month: number } {
	const seconds = num(growtime);
	if (seconds <= 0) return { week: 0, month: 0 };
	const days = Math.max(DAY, ceilUnits(seconds / DAY) * DAY);
	return { week: WEEK / days, month: MONTH / days };
}

interface Sale {
	gross: number;
	tax: number;
	net: number;
}

function sale(qty: number, price: number, taxPct: number): Sale {
	const gross = qty * Math.max(0, num(price));
	const tax = (gross * taxPct) / 100;
	return { gross, tax, net: gross - tax };
}

export interface CropInputs {
	seedPrice: number;
	seedBuyType?: string;
	seedSellPrice: number;
	seedSellType?: string;
	productPrice: number;
	cropSellType?: string;
	baseSeedReturn: number;
	farmBonus: number;
	focusOn: boolean;
	focusCost: number;
	/** The farming specialization's focus factor (1 = full cost). */
	focusFactor?: number;
	cityBonus: boolean;
	premium: boolean;
	wormPrice: number;
	wormSellType?: string;
	growtime: number;
	plotCount: number;
}

export interface CropFigures {
	cropsPerSeed: number;
	seedsBack: number;
	wormsPerSeed: number;
	seedCost: number;
	crop: Sale;
	seeds: Sale;
	worms: Sale;
	revenue: number;
	tax: number;
	net: number;
	profit: number;
	focus: number;
	profitPct: number;
	profitPerFocus: number;
	profitPerPlot: number;
	plants: number;
	totalProfit: number;
	totalFocus: number;
	totalSeedCost: number;
	perWeek: number;
	perMonth: number;
}

/** One planted seed's figures, and the totals of the plots. Without Premium the crop halves and grows twice as long. */
export function cropFigures(input: CropInputs): CropFigures {
	const salesTax = salesTaxPct(input.premium);
	const taxOf = (sellType: string | undefined) => itemTaxPct(salesTax, sellType);
	const cropsPerSeed = PLOT_SIZE.plot * (input.premium ? 1 : 0.5) * (input.cityBonus ? 1.1 : 1);
	const seedsBack = Math.max(0, num(input.baseSeedReturn) + (input.focusOn ? num(input.farmBonus) : 0));
	const wormsPerSeed = input.premium ? 0.2 : 0.1;
	const seedCost = Math.max(0, num(input.seedPrice)) * buyMultiplier(input.seedBuyType);
	const crop = sale(cropsPerSeed, input.productPrice, taxOf(input.cropSellType));
	const seeds = sale(seedsBack, input.seedSellPrice, taxOf(input.seedSellType));
	const worms = sale(wormsPerSeed, input.wormPrice, taxOf(input.wormSellType));
	const revenue = crop.gross + seeds.gross + worms.gross;
	const tax = crop.tax + seeds.tax + worms.tax;
	const net = revenue - tax;
	const profit = net - seedCost;
	const factor = input.focusFactor === undefined ? 1 : num(input.focusFactor);
	const focus = input.focusOn ? num(input.focusCost) * factor : 0;
	const plants = Math.max(0, num(input.plotCount)) * PLOT_SIZE.plot;
	const totalProfit = profit * plants;
	const rates = cycleRates(num(input.growtime) * (input.premium ? 1 : 2));
	return {
		cropsPerSeed,
		seedsBack,
		wormsPerSeed,
		seedCost,
		crop,
		seeds,
		worms,
		revenue,
		tax,
		net,
		profit,
		focus,
		profitPct: percentOf(profit, seedCost + tax),
		profitPerFocus: ratio(profit, focus),
		profitPerPlot: profit * PLOT_SIZE.plot,
		plants,
		totalProfit,
		totalFocus: focus * plants,
		totalSeedCost: seedCost * plants,
		perWeek: totalProfit * rates.week,
		perMonth: totalProfit * rates.month
	};
}

export interface AnimalInputs {
	babyPrice: number;
	babyBuyType?: string;
	babySellPrice: number;
	babySellType?: string;
	feedUnitPrice: number;
	/** Feed units of one cycle. */
	feedUnits: number;
	feedBuyType?: string;
	/** Materials of a mount's craft, per animal. */
	matCost?: number;
	matLeftoverRevenue?: number;
	leftoverSellType?: string;
	productPrice: number;
	productSellType?: string;
	productPerCraft: number;
	baseOffspring: number;
	farmBonus: number;
	maxCycles: number;
	focusOn: boolean;
	/** Grow focus of one cycle, the specialization factor applied. */
	growFocusCost: number;
	/** Focus of the craft (butchering, the mount's craft, collecting produce), 0 when it is not spent. */
	craftFocusCost: number;
	premium: boolean;
	growtime: number;
	count: number;
	productMultiplier?: number;
	/** Kept after its product is taken (product animals): its young is bought once. */
	reusable?: boolean;
	ignoreAnimalCost?: boolean;
}

export interface AnimalFigures {
	cycles: number;
	offspring: number;
	babyShare: number;
	excessBabies: number;
	babyCost: number;
	feedUnitsTotal: number;
	feedCost: number;
	matCost: number;
	product: Sale;
	excess: Sale;
	leftover: Sale;
	revenue: number;
	tax: number;
	net: number;
	recurringNet: number;
	profit: number;
	focus: number;
	costBasis: number;
	profitPct: number;
	profitPerFocus: number;
	totalProfit: number;
	totalFocus: number;
	totalCost: number;
	perDay: number;
	perWeek: number;
	perMonth: number;
}

/** One animal's figures over its cycles, and the totals of the count. */
export function animalFigures(input: AnimalInputs): AnimalFigures {
	const salesTax = salesTaxPct(input.premium);
	const taxOf = (sellType: string | undefined) => itemTaxPct(salesTax, sellType);
	const cycles = Math.max(1, num(input.maxCycles));
	const offspring = num(input.baseOffspring) + (input.focusOn ? num(input.farmBonus) * cycles : 0);
	const babyShare = Math.max(0, 1 - offspring);
	const excessBabies = Math.max(0, offspring - 1);
	const babyCost = input.ignoreAnimalCost
		? 0
		: Math.max(0, num(input.babyPrice)) * babyShare * buyMultiplier(input.babyBuyType);
	const feedUnitsTotal = Math.max(0, num(input.feedUnits)) * cycles;
	const feedCost = Math.max(0, num(input.feedUnitPrice)) * feedUnitsTotal * buyMultiplier(input.feedBuyType);
	const matCost = Math.max(0, num(input.matCost));
	const multiplier = input.productMultiplier === undefined ? 1 : num(input.productMultiplier);
	const product = sale(num(input.productPerCraft) * multiplier, input.productPrice, taxOf(input.productSellType));
	const excess = sale(excessBabies, input.babySellPrice, taxOf(input.babySellType));
	const leftover = sale(1, num(input.matLeftoverRevenue), taxOf(input.leftoverSellType));
	const revenue = product.gross + excess.gross + leftover.gross;
	const tax = product.tax + excess.tax + leftover.tax;
	const net = revenue - tax;
	const recurringNet = net - feedCost - matCost;
	const profit = recurringNet - babyCost;
	const focus =
		Math.max(0, num(input.craftFocusCost)) + (input.focusOn ? Math.max(0, num(input.growFocusCost)) * cycles : 0);
	const costBasis = babyCost + feedCost + matCost + tax;
	const count = Math.max(0, num(input.count));
	const rates = cycleRates(input.growtime);
	const over = (rate: number) => (input.reusable ? recurringNet * rate - babyCost : profit * rate) * count;
	return {
		cycles,
		offspring,
		babyShare,
		excessBabies,
		babyCost,
		feedUnitsTotal,
		feedCost,
		matCost,
		product,
		excess,
		leftover,
		revenue,
		tax,
		net,
		recurringNet,
		profit,
		focus,
		costBasis,
		profitPct: percentOf(profit, costBasis),
		profitPerFocus: ratio(profit, focus),
		totalProfit: profit * count,
		totalFocus: focus * count,
		totalCost: (babyCost + feedCost + matCost) * count,
		perDay: (rates.week / 7) * (input.reusable ? recurringNet : profit) * count,
		perWeek: over(rates.week),
		perMonth: over(rates.month)
	};
}

// ---- the rules of an animal row ---------------------------------------------------------------------------

/** Feed units of one cycle: one unit per 48 nutrition; a favourite feed fills twice, so half of that. */
export function feedUnitsPerCycle(nutritionMax: number, favourite: boolean): number {
	const units = Math.ceil(Math.max(0, num(nutritionMax)) / 48);
	return favourite ? Math.ceil(units / 2) : units;
}

/** A mount's food: the cheapest by price per nutrition of the priced foods; null when none has a price. */
export function cheapestFood<T extends { id: string; nutrition: number }>(
	foods: readonly T[],
	priceOf: (id: string) => number
): { food: T; price: number } | null {
	let best: { food: T; price: number; per: number } | null = null;
	for (const food of foods) {
		const price = num(priceOf(food.id));
		if (price <= 0 || !(food.nutrition > 0)) continue;
		const per = price / food.nutrition;
		if (!best || per < best.per) best = { food, price, per };
	}
	return best && { food: best.food, price: best.price };
}

/** Food units a mount eats: enough of its food to fill its nutrition. */
export function mountFoodUnits(nutritionMax: number, foodNutrition: number): number {
	return foodNutrition > 0 ? Math.ceil(Math.max(0, num(nutritionMax)) / foodNutrition) : 0;
}

/** Meat of one butchering: the product per craft raised by the return rate, which is held below 99 %. */
export function meatPerCraft(productPerCraft: number, returnRatePct: number): number {
	const rate = Math.min(0.99, Math.max(0, num(returnRatePct)) / 100);
	return Math.round(num(productPerCraft) / (1 - rate));
}

/** What a product animal gives a cycle: doubled with Premium, 10 % more with the city bonus, rounded. */
export function productYield(productPerCraft: number, premium: boolean, cityBonus: boolean): number {
	return Math.round(num(productPerCraft) * (premium ? 2 : 1) * (cityBonus ? 1.1 : 1));
}

/** Grow focus of one cycle with the farming specialization's factor, in whole points. */
export function growFocusFor(growFocusCost: number, focusFactor = 1): number {
	return Math.floor(Math.max(0, num(growFocusCost)) * (Number.isFinite(focusFactor) ? focusFactor : 1));
}
