/**
 * The farming planner's rows and figures: every seed and animal of the farming tables priced through the
 * farming economics, with the row rules of each animal kind, and the farm list the user keeps.
 */
import {
	animals as animalTable,
	bonusCitiesOf,
	feed as feedTable,
	seeds as seedTable,
	type Feed,
	type Seed
} from '$lib/domain/game-data/farming';
import { getLocale, itemNamesVersion } from '$lib/domain/game-data/item-names.svelte';
import {
	animalFigures,
	buyFeePct,
	cheapestFood,
	cropFigures,
	feedUnitsPerCycle,
	growFocusFor,
	meatPerCraft,
	mountFoodUnits,
	PLOT_SIZE,
	productYield,
	resourceLine,
	returnRateFor,
	type AnimalFigures,
	type CropFigures
} from '$lib/domain/production';
import { AVG_DAYS, PLANNER_DEFAULTS } from '$lib/domain/planner/planner-defaults';
import { isPlainObject } from '$lib/platform/schemas';

export const SEED_GROUPS = ['farm', 'herbgarden'] as const;
export const ANIMAL_KINDS = ['product', 'meat', 'pasture', 'kennel'] as const;
export const FARM_GROUPS = [...SEED_GROUPS, ...ANIMAL_KINDS] as const;
export type SeedGroup = (typeof SEED_GROUPS)[number];
export type AnimalKind = (typeof ANIMAL_KINDS)[number];
export type FarmGroup = SeedGroup | AnimalKind;
export const isSeedGroup = (g: string): g is SeedGroup => (SEED_GROUPS as readonly string[]).includes(g);
export const isFarmGroup = (g: unknown): g is FarmGroup => (FARM_GROUPS as readonly unknown[]).includes(g);

/** An animal of the farming tables with its names, its mount materials as {id, count, category}. */
export type Animal = ReturnType<typeof animalTable>[number];

const FOREST_CITY = 'brecilien';
const RETURNABLE = ['leather', 'planks', 'cloth', 'metal'];
/** How a mount's craft materials are bought: at sell orders, the market price they are synced with. */
export const MOUNT_MATERIAL_BUY_TYPE = 'Sell Order';

/** A crop or animal's own city: the first boosting city that is not the forest city, else Caerleon. */
export function defaultCityOf(base: string): string {
	return bonusCitiesOf(base).find((c) => c !== FOREST_CITY) ?? 'caerleon';
}
/** The base names the bonus cities are listed under: a crop's product without its tier, an animal's species. */
export const cropBaseOf = (seed: Seed) => seed.productId.replace(/^T\d_/, '');
export const animalBaseOf = (animal: Animal) => animal.species.toUpperCase();

export interface CropPrice {
	seed: number;
	buyType: string;
	buyCity: string;
	product: number;
	sellType: string;
	sellCity: string;
	seedSell: number;
	seedSellType: string;
	seedSellCity: string;
}

export interface CropRow {
	price: CropPrice;
	/** Seeds planted. */
	qty: number;
	cityBonus: boolean;
	focus: boolean;
}

export interface AnimalPrice {
	baby: number;
	buyType: string;
	buyCity: string;
	product: number;
	sellType: string;
	sellCity: string;
	babySell: number;
	babySellType: string;
	babySellCity: string;
	feedId: string;
	feed: number;
	feedType: string;
	feedCity: string;
}

export interface AnimalRow {
	price: AnimalPrice;
	count: number;
	cityBonus: boolean;
	focus: boolean;
	/** Focus on butchering (meat) or on the mount's craft. */
	craftFocus: boolean;
	dailyBonus: number;
}

/** Quantities shown as plots, or as seeds (crops) or animals. */
export type CountMode = 'plots' | 'seeds' | 'animals';

export interface FarmSettings {
	premium: boolean;
	ignoreAnimalCost: boolean;
	avgDays: number;
	/** Per group: every seed or young animal at the game merchant's price. */
	useGamePrice: Record<FarmGroup, boolean>;
	/** Per group: quantities entered as plots, or as seeds / animals. */
	countMode: Record<FarmGroup, CountMode>;
	worm: { price: number; type: string; city: string };
}

export const FARM_DEFAULTS: FarmSettings = {
	premium: PLANNER_DEFAULTS.premium,
	ignoreAnimalCost: false,
	avgDays: AVG_DAYS,
	useGamePrice: { farm: false, herbgarden: false, product: false, meat: false, pasture: false, kennel: false },
	countMode: {
		farm: 'plots',
		herbgarden: 'plots',
		product: 'animals',
		meat: 'animals',
		pasture: 'animals',
		kennel: 'animals'
	},
	worm: { price: 0, type: 'Avg', city: 'lymhurst' }
};

export interface FarmState {
	crops: Readonly<Record<string, CropRow>>;
	animals: Readonly<Record<string, AnimalRow>>;
	settings: FarmSettings;
	/** Buy prices of mount materials and mount foods, by id. */
	matPrices: Readonly<Record<string, number>>;
	foodPrices: Readonly<Record<string, number>>;
}

export const animalKindOf = (a: Animal): AnimalKind =>
	a.kind === 'mount' ? (a.subcat === 'kennel' ? 'kennel' : 'pasture') : a.kind;
export const animalKey = (kind: AnimalKind, babyId: string) => `${kind}:${babyId}`;
export const plotSizeOf = (group: FarmGroup) => (group === 'kennel' ? PLOT_SIZE.kennel : PLOT_SIZE.plot);

export function cropRowDefaults(seed: Seed): CropRow {
	const city = defaultCityOf(cropBaseOf(seed));
	return {
		price: {
			seed: 0,
			buyType: 'Buy Order',
			buyCity: city,
			product: 0,
			sellType: 'Avg',
			sellCity: city,
			seedSell: 0,
			seedSellType: 'Avg',
			seedSellCity: city
		},
		qty: PLOT_SIZE.plot,
		cityBonus: true,
		focus: false
	};
}

export function animalRowDefaults(a: Animal): AnimalRow {
	const kind = animalKindOf(a);
	const mount = kind === 'pasture' || kind === 'kennel';
	const own = defaultCityOf(animalBaseOf(a));
	const firstMat = a.mats[0]?.id;
	const matCity = firstMat ? defaultCityOf(firstMat.replace(/^T\d_/, '')) : own;
	const type = mount ? 'Avg' : 'Sell Order';
	const feedId = mount ? (foodsOf(a.foodCategory)[0]?.id ?? '') : a.favoriteFeedId;
	return {
		price: {
			baby: 0,
			buyType: type,
			buyCity: own,
			product: 0,
			sellType: type,
			sellCity: mount ? matCity : own,
			babySell: 0,
			babySellType: type,
			babySellCity: own,
			feedId,
			feed: 0,
			feedType: type,
			feedCity: own
		},
		count: 1,
		cityBonus: true,
		focus: false,
		craftFocus: false,
		dailyBonus: 0
	};
}

export interface CropView {
	group: SeedGroup;
	seed: Seed;
	row: CropRow;
	seedPrice: number;
	/** The city bonus the figures use: the row's own, or in island mode what the island's city boosts. */
	cityBonus: boolean;
	figures: CropFigures;
	missing: boolean;
}

/**
 * What a row's figures depend on besides its state: the active character's farming focus factor of an item
 * (1 when absent), and in island mode the rule that says which bases the island's city boosts.
 */
export interface RowContext {
	focusFactorOf?: (itemId: string) => number;
	cityBonus?: CityBonusRule | null;
}
/** Whether a crop or animal base name gets the city bonus. */
export type CityBonusRule = (base: string) => boolean;

export function cropView(state: FarmState, seed: Seed, context: RowContext = {}): CropView {
	const row = state.crops[seed.seedId] ?? cropRowDefaults(seed);
	const s = state.settings;
	const focusFactor = context.focusFactorOf?.(seed.seedId) ?? 1;
	const cityBonus = context.cityBonus ? context.cityBonus(cropBaseOf(seed)) : row.cityBonus;
	const seedPrice = s.useGamePrice[seed.category] ? seed.basePrice : row.price.seed;
	const figures = cropFigures({
		seedPrice,
		seedBuyType: s.useGamePrice[seed.category] ? 'Sell Order' : row.price.buyType,
		seedSellPrice: row.price.seedSell,
		seedSellType: row.price.seedSellType,
		productPrice: row.price.product,
		cropSellType: row.price.sellType,
		baseSeedReturn: seed.seedReturnChance,
		farmBonus: seed.farmBonus,
		focusOn: row.focus,
		focusCost: seed.focusCost,
		focusFactor,
		cityBonus,
		premium: s.premium,
		wormPrice: s.worm.price,
		wormSellType: s.worm.type,
		growtime: seed.growtime,
		plotCount: row.qty / PLOT_SIZE.plot
	});
	return {
		group: seed.category,
		seed,
		row,
		seedPrice,
		cityBonus,
		figures,
		missing: !(seedPrice > 0) || !(row.price.product > 0)
	};
}

export interface AnimalView {
	group: AnimalKind;
	animal: Animal;
	row: AnimalRow;
	units: number;
	feedId: string;
	feedUnits: number;
	feedPrice: number;
	productPerCraft: number;
	matCost: number;
	/** The city bonus the figures use (mounts and animals bred in cycles never have it). */
	cityBonus: boolean;
	figures: AnimalFigures;
	missing: boolean;
}

/** One animal row with the rules of its kind: feed, butchering return, produce, mount materials, city bonus. */
export function animalView(state: FarmState, a: Animal, context: RowContext = {}): AnimalView {
	const kind = animalKindOf(a);
	const row = state.animals[animalKey(kind, a.babyId)] ?? animalRowDefaults(a);
	const s = state.settings;
	const mount = kind === 'pasture' || kind === 'kennel';
	const bredInCycles = a.baseOffspring === 0 && a.maxCycles > 1;
	const focusFactor = context.focusFactorOf?.(a.babyId) ?? 1;
	const cityBonus = (context.cityBonus ? context.cityBonus(animalBaseOf(a)) : row.cityBonus) && !mount && !bredInCycles;
	const units = s.countMode[kind] === 'plots' ? row.count * plotSizeOf(kind) : row.count;

	let feedId = row.price.feedId || a.favoriteFeedId;
	let feedUnits: number;
	let feedPrice = row.price.feed;
	let foodMissing = false;
	if (mount) {
		const foods = foodsOf(a.foodCategory);
		const cheapest = cheapestFood(foods, (id) => state.foodPrices[id] ?? 0);
		feedId = cheapest?.food.id ?? feedId;
		feedPrice = cheapest?.price ?? 0;
		feedUnits = cheapest ? mountFoodUnits(a.nutritionMax, cheapest.food.nutrition) : 0;
		foodMissing = !cheapest;
	} else {
		feedUnits = feedUnitsPerCycle(a.nutritionMax, feedId === a.favoriteFeedId);
	}

	let productPerCraft = a.productPerCraft;
	let craftFocus = row.craftFocus ? a.craftFocusCost : 0;
	let matCost = 0;
	let matLeftover = 0;
	let matMissing = false;
	if (kind === 'product') {
		productPerCraft = productYield(a.productPerCraft, s.premium, cityBonus);
		craftFocus = a.craftFocusCost;
	} else if (kind === 'meat') {
		productPerCraft = meatPerCraft(
			a.productPerCraft,
			returnRateFor({ useFocus: row.craftFocus, bonus: row.dailyBonus, royalBonus: cityBonus })
		);
	} else {
		const rate = returnRateFor({ useFocus: row.craftFocus });
		for (const { id, count, category } of a.mats) {
			const price = state.matPrices[id] ?? 0;
			if (!(price > 0)) matMissing = true;
			const line = resourceLine({
				qty: Math.max(1, units),
				count,
				returnPct: rate,
				unitPrice: price,
				returnable: RETURNABLE.includes(category),
				// Each material pays the buy-order fee of its own buy type, not the baby's.
				taxPct: buyFeePct(MOUNT_MATERIAL_BUY_TYPE)
			});
			matCost += line.cost / Math.max(1, units);
			matLeftover += line.leftoverValue / Math.max(1, units);
		}
	}

	const figures = animalFigures({
		babyPrice: s.useGamePrice[kind] ? a.basePrice : row.price.baby,
		babyBuyType: row.price.buyType,
		babySellPrice: row.price.babySell,
		babySellType: row.price.babySellType,
		feedUnitPrice: feedPrice,
		feedUnits,
		feedBuyType: row.price.feedType,
		matCost,
		matLeftoverRevenue: matLeftover,
		leftoverSellType: 'Sell Order',
		productPrice: row.price.product,
		productSellType: row.price.sellType,
		productPerCraft,
		baseOffspring: a.baseOffspring,
		farmBonus: a.farmBonus,
		maxCycles: a.maxCycles,
		focusOn: row.focus,
		growFocusCost: kind === 'product' ? 0 : growFocusFor(a.growFocusCost, focusFactor),
		craftFocusCost: craftFocus,
		premium: s.premium,
		growtime: kind === 'product' ? a.productiontime || a.growtime : a.growtime / (s.premium ? 2 : 1),
		count: units,
		reusable: kind === 'product',
		ignoreAnimalCost: s.ignoreAnimalCost
	});
	const babyPriced =
		(s.useGamePrice[kind] ? a.basePrice : row.price.baby) > 0 || (s.ignoreAnimalCost && kind === 'product');
	const missing =
		(mount ? foodMissing || matMissing : !(feedPrice > 0)) ||
		!babyPriced ||
		!(row.price.product > 0) ||
		(figures.excessBabies > 0 && !(row.price.babySell > 0));
	return {
		group: kind,
		animal: a,
		row,
		units,
		feedId,
		feedUnits,
		feedPrice,
		productPerCraft,
		matCost,
		cityBonus,
		figures,
		missing
	};
}

// The tables with their names are built once per language and set of loaded names: the planner asks for them
// for every row and every quantity the optimizer tries.
const tableCache = new Map<string, unknown>();
function cached<T>(key: string, build: () => T): T {
	const full = `${key}|${getLocale()}|${itemNamesVersion()}`;
	if (!tableCache.has(full)) tableCache.set(full, build());
	return tableCache.get(full) as T;
}

export function seedsOf(group: SeedGroup): Seed[] {
	return cached(`seeds:${group}`, () => seedTable().filter((s) => s.category === group));
}

export function animalsOf(kind: AnimalKind): Animal[] {
	return cached(`animals:${kind}`, () =>
		(kind === 'pasture' || kind === 'kennel' ? animalTable('mount') : animalTable(kind)).filter(
			(a) => animalKindOf(a) === kind
		)
	);
}

/** A seed of either seed group by id. */
export function seedOf(seedId: string): Seed | undefined {
	return SEED_GROUPS.flatMap((g) => seedsOf(g)).find((s) => s.seedId === seedId);
}

/** The foods of a diet, by tier and then name. */
export function foodsOf(diet: string): (Feed & { name: string })[] {
	return cached(`feed:${diet}`, () => feedTable(diet as Feed['diet']));
}

// ---- the farm list ----------------------------------------------------------------------------------------

export interface FarmEntry {
	group: FarmGroup;
	/** Seed id for crops, young animal id for animals. */
	id: string;
	use: boolean;
	updatedAt: number;
}

export interface FarmList {
	entries: FarmEntry[];
	progress: { have: Record<string, number>; made: Record<string, number> };
	launch: { characterId: string; id: string } | null;
}

export const EMPTY_FARM_LIST: FarmList = { entries: [], progress: { have: {}, made: {} }, launch: null };

const counts = (v: unknown): Record<string, number> => {
	const out: Record<string, number> = {};
	if (isPlainObject(v))
		for (const [k, n] of Object.entries(v)) if (typeof n === 'number' && Number.isFinite(n) && n >= 0) out[k] = n;
	return out;
};

/** A stored farm list: entries of a known group with a text id, once each. */
export function readFarmList(value: unknown): FarmList {
	if (!isPlainObject(value)) return EMPTY_FARM_LIST;
	const seen = new Set<string>();
	const entries: FarmEntry[] = [];
	for (const e of Array.isArray(value.entries) ? value.entries : []) {
		if (!isPlainObject(e) || !isFarmGroup(e.group) || typeof e.id !== 'string' || seen.has(`${e.group}:${e.id}`))
			continue;
		seen.add(`${e.group}:${e.id}`);
		entries.push({
			group: e.group,
			id: e.id,
			use: e.use === true,
			updatedAt: typeof e.updatedAt === 'number' ? e.updatedAt : 0
		});
	}
	const progress = isPlainObject(value.progress)
		? { have: counts(value.progress.have), made: counts(value.progress.made) }
		: { have: {}, made: {} };
	const launch =
		isPlainObject(value.launch) && typeof value.launch.characterId === 'string' && typeof value.launch.id === 'string'
			? { characterId: value.launch.characterId, id: value.launch.id }
			: null;
	return { entries, progress, launch };
}

/** Adds entries (unticked) that are not listed yet. */
export function addEntries(list: FarmList, add: readonly { group: FarmGroup; id: string }[], now: number): FarmList {
	const have = new Set(list.entries.map((e) => `${e.group}:${e.id}`));
	const entries = [...list.entries];
	for (const { group, id } of add) {
		if (have.has(`${group}:${id}`)) continue;
		have.add(`${group}:${id}`);
		entries.push({ group, id, use: false, updatedAt: now });
	}
	return { ...list, entries };
}

export interface FarmSummary {
	entries: number;
	missing: number;
	profit: number;
	cost: number;
	focus: number;
	perWeek: number;
	perMonth: number;
}

type View = CropView | AnimalView;
const isCrop = (v: View): v is CropView => 'seed' in v;

/** Totals of the used entries; entries with a missing price are counted apart and left out. */
export function farmSummary(views: readonly View[]): FarmSummary {
	const s: FarmSummary = { entries: 0, missing: 0, profit: 0, cost: 0, focus: 0, perWeek: 0, perMonth: 0 };
	for (const v of views) {
		if (v.missing) {
			s.missing += 1;
			continue;
		}
		s.entries += 1;
		if (isCrop(v)) {
			s.profit += v.figures.totalProfit;
			s.cost += v.figures.totalSeedCost;
			s.focus += v.figures.totalFocus;
		} else {
			s.profit += v.figures.totalProfit;
			s.cost += v.figures.totalCost;
			s.focus += v.figures.totalFocus;
		}
		s.perWeek += v.figures.perWeek;
		s.perMonth += v.figures.perMonth;
	}
	return s;
}
