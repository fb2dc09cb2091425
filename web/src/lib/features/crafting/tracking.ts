/**
 * The Tracking tab of the crafting planner: the tracked batch's resources (what is at hand against what
 * the batch needs) and items (made against target, with the prices that make buying or selling worth it).
 */
import {
	BUY_ORDER_FEE,
	minSellForProfitPct,
	num,
	rowTarget,
	type LaunchedCraft,
	type LevelOf
} from '$lib/domain/production';
import type { Plan, PlannerState } from './plan';
import { rowPricing } from './plan';
import type { CraftSettings } from './settings';

export interface TrackedResource {
	id: string;
	need: number;
	have: number;
	left: number;
}

export interface TrackedItem {
	id: string;
	itemId: string | null;
	made: number;
	target: number;
	/** The highest unit price a buy order may pay (its fee included) and still beat crafting. */
	buyMax: number;
	breakEven: number;
	/** The unit sell price that earns 5 % on the cost. */
	minSell: number;
}

/** The launch the tab follows: the chosen one when still in progress, else the newest crafting launch. */
export function trackedLaunch(inProgress: readonly LaunchedCraft[], chosen: string | null): LaunchedCraft | null {
	const crafting = inProgress.filter((l) => l.kind === 'crafting');
	return crafting.find((l) => l.id === chosen) ?? [...crafting].sort((a, b) => b.createdAt - a.createdAt)[0] ?? null;
}

export function trackingView(
	launch: LaunchedCraft,
	plan: Plan,
	state: PlannerState,
	settings: CraftSettings,
	levelOf?: LevelOf
): { resources: TrackedResource[]; items: TrackedItem[] } {
	const resources = plan.bought.map((line) => {
		const need = Math.ceil(num(line.need));
		const have = num(launch.progress.have[line.uniqueName]);
		return { id: line.uniqueName, need, have, left: Math.max(0, need - have) };
	});
	const views = new Map(plan.rows.map((r) => [r.row.id, r]));
	const { priceOf, options } = rowPricing(state, settings, levelOf);
	const items = launch.rows.map((row) => {
		const view = views.get(row.id);
		const units = view ? Math.max(1, num(view.craftRow.qty) * Math.max(1, num(view.sheet?.amount))) : 0;
		// What one item costs to craft: materials, fees, food, rerolls and travel, less what its journals and
		// leftovers bring back; the market tax of selling it is not a cost of having it.
		const m = view?.metrics;
		const unitCost =
			m && units
				? (m.cost + m.plotTax + m.food + m.reroll + m.travel - m.netJournalRevenue - m.netLeftoverRevenue) / units
				: 0;
		return {
			id: row.id,
			itemId: view?.itemId ?? null,
			made: num(launch.progress.made[row.id]),
			target: rowTarget(row),
			buyMax: Math.max(0, unitCost) / (1 + BUY_ORDER_FEE / 100),
			breakEven: view?.breakEven ?? 0,
			minSell: view ? minSellForProfitPct(view.craftRow, priceOf, options, 5, view.metrics) : 0
		};
	});
	return { resources, items };
}
