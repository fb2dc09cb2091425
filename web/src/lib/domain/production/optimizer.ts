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

/** Candidates by metric, highest first, ties by unit cost, lowest first; equal ones keep their order. */
function rank(candidates: readonly Candidate[]): Candidate[] {
	const metric = Float64Array.from(candidates, (c) => c.metric);
	const cost = Float64Array.from(candidates, (c) => c.unitCost);
	const order = Array.from(candidates, (_, i) => i);
	order.sort((a, b) => metric[b] - metric[a] || cost[a] - cost[b]);
	return order.map((i) => candidates[i]);
}

export function greedyFill(candidates: readonly Candidate[], budget: number): Fill {
	const ranked = rank(candidates);
	const { picked, used } = fillRanked(ranked, new AffordableIndex(ranked), budget);
	return { picked, used };
}

/**
 * The unit costs of the ranked candidates in a min-tree, so a walk jumps straight to the next candidate the
 * budget left can buy at least one of: a fill over a large table then costs its picks, not the table's length.
 * Candidates that can never be picked, and those left out by pruning, hold Infinity.
 */
class AffordableIndex {
	readonly #size: number;
	readonly #min: Float64Array;

	constructor(ranked: readonly Candidate[]) {
		let size = 1;
		while (size < ranked.length) size *= 2;
		this.#size = size;
		this.#min = new Float64Array(2 * size).fill(Infinity);
		ranked.forEach((c, i) => {
			if (c.unitCost > 0 && floorUnits(num(c.maxQty)) >= 1) this.#min[size + i] = c.unitCost;
		});
		for (let n = size - 1; n >= 1; n--) this.#min[n] = Math.min(this.#min[2 * n], this.#min[2 * n + 1]);
	}

	remove(i: number): void {
		let n = this.#size + i;
		this.#min[n] = Infinity;
		for (n >>= 1; n >= 1; n >>= 1) this.#min[n] = Math.min(this.#min[2 * n], this.#min[2 * n + 1]);
	}

	/** The first rank at or after `from` whose unit cost could fit `budget` once; -1 when none. */
	next(from: number, budget: number): number {
		// The quantity is floored with a small tolerance: look a little past the budget, the walk checks exactly.
		const limit = budget / (1 - 4e-9);
		const min = this.#min;
		if (from >= this.#size) return -1;
		// Climb from the leaf while the way right holds nothing affordable, then descend to the first one.
		let n = this.#size + from;
		if (min[n] <= limit) return from;
		for (;;) {
			while (n & 1) {
				n >>= 1;
				if (n === 0) return -1;
			}
			n++;
			if (min[n] <= limit) break;
		}
		while (n < this.#size) n = min[2 * n] <= limit ? 2 * n : 2 * n + 1;
		return n - this.#size;
	}
}

interface RankedFill extends Fill {
	/** Rank index of each pick and the budget left just before it, so a new fill can resume there. */
	at: number[];
	before: number[];
	budget: number;
}

/** The greedy walk over candidates in rank order, skipping the left-out ones; may resume a previous fill. */
function fillRanked(
	ranked: readonly Candidate[],
	index: AffordableIndex,
	budget: number,
	resume?: { fill: RankedFill; picks: number }
): RankedFill {
	const kept = resume?.picks ?? 0;
	const picked = resume ? resume.fill.picked.slice(0, kept) : [];
	const at = resume ? resume.fill.at.slice(0, kept) : [];
	const before = resume ? resume.fill.before.slice(0, kept) : [];
	const total = resume ? resume.fill.budget : Math.max(0, num(budget));
	let remaining = resume ? resume.fill.before[kept] : total;
	let used = total - remaining;
	for (let i = index.next(resume ? resume.fill.at[kept] : 0, remaining); i >= 0; i = index.next(i + 1, remaining)) {
		const c = ranked[i];
		let qty = Math.min(floorUnits(num(c.maxQty)), floorUnits(remaining / c.unitCost));
		while (qty >= 1 && costOf(c, qty) > remaining) qty--;
		if (qty < 1 || (c.profitableAt && !c.profitableAt(qty))) continue;
		const cost = costOf(c, qty);
		picked.push({ id: c.id, qty });
		at.push(i);
		before.push(remaining);
		used += cost;
		remaining -= cost;
	}
	return { picked, used, at, before, budget: total };
}

/**
 * Drops picks under the share of the plan's positive profit (never the best one) and fills again from
 * scratch, until nothing drops; the refill resumes where the first dropped pick was.
 */
function pruneRanked(ranked: readonly Candidate[], index: AffordableIndex, first: RankedFill, share: number): Fill {
	// The same pick comes back in many rounds; its profit is asked for once (per rank and quantity).
	const profits: (Map<number, number> | undefined)[] = new Array(ranked.length);
	const profitAt = (r: number, qty: number) => {
		const known = (profits[r] ??= new Map());
		let profit = known.get(qty);
		if (profit === undefined) known.set(qty, (profit = profitOf(ranked[r], qty)));
		return profit;
	};
	// Every rank of an id, as a chain: the first rank by id, then each rank's next one with the same id.
	const firstRank = new Map<string, number>();
	const nextRank = new Int32Array(ranked.length).fill(-1);
	for (let r = ranked.length - 1; r >= 0; r--) {
		const later = firstRank.get(ranked[r].id);
		if (later !== undefined) nextRank[r] = later;
		firstRank.set(ranked[r].id, r);
	}
	let current = first;
	while (current.picked.length >= 2) {
		const values = current.picked.map((p, i) => profitAt(current.at[i], p.qty));
		let sum = 0;
		let best = 0;
		values.forEach((v, i) => {
			sum += Math.max(0, v);
			if (v > values[best]) best = i;
		});
		let firstDropped = -1;
		current.picked.forEach((p, i) => {
			if (i !== best && values[i] < share * sum) {
				// Every candidate with this id leaves, as a fill without it would have it.
				for (let r = firstRank.get(p.id) ?? -1; r >= 0; r = nextRank[r]) index.remove(r);
				if (firstDropped < 0) firstDropped = i;
			}
		});
		if (firstDropped < 0) break;
		// The walk up to the first dropped pick is the same as before: a new fill from scratch resumes there.
		current = fillRanked(ranked, index, current.budget, { fill: current, picks: firstDropped });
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
	// One object shape for every mode keeps the ranking and the walks fast over large tables.
	// Plain assignments: a destructured pair would allocate an array per item.
	let metric = item.profitPct;
	let unitCost: number;
	switch (mode) {
		case 'weight':
			metric = ratio(item.unitProfit, item.unitWeight);
			unitCost = item.unitWeight;
			break;
		case 'profitPct':
			unitCost = item.unitProfit;
			break;
		case 'cost':
			unitCost = item.unitCost;
			break;
		default:
			metric = ratio(item.unitProfit, item.unitFocus);
			unitCost = item.unitFocus;
	}
	return {
		id: item.id,
		group: item.group,
		maxQty: item.maxQty,
		metric,
		unitCost,
		costFor: item.costFor,
		profitableAt: mode === 'cost' ? item.profitableAt : undefined,
		profitFor: item.profitFor,
		unitProfit: item.unitProfit
	};
}

export function optimize(items: readonly OptimizerItem[], request: OptimizerRequest): Map<string, number> {
	const candidates = items
		.filter((i) => floorUnits(num(i.maxQty)) >= 1 && num(i.unitProfit) > 0)
		.map((i) => candidateFor(i, request.mode));
	const budget = budgetOf(request);
	const share = Math.max(0, num(request.minShare ?? OPTIMIZER_DEFAULTS.minShare)) / 100;
	const ranked = rank(candidates);
	const index = new AffordableIndex(ranked);
	const first = fillRanked(ranked, index, budget);
	const fill = share === 0 || first.picked.length < 2 ? first : pruneRanked(ranked, index, first, share);
	return new Map(fill.picked.map((p) => [p.id, p.qty]));
}

/**
 * Splits a budget between groups by priority (water filling): a group that can use less than its offer is
 * filled and leaves, and what it leaves is offered again to the others.
 */
export function splitBudget(
	budget: number,
	groups: readonly { id: string; priority: number; capacity: number }[]
): Map<string, number> {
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
