/**
 * The farm list's optimizer: each listed entry becomes a candidate sized by its product's daily sales, and
 * the budget of the request is filled with the best of them.
 */
import { dailyQty, optimize, type OptimizerItem, type OptimizerRequest } from '$lib/domain/production/optimizer';
import { num, PLOT_SIZE, ratio } from '$lib/domain/production';
import { itemWeight } from '$lib/domain/game-data/catalogue';
import type { Seed } from '$lib/domain/game-data/farming';
import {
	animalKey,
	animalRowDefaults,
	animalsOf,
	animalView,
	cropRowDefaults,
	cropView,
	isSeedGroup,
	plotSizeOf,
	seedsOf,
	type Animal,
	type AnimalKind,
	type AnimalView,
	type CropView,
	type FarmEntry,
	type FarmGroup,
	type FarmState,
	type RowContext
} from '$lib/domain/farming/plan';

export interface FarmRequest extends OptimizerRequest {
	avoidTiers?: readonly number[];
}

/** What an entry earns and costs when it is planted or raised at a quantity (plots for crops, units for animals). */
export interface FarmLine {
	revenue: number;
	cost: number;
	focus: number;
	fame: number;
	weight: number;
	profit: number;
	profitPct: number;
}

export interface FarmCandidate {
	/** The entry's key in the list ("group:id"). */
	key: string;
	tier: number;
	/** Units of the product the markets sell a day. */
	dailySales: number;
	/** Product of one plot (crops) or one unit (animals) in a harvest. */
	productPerUnit: number;
	/** Every price the figures need is known. */
	complete: boolean;
	/** Figures at a quantity; in mode `focus` the caller evaluates the entry with focus on. */
	lineAt: (qty: number) => FarmLine;
}

/** The entry as an optimizer item, or null when it is left out (avoided tier, too few sales, missing price). */
export function farmItem(entry: FarmCandidate, request: FarmRequest): OptimizerItem | null {
	if (!entry.complete || request.avoidTiers?.includes(entry.tier)) return null;
	const sales = dailyQty(entry.dailySales, request);
	if (sales < 1) return null;
	const maxQty = Math.max(1, Math.round(ratio(sales, entry.productPerUnit)));
	const top = entry.lineAt(maxQty);
	const costFor =
		request.mode === 'weight'
			? (q: number) => entry.lineAt(q).weight
			: request.mode === 'profitPct'
				? (q: number) => entry.lineAt(q).profit
				: request.mode === 'cost'
					? (q: number) => entry.lineAt(q).cost
					: (q: number) => entry.lineAt(q).focus;
	return {
		id: entry.key,
		maxQty,
		unitProfit: num(top.profit) / maxQty,
		profitPct: num(top.profitPct),
		unitFocus: num(top.focus) / maxQty,
		unitWeight: num(top.weight) / maxQty,
		unitCost: num(top.cost) / maxQty,
		costFor,
		profitableAt: (q) => entry.lineAt(q).profit > 0,
		profitFor: (q) => entry.lineAt(q).profit
	};
}

/** Entry key → quantity for the entries the budget takes. */
export function optimizeFarm(entries: readonly FarmCandidate[], request: FarmRequest): Map<string, number> {
	const items = entries.flatMap((e) => farmItem(e, request) ?? []);
	return optimize(request.mode === 'cost' ? items.filter((i) => i.unitProfit > 0) : items, request);
}

// ---- the list's entries as candidates ----------------------------------------------------------------------

type View = CropView | AnimalView;

/** Fame counts half again with Premium. */
export const fameFactorOf = (premium: boolean) => (premium ? 1.5 : 1);

function cropLine(state: FarmState, seed: Seed, context: RowContext, plots: number, focus: boolean): FarmLine {
	const row = state.crops[seed.seedId] ?? cropRowDefaults(seed);
	const v = cropView(
		{ ...state, crops: { ...state.crops, [seed.seedId]: { ...row, qty: plots * PLOT_SIZE.plot, focus } } },
		seed,
		context
	);
	const f = v.figures;
	return {
		revenue: f.revenue * f.plants,
		cost: f.totalSeedCost,
		focus: f.totalFocus,
		fame: seed.fame * f.plants * fameFactorOf(state.settings.premium),
		weight: (f.cropsPerSeed * itemWeight(seed.productId) + f.seedsBack * itemWeight(seed.seedId)) * f.plants,
		profit: f.totalProfit,
		profitPct: f.profitPct
	};
}

function animalLine(
	state: FarmState,
	kind: AnimalKind,
	animal: Animal,
	context: RowContext,
	count: number,
	focus: boolean
): FarmLine {
	const key = animalKey(kind, animal.babyId);
	const row = state.animals[key] ?? animalRowDefaults(animal);
	const v = animalView({ ...state, animals: { ...state.animals, [key]: { ...row, count, focus } } }, animal, context);
	const f = v.figures;
	return {
		revenue: f.revenue * v.units,
		cost: f.totalCost,
		focus: f.totalFocus,
		fame: animal.fame * v.units * fameFactorOf(state.settings.premium),
		weight: (v.productPerCraft * itemWeight(animal.productId) + f.excessBabies * itemWeight(animal.babyId)) * v.units,
		profit: f.totalProfit,
		profitPct: f.profitPct
	};
}

/** The fill asks for the same quantities again (its cost, profitability and profit); each is priced once. */
function remembered(line: (qty: number) => FarmLine): (qty: number) => FarmLine {
	const known = new Map<number, FarmLine>();
	return (qty) => {
		let figures = known.get(qty);
		if (!figures) known.set(qty, (figures = line(qty)));
		return figures;
	};
}

export interface FarmPick {
	group: FarmGroup;
	id: string;
	/** Plots for crops, the row's count for animals. */
	qty: number;
	focus: boolean;
}

/**
 * The listed entries as candidates: crops counted in plots, animals in the row's own count (plots or
 * animals); in mode `focus` every entry is evaluated with focus on. `salesOf` answers the product's daily
 * sales at the row's sell city.
 */
export function farmCandidates(
	state: FarmState,
	entries: readonly FarmEntry[],
	request: FarmRequest,
	context: RowContext,
	salesOf: (productId: string, city: string) => number
): { candidates: FarmCandidate[]; views: Map<string, View> } {
	const candidates: FarmCandidate[] = [];
	const views = new Map<string, View>();
	for (const entry of entries) {
		const key = `${entry.group}:${entry.id}`;
		if (isSeedGroup(entry.group)) {
			const seed = seedsOf(entry.group).find((s) => s.seedId === entry.id);
			if (!seed) continue;
			const view = cropView(state, seed, context);
			const focus = request.mode === 'focus' || view.row.focus;
			views.set(key, view);
			candidates.push({
				key,
				tier: seed.tier,
				dailySales: salesOf(seed.productId, view.row.price.sellCity),
				productPerUnit: view.figures.cropsPerSeed * PLOT_SIZE.plot,
				complete: !view.missing,
				lineAt: remembered((plots) => cropLine(state, seed, context, plots, focus))
			});
		} else {
			const kind = entry.group;
			const animal = animalsOf(kind).find((a) => a.babyId === entry.id);
			if (!animal) continue;
			const view = animalView(state, animal, context);
			const focus = request.mode === 'focus' || view.row.focus;
			const unitsPerCount = state.settings.countMode[kind] === 'plots' ? plotSizeOf(kind) : 1;
			views.set(key, view);
			candidates.push({
				key,
				tier: animal.tier,
				dailySales: salesOf(animal.productId, view.row.price.sellCity),
				productPerUnit: view.productPerCraft * unitsPerCount,
				complete: !view.missing,
				lineAt: remembered((count) => animalLine(state, kind, animal, context, count, focus))
			});
		}
	}
	return { candidates, views };
}

/** The picks of a request over the listed entries, with the focus each picked entry gets. */
export function farmPicks(
	state: FarmState,
	entries: readonly FarmEntry[],
	request: FarmRequest,
	context: RowContext,
	salesOf: (productId: string, city: string) => number
): FarmPick[] {
	const { candidates, views } = farmCandidates(state, entries, request, context, salesOf);
	const picked = optimizeFarm(candidates, request);
	return entries.flatMap((e) => {
		const qty = picked.get(`${e.group}:${e.id}`);
		const view = views.get(`${e.group}:${e.id}`);
		return qty === undefined || !view
			? []
			: [{ group: e.group, id: e.id, qty, focus: request.mode === 'focus' || view.row.focus }];
	});
}
