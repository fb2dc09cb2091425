/**
 * The crafting planner's figures from its state: each row's sheet and profit, the materials to price, the
 * purchases of the marked rows with their sub-crafts, the journals and food they need, and the summary.
 */
import { itemJournal, type ItemJournal } from '$lib/domain/game-data/catalogue';
import { marketIdAt } from '$lib/domain/game-data/market-ids';
import type { RecipeSheet } from '$lib/domain/game-data/recipes';
import {
	buyMultiplier,
	ceilUnits,
	FAVOURITE_MEALS,
	foodUnitsFor,
	journalsProducedFor,
	minSellForProfitPct,
	profitFor,
	profitPerFocusFor,
	returnRateFor,
	resourceUnits,
	salesTaxPct,
	SETUP_FEE,
	resourceLines,
	summarize,
	travelTaxFor,
	carrierFor,
	focusFactorOf,
	qualityOf,
	type CraftRow,
	type JournalType,
	type LevelOf,
	type PriceOf,
	type ProductionSummary,
	type ProfitMetrics,
	type ProfitOptions
} from '$lib/domain/production';
import {
	craftCostEvaluator,
	chooseSheet,
	materialSheets,
	priceSheet,
	purchasesOf,
	type BoughtLine,
	type CraftedLine,
	type SubCraftSettings
} from './sheets';
import { craftRowOf, rowItemIdOf, type RecipeRow } from './rows';
import {
	defaultFoodPrice,
	defaultJournalPrice,
	defaultResourcePrice,
	qualityFoodPoints,
	type CraftSettings,
	type FoodPrice,
	type FoodType,
	type JournalPrice,
	type ResourcePrice
} from './settings';
import { recipeSheets } from '$lib/domain/game-data/recipes';
import { isRefinedResource } from '$lib/domain/game-data/farming';
import { withoutEnchantment } from '$lib/domain/game-data/item-ids';

export interface PlannerState {
	rows: readonly RecipeRow[];
	resourcePrices: Readonly<Record<string, ResourcePrice>>;
	journalPrices: Readonly<Record<string, JournalPrice>>;
	craftedResources: Readonly<Record<string, SubCraftSettings>>;
	includeUpgrade: boolean;
	foodPrices: Readonly<Partial<Record<FoodType, FoodPrice>>>;
}

export interface RowView {
	row: RecipeRow;
	itemId: string;
	marketId: string;
	sheets: RecipeSheet[];
	sheet: RecipeSheet | null;
	sheetIndex: number;
	craftRow: CraftRow;
	metrics: ProfitMetrics;
	perFocus: { value: number; estimated: boolean };
	breakEven: number;
	journals: number;
	journal: ItemJournal | null;
}

export interface MaterialView {
	uniqueName: string;
	tier: number;
	enchant: number;
	price: ResourcePrice;
	crafted: boolean;
	craftable: boolean;
	/** Listed only because a recipe that is not used takes it. */
	otherRecipe: boolean;
}

export interface Plan {
	rows: RowView[];
	materials: MaterialView[];
	bought: BoughtLine[];
	crafted: CraftedLine[];
	/** Empty journals to buy; `cost` is what they cost with the buy-order fee when bought by buy order. */
	journals: { journal: ItemJournal; count: number; price: JournalPrice; cost: number; byOrder: boolean }[];
	foods: { type: FoodType; mealId: string; count: number; price: FoodPrice; cost: number }[];
	summary: ProductionSummary;
	carrier: ReturnType<typeof carrierFor> | null;
	/** What the last craft of each batch gives back, by item: units and their value after the sales tax and setup fee. */
	leftovers: Map<string, { units: number; value: number }>;
}

export const resourcePriceOf = (state: PlannerState, id: string) =>
	state.resourcePrices[id] ?? defaultResourcePrice(id);
export const journalPriceOf = (state: PlannerState, id: string) => state.journalPrices[id] ?? defaultJournalPrice();
export const foodPriceOf = (state: PlannerState, type: FoodType) => state.foodPrices[type] ?? defaultFoodPrice();

/** The journal type whose favourite meal this is. */
const journalTypeOfMeal = (mealId: string) =>
	(Object.keys(FAVOURITE_MEALS) as JournalType[]).find((t) => FAVOURITE_MEALS[t].id === mealId);

/** The economics options of the settings. */
export function profitOptions(
	state: PlannerState,
	settings: CraftSettings,
	levelOf?: LevelOf,
	carrierProfile: CarrierProfile = null
): ProfitOptions {
	const mealPrice: PriceOf = (mealId) => {
		const type = journalTypeOfMeal(mealId);
		const p = type ? foodPriceOf(state, type) : null;
		return p ? { manual: p.price, buyType: p.buyType } : null;
	};
	const mealPoints = settings.qualityFoodEnabled ? qualityFoodPoints(settings.qualityFood).points : 0;
	return {
		salesTaxPct: salesTaxPct(settings.premium),
		includeUpgrade: state.includeUpgrade,
		food: settings.foodCostEnabled ? { priceOf: mealPrice } : null,
		journalPriceOf: (journal) => {
			const p = journalPriceOf(state, journal.id);
			return { empty: p.empty, emptyBuyType: p.emptyType, full: p.full, fullType: p.fullType };
		},
		focusReductionOf: levelOf ? (itemId) => focusFactorOf(itemId, levelOf) : undefined,
		reroll: settings.rerollEnabled
			? {
					targetQuality: settings.rerollTarget,
					skipCities: settings.rerollSkipCities,
					// The item's own specialization quality, plus the one quality meal's points.
					qualityBonusOf: (itemId) => (levelOf ? qualityOf(itemId, levelOf).qualityPoints : 0) + mealPoints
				}
			: null,
		travel: settings.travelEnabled
			? {
					taxFor: (units, row) => travelTaxFor(row.sheet?.uniquename ?? '', units),
					carrierFor: (weight) => carrierFor(settings.travelOx, weight, carrierProfile).tax
				}
			: null,
		qualityFood: settings.qualityFoodEnabled
			? { price: foodPriceOf(state, 'QUALITY').price * buyMultiplier(foodPriceOf(state, 'QUALITY').buyType) }
			: null,
		fameFactor: settings.premium ? 1.5 : 1
	};
}

function subCraftRate(sheet: RecipeSheet, s: SubCraftSettings, settings: CraftSettings): number {
	return returnRateFor({
		useFocus: s.useFocus,
		bonus: s.dailyBonus,
		royalBonus: s.cityBonus,
		hideout: settings.craftInHideout,
		quality: settings.quality,
		level: settings.craftLevel,
		refining: sheet.refined || isRefinedResource(withoutEnchantment(sheet.uniquename).replace(/^T\d_/, ''), sheet.tier)
	});
}

/** How the plan prices rows: material prices (crafted ones at their craft cost) and the economics options. */
export function rowPricing(
	state: PlannerState,
	settings: CraftSettings,
	levelOf?: LevelOf,
	carrierProfile: CarrierProfile = null
) {
	const evaluator = craftCostEvaluator({
		crafted: new Map(Object.entries(state.craftedResources)),
		boughtCost: (id) => {
			const p = resourcePriceOf(state, id);
			return { unit: p.manual * buyMultiplier(p.buyType), unpriced: !(p.manual > 0) };
		},
		returnRateOf: (sheet, s) => subCraftRate(sheet, s, settings),
		defaultRecipe: settings.defaultRecipe
	});
	const priceOf: PriceOf = (id) => {
		const crafted = evaluator.crafted(id);
		if (crafted) return { manual: crafted.unit, buyType: 'Crafted', unpriced: crafted.unpriced };
		const p = resourcePriceOf(state, id);
		return { manual: p.manual, buyType: p.buyType };
	};
	return { evaluator, priceOf, options: profitOptions(state, settings, levelOf, carrierProfile) };
}

/** A load profile that carries the batch on fast travel in place of an ox. */
export type CarrierProfile = { capacityKg: number; mountId: string } | null;

/** The plan of the state; `levelOf` gives the active character's specialization levels (none: no levels). */
export function planOf(
	state: PlannerState,
	settings: CraftSettings,
	levelOf?: LevelOf,
	carrierProfile: CarrierProfile = null
): Plan {
	const { evaluator, priceOf, options } = rowPricing(state, settings, levelOf, carrierProfile);
	const focusedRate = (row: RecipeRow) =>
		returnRateFor({
			useFocus: true,
			bonus: row.dailyBonus,
			royalBonus: row.cityBonus,
			hideout: settings.craftInHideout,
			quality: settings.quality,
			level: settings.craftLevel,
			refining: isRefinedResource(row.baseId, row.tier)
		});

	const materials = new Map<string, MaterialView>();
	const noteMaterial = (m: { uniquename: string; tier: number; enchantmentlevel: number }, otherRecipe: boolean) => {
		const known = materials.get(m.uniquename);
		if (known) {
			known.otherRecipe &&= otherRecipe;
			return;
		}
		materials.set(m.uniquename, {
			uniqueName: m.uniquename,
			tier: m.tier,
			enchant: m.enchantmentlevel,
			price: resourcePriceOf(state, m.uniquename),
			crafted: !!state.craftedResources[m.uniquename],
			craftable: materialSheets(m.uniquename).length > 0,
			otherRecipe
		});
	};

	const rows: RowView[] = state.rows.map((row) => {
		const itemId = rowItemIdOf(row);
		const sheets = recipeSheets(itemId, row.enchant);
		const { sheet, index } = chooseSheet(sheets, row.recipe, settings.defaultRecipe, (s) =>
			priceSheet(s, { returnRate: row.returnRate, stationFee: row.craftTax, costOf: evaluator.costOf })
		);
		sheets.forEach((s) => {
			const list = state.includeUpgrade ? [...s.materials, ...s.upgradeMaterials] : s.materials;
			list.forEach((m) => noteMaterial(m, s !== sheet));
		});
		const craftRow = craftRowOf(row, sheet);
		const metrics = profitFor(craftRow, priceOf, options);
		const journal = craftRow.journal ? itemJournal(itemId) : null;
		let perFocus: RowView['perFocus'] | undefined;
		return {
			row,
			itemId,
			marketId: marketIdAt(itemId, row.enchant),
			sheets,
			sheet,
			sheetIndex: index,
			craftRow,
			metrics,
			// Pricing the row again with focus costs as much as the row itself: done when first read (the
			// rows on screen, or a sort by it), not for every row on every change.
			get perFocus() {
				perFocus ??=
					sheet?.station === false
						? { value: 0, estimated: false }
						: row.useFocus
							? { value: metrics.profitPerFocus, estimated: false }
							: profitPerFocusFor(craftRow, priceOf, options, focusedRate(row));
				return perFocus;
			},
			breakEven: minSellForProfitPct(craftRow, priceOf, options, 0, metrics),
			journals: journalsProducedFor(craftRow, craftRow.qty),
			journal
		};
	});

	const marked = rows.filter((r) => r.row.craft && r.sheet);
	const needs = new Map(
		resourceUnits(
			marked.map((r) => r.craftRow),
			{ includeUpgrade: state.includeUpgrade }
		).map((n) => [n.uniqueName, n.need])
	);
	const { bought, crafted } = purchasesOf(needs, evaluator, (id) => {
		const p = resourcePriceOf(state, id);
		return { unit: p.manual, buyType: p.buyType };
	});

	const leftovers = leftoversOf(marked, crafted, priceOf, {
		includeUpgrade: state.includeUpgrade,
		marketTaxPct: salesTaxPct(settings.premium) + SETUP_FEE
	});

	const journalCounts = new Map<string, { journal: ItemJournal; count: number }>();
	for (const r of marked) {
		if (!r.journal || !(r.journals > 0)) continue;
		const entry = journalCounts.get(r.journal.id) ?? { journal: r.journal, count: 0 };
		entry.count += r.journals;
		journalCounts.set(r.journal.id, entry);
	}
	const journals = [...journalCounts.values()]
		.map((j) => {
			const count = ceilUnits(j.count);
			const price = journalPriceOf(state, j.journal.id);
			const cost = count * price.empty * buyMultiplier(price.emptyType);
			return { journal: j.journal, count, price, cost, byOrder: price.emptyType === 'Buy Order' };
		})
		.sort((a, b) => a.journal.type.localeCompare(b.journal.type) || a.journal.tier - b.journal.tier);

	// Meals are priced as the rows' food cost prices them: with the buy-order fee when bought by order.
	const foodLine = (type: FoodType, mealId: string, count: number): Plan['foods'][number] => {
		const price = foodPriceOf(state, type);
		return { type, mealId, count, price, cost: count * price.price * buyMultiplier(price.buyType) };
	};
	const foods: Plan['foods'] = [];
	if (settings.foodCostEnabled) {
		const meals = new Map<JournalType, number>();
		for (const r of marked) {
			const food = foodUnitsFor(r.craftRow, r.craftRow.qty);
			const type = food.mealId ? journalTypeOfMeal(food.mealId) : undefined;
			if (type && food.meals > 0) meals.set(type, (meals.get(type) ?? 0) + food.meals);
		}
		for (const [type, count] of meals) foods.push(foodLine(type, FAVOURITE_MEALS[type].id, ceilUnits(count)));
	}
	if (settings.qualityFoodEnabled && marked.length > 0)
		foods.push(foodLine('QUALITY', qualityFoodPoints(settings.qualityFood).id, 1));

	const metricsOfRow = new Map(marked.map((r) => [r.craftRow, r.metrics]));
	const summary = summarize(
		marked.map((r) => r.craftRow),
		priceOf,
		options,
		(row) => metricsOfRow.get(row)
	);
	const subFocus = crafted.reduce((sum, c) => {
		const s = state.craftedResources[c.uniqueName];
		if (!s?.useFocus || !c.sheet?.station) return sum;
		return sum + ceilUnits((c.sheet.focus ?? 0) * c.crafts * focusFactorOf(c.sheet.uniquename, levelOf));
	}, 0);
	if (subFocus > 0) {
		summary.focus += subFocus;
		summary.profitPerFocus = summary.focus > 0 ? summary.profit / summary.focus : 0;
	}
	const carrier =
		settings.travelEnabled && marked.length > 0 ? carrierFor(settings.travelOx, summary.weight, carrierProfile) : null;
	return { rows, materials: [...materials.values()], bought, crafted, journals, foods, summary, carrier, leftovers };
}

/**
 * The leftovers of the marked rows and of their sub-crafts: the return of a batch's last craft feeds no
 * craft of the batch, so it is left over, worth its price less what selling it costs.
 */
function leftoversOf(
	marked: readonly RowView[],
	crafted: readonly CraftedLine[],
	priceOf: PriceOf,
	options: { includeUpgrade: boolean; marketTaxPct: number }
): Plan['leftovers'] {
	const out: Plan['leftovers'] = new Map();
	const add = (id: string, units: number, unitPrice: number) => {
		if (!(units > 0)) return;
		const entry = out.get(id) ?? { units: 0, value: 0 };
		entry.units += units;
		entry.value += units * Math.max(0, unitPrice) * (1 - options.marketTaxPct / 100);
		out.set(id, entry);
	};
	for (const r of marked)
		for (const line of resourceLines(r.craftRow, priceOf, options)) add(line.uniqueName, line.leftover, line.unitPrice);
	for (const c of crafted) {
		if (!c.sheet?.station) continue;
		const rate = Math.min(1, Math.max(0, c.returnRate / 100));
		for (const m of c.sheet.materials)
			if (m.returnable) add(m.uniquename, Math.round(m.count * rate), Number(priceOf(m.uniquename)?.manual) || 0);
	}
	return out;
}
