/** The crafting planner's optimizer: rows become candidates sized by their daily sales, then the budget is filled. */
import { tierOf } from '$lib/domain/game-data/item-ids';
import { focusCostFor, num, profitFor, returnRateFor, weightCostFor, type LevelOf } from '$lib/domain/production';
import {
	budgetOf,
	candidateFor,
	dailyQty,
	greedyFill,
	optimize,
	splitBudget,
	type Candidate,
	type OptimizerItem,
	type OptimizerRequest
} from '$lib/domain/production/optimizer';
import { isRefinedResource } from '$lib/domain/game-data/farming';
import type { PlannerState, RowView } from './plan';
import { rowPricing } from './plan';
import type { CraftSettings } from './settings';

export interface CraftingRequest extends OptimizerRequest {
	avoidTiers?: readonly number[];
	spread?: 'any' | 'all';
	/** Family (base id) → priority; 0 leaves it out, anything not a number counts 1. */
	priorities?: Readonly<Record<string, number>>;
}

export interface OptimizerResult {
	picks: Map<string, { qty: number; useFocus: boolean }>;
	/** With spread `all`: the part of the budget no family could use. */
	unused: number;
}

/** Each row as an optimizer item at its daily-sales size, or left out (avoided tier, few sales, missing price). */
export function craftingItems(
	views: readonly RowView[],
	state: PlannerState,
	settings: CraftSettings,
	request: CraftingRequest,
	dailySalesOf: (view: RowView) => number,
	levelOf?: LevelOf
): { items: OptimizerItem[]; focusOn: Set<string> } {
	const { priceOf, options } = rowPricing(state, settings, levelOf);
	const items: OptimizerItem[] = [];
	const focusOn = new Set<string>();
	for (const view of views) {
		if (!view.sheet || request.avoidTiers?.includes(tierOf(view.itemId))) continue;
		const perCraft = Math.max(1, view.sheet.amount);
		const sales = dailyQty(dailySalesOf(view), { pct: 100, minDaily: request.minDaily });
		const maxQty = Math.round((sales * num(request.pct ?? 100)) / 100 / perCraft);
		if (maxQty < 1) continue;
		// Filling a focus budget takes every row as crafted with focus.
		const forceFocus = request.mode === 'focus' && !view.row.useFocus && view.sheet.station;
		const base = forceFocus
			? {
					...view.craftRow,
					useFocus: true,
					returnRate: returnRateFor({
						useFocus: true,
						bonus: view.row.dailyBonus,
						royalBonus: view.row.cityBonus,
						hideout: settings.craftInHideout,
						quality: settings.quality,
						level: settings.craftLevel,
						refining: isRefinedResource(view.row.baseId, view.row.tier)
					})
				}
			: view.craftRow;
		const at = (qty: number) => profitFor({ ...base, qty }, priceOf, options);
		const m = at(maxQty);
		if (m.missingPrice) continue;
		if (forceFocus) focusOn.add(view.row.id);
		// The focus and the weight of a quantity need no pricing of the row: the walk asks them many times.
		const focusOf = (q: number) => focusCostFor(base, q, options.focusReductionOf);
		const costFor =
			request.mode === 'weight'
				? (q: number) => weightCostFor(base, q)
				: request.mode === 'profitPct'
					? (q: number) => at(q).profit
					: request.mode === 'cost'
						? (q: number) => at(q).totalCost
						: focusOf;
		items.push({
			id: view.row.id,
			group: view.row.baseId,
			maxQty,
			unitProfit: m.profit / maxQty,
			profitPct: m.profitPct,
			unitFocus: request.mode === 'focus' ? focusOf(1) : m.focus / maxQty,
			unitWeight: m.weight / maxQty,
			unitCost: m.totalCost / maxQty,
			costFor,
			profitableAt: (q) => at(q).profit > 0,
			profitFor: (q) => at(q).profit
		});
	}
	return { items, focusOn };
}

export function optimizeCrafting(
	views: readonly RowView[],
	state: PlannerState,
	settings: CraftSettings,
	request: CraftingRequest,
	dailySalesOf: (view: RowView) => number,
	levelOf?: LevelOf
): OptimizerResult {
	const { items, focusOn } = craftingItems(views, state, settings, request, dailySalesOf, levelOf);
	const pool = request.mode === 'cost' ? items.filter((i) => i.unitProfit > 0) : items;
	let picked: Map<string, number>;
	let unused = 0;
	if (request.spread === 'all') {
		const candidates = pool.filter((i) => num(i.unitProfit) > 0).map((i) => candidateFor(i, request.mode));
		const groups = new Map<string, Candidate[]>();
		for (const c of candidates) groups.set(c.group ?? '', [...(groups.get(c.group ?? '') ?? []), c]);
		const budget = budgetOf(request);
		const shares = splitBudget(
			budget,
			[...groups].map(([id, list]) => ({
				id,
				priority: request.priorities?.[id] ?? 1,
				capacity: greedyFill(list, Infinity).used
			}))
		);
		picked = new Map();
		let used = 0;
		for (const [id, share] of shares) {
			const fill = greedyFill(groups.get(id) ?? [], share);
			used += fill.used;
			for (const p of fill.picked) picked.set(p.id, p.qty);
		}
		unused = Math.max(0, budget - used);
	} else {
		picked = optimize(pool, request);
	}
	const picks = new Map<string, { qty: number; useFocus: boolean }>();
	for (const [id, qty] of picked) {
		const view = views.find((v) => v.row.id === id)!;
		picks.set(id, { qty, useFocus: view.row.useFocus || focusOn.has(id) });
	}
	return { picks, unused };
}
