/** The production optimizer: fills a budget (focus, weight, profit or cost) with the best crafts of a table. */
import { floorUnits, num, ratio } from './numbers';

export type OptimizerMode = 'focus' | 'weight' | 'profitPct' | 'cost';

export interface OptimizerRequest {
	mode: OptimizerMode | string;
	targetFocus?: number;
	targetWeight?: number;
	targetSilver?: number;
	targetCost?: number;
	/** Share of an item's daily sales one plan may craft, percent. */
	pct?: number;
	minDaily?: number;
	/** Percent of the plan's profit under which a craft is dropped; 0 keeps all. */
	minShare?: number;
}

export const OPTIMIZER_DEFAULTS = {
	mode: 'focus',
	targetFocus: 30000,
	targetWeight: 1000,
	targetSilver: 1000000,
	targetCost: 10000000,
	pct: 100,
	minDaily: 5,
	minShare: 1
} as const satisfies OptimizerRequest;

export interface Candidate {
	id: string;
	group?: string;
	maxQty: number;
	metric: number;
	unitCost: number;
	costFor?: (qty: number) => number;
	profitableAt?: (qty: number) => boolean;
	profitFor?: (qty: number) => number;
	unitProfit?: number;
}

export interface Pick {
	id: string;
	qty: number;
}

export interface Fill {
	picked: Pick[];
	used: number;
}

export function budgetOf(request: OptimizerRequest): number {
	switch (request.mode) {
		case 'weight':
			return num(request.targetWeight ?? OPTIMIZER_DEFAULTS.targetWeight);
		case 'profitPct':
			return num(request.targetSilver ?? OPTIMIZER_DEFAULTS.targetSilver);
		case 'cost':
			return num(request.targetCost ?? OPTIMIZER_DEFAULTS.targetCost);
		default:
			return num(request.targetFocus ?? OPTIMIZER_DEFAULTS.targetFocus);
	}
}

/** Units one plan may craft from an item's daily sales; 0 below the minimum. */
export function dailyQty(dailySales: number, options: { pct?: number; minDaily?: number } = {}): number {
	const sales = num(dailySales);
	if (!(sales > 0) || sales < num(options.minDaily ?? OPTIMIZER_DEFAULTS.minDaily)) return 0;
	return Math.round((sales * num(options.pct ?? OPTIMIZER_DEFAULTS.pct)) / 100);
}

const costOf = (c: Candidate, qty: number) => (c.costFor ? num(c.costFor(qty)) : qty * c.unitCost);
const profitOf = (c: Candidate, qty: number) => (c.profitFor ? num(c.profitFor(qty)) : qty * num(c.unitProfit));

const byRank = (a: Candidate, b: Candidate) => b.metric - a.metric || a.unitCost - b.unitCost;

export function greedyFill(candidates: readonly Candidate[], budget: number): Fill {
	const ranked = [...candidates].sort(byRank);
	const { picked, used } = fillRanked(ranked, cheapestFrom(ranked), budget);
	return { picked, used };
}

/** The lowest positive unit cost from each rank on: once the budget left is below it, nothing more fits. */
function cheapestFrom(ranked: readonly Candidate[]): Float64Array {
	const cheapest = new Float64Array(ranked.length + 1).fill(Infinity);
	for (let i = ranked.length - 1; i >= 0; i--) {
		const cost = ranked[i].unitCost;
		cheapest[i] = cost > 0 && cost < cheapest[i + 1] ? cost : cheapest[i + 1];
	}
	return cheapest;
}

interface RankedFill extends Fill {
	/** Rank index of each pick and the budget left just before it, so a new fill can resume there. */
	at: number[];
	before: number[];
}

/** The greedy walk over candidates in rank order, skipping the left-out ones; may resume a previous fill. */
function fillRanked(
	ranked: readonly Candidate[],
	cheapest: Float64Array,
	budget: number,
	leftOut?: ReadonlySet<string>,
	resume?: { fill: RankedFill; picks: number }
): RankedFill {
	const kept = resume?.picks ?? 0;
	const picked = resume ? resume.fill.picked.slice(0, kept) : [];
	const at = resume ? resume.fill.at.slice(0, kept) : [];
	const before = resume ? resume.fill.before.slice(0, kept) : [];
	let remaining = resume ? resume.fill.before[kept] : Math.max(0, num(budget));
	let used = Math.max(0, num(budget)) - remaining;
	for (let i = resume ? resume.fill.at[kept] : 0; i < ranked.length; i++) {
		if (remaining < cheapest[i]) break;
		const c = ranked[i];
		if (leftOut?.has(c.id)) continue;
		const maxQty = floorUnits(num(c.maxQty));
		if (!(c.unitCost > 0) || maxQty < 1) continue;
		let qty = Math.min(maxQty, floorUnits(remaining / c.unitCost));
		while (qty >= 1 && costOf(c, qty) > remaining) qty--;
		if (qty < 1 || (c.profitableAt && !c.profitableAt(qty))) continue;
		const cost = costOf(c, qty);
		picked.push({ id: c.id, qty });
		at.push(i);
		before.push(remaining);
		used += cost;
		remaining -= cost;
	}
	return { picked, used, at, before };
}

/** Drops picks under minSharePct % of the plan's positive profit (never the best one) and fills again. */
export function pruneByShare(fill: Fill, candidates: readonly Candidate[], minSharePct: number, budget: number): Fill {
	const share = Math.max(0, num(minSharePct)) / 100;
	if (share === 0 || fill.picked.length < 2) return fill;
	const ranked = [...candidates].sort(byRank);
	const cheapest = cheapestFrom(ranked);
	const byId = new Map(ranked.map((c) => [c.id, c]));
	// The same pick comes back in many rounds; its profit is asked for once.
	const profits = new Map<string, number>();
	const profitOfPick = (p: Pick) => {
		const key = `${p.id}\u0000${p.qty}`;
		let profit = profits.get(key);
		if (profit === undefined) profits.set(key, (profit = profitOf(byId.get(p.id)!, p.qty)));
		return profit;
	};
	const leftOut = new Set<string>();
	let current = fillRanked(ranked, cheapest, budget);
	while (current.picked.length >= 2) {
		const values = current.picked.map(profitOfPick);
		const sum = values.reduce((a, p) => a + Math.max(0, p), 0);
		const best = values.indexOf(Math.max(...values));
		let first = -1;
		current.picked.forEach((p, i) => {
			if (i !== best && values[i] < share * sum) {
				leftOut.add(p.id);
				if (first < 0) first = i;
			}
		});
		if (first < 0) break;
		// The walk up to the first dropped pick is the same as before: a new fill from scratch resumes there.
		current = fillRanked(ranked, cheapest, budget, leftOut, { fill: current, picks: first });
	}
	return { picked: current.picked, used: current.used };
}

export interface OptimizerItem {
	id: string;
	maxQty: number;
	unitProfit: number;
	profitPct: number;
	unitFocus: number;
	unitWeight: number;
	unitCost: number;
	costFor?: (qty: number) => number;
	profitableAt?: (qty: number) => boolean;
	profitFor?: (qty: number) => number;
	group?: string;
}

export function candidateFor(item: OptimizerItem, mode: OptimizerRequest['mode']): Candidate {
	const base = { id: item.id, group: item.group, maxQty: item.maxQty, unitProfit: item.unitProfit, profitFor: item.profitFor };
	switch (mode) {
		case 'weight':
			return { ...base, metric: ratio(item.unitProfit, item.unitWeight), unitCost: item.unitWeight, costFor: item.costFor };
		case 'profitPct':
			return { ...base, metric: item.profitPct, unitCost: item.unitProfit, costFor: item.costFor };
		case 'cost':
			return { ...base, metric: item.profitPct, unitCost: item.unitCost, costFor: item.costFor, profitableAt: item.profitableAt };
		default:
			return { ...base, metric: ratio(item.unitProfit, item.unitFocus), unitCost: item.unitFocus, costFor: item.costFor };
	}
}

export function optimize(items: readonly OptimizerItem[], request: OptimizerRequest): Map<string, number> {
	const candidates = items.filter((i) => floorUnits(num(i.maxQty)) >= 1 && num(i.unitProfit) > 0).map((i) => candidateFor(i, request.mode));
	const budget = budgetOf(request);
	const fill = pruneByShare(greedyFill(candidates, budget), candidates, num(request.minShare ?? OPTIMIZER_DEFAULTS.minShare), budget);
	return new Map(fill.picked.map((p) => [p.id, p.qty]));
}

/**
 * Splits a budget between groups by priority (water filling): a group that can use less than its offer is
 * filled and leaves, and what it leaves is offered again to the others.
 */
export function splitBudget(budget: number, groups: readonly { id: string; priority: number; capacity: number }[]): Map<string, number> {
	const shares = new Map<string, number>();
	const priorityOf = (p: number) => (Number.isFinite(p) && p >= 0 ? p : 1);
	let remaining = Math.max(0, num(budget));
	let open = groups.filter((g) => priorityOf(g.priority) > 0 && g.capacity > 0);
	while (open.length > 0 && remaining > 0) {
		const total = open.reduce((a, g) => a + priorityOf(g.priority), 0);
		const offers = open.map((g) => (remaining * priorityOf(g.priority)) / total);
		const filled = open.filter((g, i) => g.capacity <= offers[i]);
		if (filled.length === 0) {
			open.forEach((g, i) => shares.set(g.id, offers[i]));
			return shares;
		}
		for (const g of filled) {
			shares.set(g.id, g.capacity);
			remaining -= g.capacity;
		}
		open = open.filter((g) => !filled.includes(g));
	}
	return shares;
}
