/** Figures of flip lots and the positions they form: cost with fees, profit after tax, capital, summary. */
import {
	SELL_ORDER_FEE_PCT,
	closedAt,
	isOpen,
	lastActivity,
	lotFees,
	lotUnits,
	moveFee,
	saleNet,
	salesTaxPct,
	unitCost,
	type Lot,
	type LotUnits
} from './lots';

const HOUR_MS = 3_600_000;
const MAX_KEPT_PERIODS = 4;
const DAY_MS = 24 * HOUR_MS;

export interface LotFigures {
	units: LotUnits;
	unitCost: number;
	fees: number;
	cost: number;
	revenue: number;
	profit: number;
	marginPct: number;
	profitPct: number;
	openCapital: number;
	breakEven: number;
}

function sellOrderTaxPct(premium: boolean): number {
	return salesTaxPct(premium) + SELL_ORDER_FEE_PCT;
}

function ratioPct(a: number, b: number): number {
	return b > 0 ? (a / b) * 100 : 0;
}

export function breakEvenPrice(unit: number, fees: number, quantity: number, premium: boolean): number {
	const divisor = 1 - sellOrderTaxPct(premium) / 100;
	return divisor > 0 ? (unit + fees / Math.max(1, quantity)) / divisor : 0;
}

function neverFilled(lot: Lot): boolean {
	return lot.status === 'cancelled' && !lot.filled;
}

/**
 * What a lot yields, kept per lot object: lots are never changed in place, so a recomputation after one new
 * event only derives the lot that event replaced.
 */
interface Derived {
	key: string;
	closedAt: number | null;
	lastActivity: number;
	figures: [LotFigures | null, LotFigures | null];
	events: [StatEvent[] | null, StatEvent[] | null];
	/** The lot's share of the last few periods summed (the pages ask for a handful of periods over and over). */
	periods: Map<string, PeriodShare> | null;
}

/** What one lot adds to a period's summary. */
interface PeriodShare {
	counted: boolean;
	profit: number;
	fees: number;
	holdUnits: number;
	holdSum: number;
	profitOfSales: number;
	capitalDays: number;
	routes: Map<string, { from: string; to: string; units: number; cost: number; revenue: number; profit: number }>;
}

/** One event of a lot as the summary counts it. */
interface StatEvent {
	at: number;
	profit: number;
	fee: number;
	/** Sales only: units, hold time, cost and net, and the sale city. */
	sale: { quantity: number; hold: number; cost: number; net: number; city: string; route: string } | null;
}

const derivedOf = new WeakMap<Lot, Derived>();

function derived(lot: Lot): Derived {
	let d = derivedOf.get(lot);
	if (!d) {
		d = {
			key: positionKey(lot),
			closedAt: closedAt(lot),
			lastActivity: lastActivity(lot),
			figures: [null, null],
			events: [null, null],
			periods: null
		};
		derivedOf.set(lot, d);
	}
	return d;
}

/** The figures of a lot; the returned object is shared and must not be changed. */
export function lotFigures(lot: Lot, premium: boolean): Readonly<LotFigures> {
	const d = derived(lot);
	const slot = premium ? 1 : 0;
	return (d.figures[slot] ??= computeLotFigures(lot, premium));
}

function computeLotFigures(lot: Lot, premium: boolean): LotFigures {
	const units = lotUnits(lot);
	const unit = unitCost(lot);
	const fees = lotFees(lot);
	const cost = neverFilled(lot) ? fees : unit * (units.sold + units.writtenOff) + fees;
	let revenue = 0;
	for (const s of lot.sales) revenue += saleNet(s, premium);
	const profit = revenue - cost;
	return {
		units,
		unitCost: unit,
		fees,
		cost,
		revenue,
		profit,
		marginPct: ratioPct(profit, revenue),
		profitPct: ratioPct(profit, cost),
		openCapital: isOpen(lot) ? unit * units.remaining : 0,
		breakEven: breakEvenPrice(unit, fees, lot.quantity, premium)
	};
}

function statEvents(lot: Lot, premium: boolean): StatEvent[] {
	const d = derived(lot);
	const slot = premium ? 1 : 0;
	const cached = d.events[slot];
	if (cached) return cached;
	const unit = unitCost(lot);
	const start = lot.fills.length > 0 ? lot.fills[0].at : lot.buy.at;
	const events: StatEvent[] = [];
	for (const s of lot.sales) {
		const net = saleNet(s, premium);
		const cost = unit * s.quantity;
		events.push({
			at: s.at,
			profit: net - cost,
			fee: 0,
			sale: {
				quantity: s.quantity,
				hold: Math.max(0, s.at - start),
				cost,
				net,
				city: s.city,
				route: `${lot.buy.city}|${s.city}`
			}
		});
	}
	for (const w of lot.writeOffs) events.push({ at: w.at, profit: -unit * w.quantity, fee: 0, sale: null });
	for (const m of lot.orderMoves) {
		if (m.from === null) continue;
		const fee = moveFee(m);
		events.push({ at: m.at, profit: -fee, fee, sale: null });
	}
	d.events[slot] = events;
	return events;
}

export interface Position {
	id: string;
	key: string;
	itemId: string;
	quality: number;
	city: string;
	lots: Lot[];
	open: boolean;
	openedAt: number;
	closedAt: number | null;
	lastActivity: number;
}

export function positionKey(lot: Lot): string {
	return `${lot.itemId}|${lot.quality}|${lot.buy.city}`;
}

/**
 * Groups lots into positions: lots of one item, quality and buy city join the current position while it is
 * open or ended no earlier than their purchase. Newest activity first.
 */
function byBuyTime(a: Lot, b: Lot): number {
	return a.buy.at - b.buy.at || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
}

function inBuyOrder(group: Lot[]): boolean {
	for (let i = 1; i < group.length; i++) if (byBuyTime(group[i - 1], group[i]) > 0) return false;
	return true;
}

function positionsOfGroup(key: string, group: Lot[]): Position[] {
	// Lots usually come in purchase order already; sorting is then skipped.
	if (!inBuyOrder(group)) group.sort(byBuyTime);
	const positions: Position[] = [];
	let current: Position | null = null;
	for (const lot of group) {
		const { closedAt: end, lastActivity: activity } = derived(lot);
		if (current && (current.open || (current.closedAt ?? 0) >= lot.buy.at)) {
			current.lots.push(lot);
			current.open = current.open || end === null;
			current.closedAt = current.open ? null : Math.max(current.closedAt ?? 0, end ?? 0);
			current.lastActivity = Math.max(current.lastActivity, activity);
			continue;
		}
		current = {
			id: `${key}|${lot.id}`,
			key,
			itemId: lot.itemId,
			quality: lot.quality,
			city: lot.buy.city,
			lots: [lot],
			open: end === null,
			openedAt: lot.buy.at,
			closedAt: end,
			lastActivity: activity
		};
		positions.push(current);
	}
	return positions;
}

/**
 * The last grouping, so that a list that differs from it by a few lots regroups only their keys: after one
 * new event the other positions are the same objects as before, and the sorted list is merged, not sorted.
 */
interface Grouping {
	lots: readonly Lot[];
	groups: Map<string, Lot[]>;
	byKey: Map<string, Position[]>;
	sorted: Position[];
}
let lastGrouping: Grouping | null = null;
const MAX_REGROUPED = 64;

function byActivity(a: Position, b: Position): number {
	return b.lastActivity - a.lastActivity || (a.id < b.id ? -1 : 1);
}

/** The indexes where two lists of equal length hold different lots; null when they differ too much. */
function changedIndexes(before: readonly Lot[], after: readonly Lot[]): number[] | null {
	if (before.length !== after.length) return null;
	const changed: number[] = [];
	for (let i = 0; i < after.length; i++) {
		if (before[i] === after[i]) continue;
		if (changed.length >= MAX_REGROUPED) return null;
		changed.push(i);
	}
	return changed;
}

function groupFromScratch(lots: readonly Lot[]): Grouping {
	const groups = new Map<string, Lot[]>();
	for (const lot of lots) {
		const key = derived(lot).key;
		const group = groups.get(key);
		if (group) group.push(lot);
		else groups.set(key, [lot]);
	}
	const byKey = new Map<string, Position[]>();
	const sorted: Position[] = [];
	for (const [key, group] of groups) {
		const list = positionsOfGroup(key, group);
		byKey.set(key, list);
		for (const p of list) sorted.push(p);
	}
	return { lots: [...lots], groups, byKey, sorted: sorted.sort(byActivity) };
}

function regroup(last: Grouping, lots: readonly Lot[], changed: readonly number[]): Grouping {
	const groups = new Map(last.groups);
	const copied = new Set<string>();
	const own = (key: string) => {
		if (!copied.has(key)) {
			copied.add(key);
			groups.set(key, [...(groups.get(key) ?? [])]);
		}
		return groups.get(key) as Lot[];
	};
	for (const i of changed) {
		const old = own(derived(last.lots[i]).key);
		const at = old.indexOf(last.lots[i]);
		if (at >= 0) old.splice(at, 1);
		own(derived(lots[i]).key).push(lots[i]);
	}
	const byKey = new Map(last.byKey);
	const fresh: Position[] = [];
	for (const key of copied) {
		const group = groups.get(key) as Lot[];
		if (group.length === 0) {
			groups.delete(key);
			byKey.delete(key);
			continue;
		}
		const list = positionsOfGroup(key, group);
		byKey.set(key, list);
		for (const p of list) fresh.push(p);
	}
	fresh.sort(byActivity);
	// Merges the positions of the unchanged keys, already in order, with the regrouped ones.
	const sorted: Position[] = [];
	let j = 0;
	for (const p of last.sorted) {
		if (copied.has(p.key)) continue;
		while (j < fresh.length && byActivity(fresh[j], p) < 0) sorted.push(fresh[j++]);
		sorted.push(p);
	}
	while (j < fresh.length) sorted.push(fresh[j++]);
	return { lots: [...lots], groups, byKey, sorted };
}

/** Groups lots into positions, newest activity first. */
export function groupPositions(lots: readonly Lot[]): Position[] {
	const changed = lastGrouping ? changedIndexes(lastGrouping.lots, lots) : null;
	// A copy of the list is kept: a caller that changes its array in place must not look unchanged next time.
	lastGrouping =
		lastGrouping && changed
			? changed.length === 0
				? lastGrouping
				: regroup(lastGrouping, lots, changed)
			: groupFromScratch(lots);
	return [...lastGrouping.sorted];
}

/** The open positions shown: those whose key still has an open lot. */
export function openPositions(positions: readonly Position[]): Position[] {
	const openKeys = new Set(positions.filter((p) => p.open).map((p) => p.key));
	return positions.filter((p) => openKeys.has(p.key));
}

export interface PositionFigures {
	bought: number;
	avgCost: number;
	fees: number;
	cost: number;
	revenue: number;
	realized: number;
	profitPct: number;
	marketPrice: number | null;
	expectedProfit: number;
	expectedProfitPct: number;
	unpriced: number;
	/** The unit price that recovers the cost and fees; null while nothing was bought. */
	breakEven: number | null;
	capital: number;
	units: { waiting: number; stock: number; forSale: number; sold: number; writtenOff: number; bought: number };
	shownPrice: number | null;
	shownGapPct: number | null;
	heldMs: number;
	dailyReturnPct: number;
	listingCity: string;
}

export interface PositionFigureOptions {
	premium: boolean;
	/** The market price of a lot's item, quality and city, or null when none is known. */
	marketPrice: (lot: Lot) => number | null;
	now: number;
}

/**
 * The last figures of each position with what they were worked out from. Positions of unchanged lots are the
 * same objects from one grouping to the next, so after one new event only the changed position is summed.
 */
const figuresOf = new WeakMap<
	Position,
	{ premium: boolean; marketPrice: number | null; now: number; figures: PositionFigures }
>();

/** The figures of a position; the returned object is shared and must not be changed. */
export function positionFigures(position: Position, options: PositionFigureOptions): PositionFigures {
	const { premium, now } = options;
	const openLots = position.lots.filter(isOpen);
	let marketPrice: number | null = null;
	for (let i = openLots.length - 1; i >= 0 && marketPrice === null; i--) marketPrice = options.marketPrice(openLots[i]);
	const kept = figuresOf.get(position);
	if (kept && kept.premium === premium && kept.marketPrice === marketPrice && kept.now === now) return kept.figures;
	const figures = computePositionFigures(position, premium, marketPrice, now);
	figuresOf.set(position, { premium, marketPrice, now, figures });
	return figures;
}

function computePositionFigures(
	position: Position,
	premium: boolean,
	marketPrice: number | null,
	now: number
): PositionFigures {
	const keep = 1 - sellOrderTaxPct(premium) / 100;
	let bought = 0;
	let costOfBought = 0;
	let fees = 0;
	let cost = 0;
	let revenue = 0;
	let realized = 0;
	let capital = 0;
	let expectedProfit = 0;
	let valuedCost = 0;
	let unpriced = 0;
	let lowestListing: number | null = null;
	const units = { waiting: 0, stock: 0, forSale: 0, sold: 0, writtenOff: 0, bought: 0 };
	const listedByCity = new Map<string, { units: number; at: number }>();

	for (const lot of position.lots) {
		const f = lotFigures(lot, premium);
		if (!neverFilled(lot)) {
			bought += lot.quantity;
			costOfBought += f.unitCost * lot.quantity;
		}
		fees += f.fees;
		cost += f.cost;
		revenue += f.revenue;
		realized += f.profit;
		units.sold += f.units.sold;
		units.writtenOff += f.units.writtenOff;
		for (const l of lot.listings) {
			const c = listedByCity.get(l.city) ?? { units: 0, at: 0 };
			listedByCity.set(l.city, { units: c.units + l.quantity, at: Math.max(c.at, l.at) });
		}
		if (!isOpen(lot)) continue;
		units.waiting += f.units.waiting;
		units.stock += f.units.inStock;
		units.forSale += f.units.listed;
		capital += f.unitCost * (f.units.waiting + f.units.inHand);
		let listedLeft = f.units.listed;
		for (const l of lot.listings) {
			const q = Math.min(listedLeft, l.quantity);
			if (q <= 0) break;
			listedLeft -= q;
			expectedProfit += (l.unitPrice * keep - f.unitCost) * q;
			valuedCost += f.unitCost * q;
			if (lowestListing === null || l.unitPrice < lowestListing) lowestListing = l.unitPrice;
		}
		if (f.units.inStock > 0) {
			if (marketPrice === null) unpriced += f.units.inStock;
			else {
				expectedProfit += (marketPrice * keep - f.unitCost) * f.units.inStock;
				valuedCost += f.unitCost * f.units.inStock;
			}
		}
	}
	units.bought = bought;
	const avgCost = bought > 0 ? costOfBought / bought : 0;
	const breakEven = bought > 0 ? breakEvenPrice(avgCost, fees, bought, premium) : null;
	const shownPrice = units.forSale > 0 ? lowestListing : marketPrice;
	const profitPct = ratioPct(realized, cost);
	const heldMs = (position.closedAt ?? now) - position.openedAt;
	let listingCity = position.city;
	let best = { units: 0, at: -Infinity };
	for (const [city, c] of listedByCity) {
		if (c.units > best.units || (c.units === best.units && c.at > best.at)) {
			best = c;
			listingCity = city;
		}
	}
	return {
		bought,
		avgCost,
		fees,
		cost,
		revenue,
		realized,
		profitPct,
		marketPrice,
		expectedProfit,
		expectedProfitPct: ratioPct(expectedProfit, valuedCost),
		unpriced,
		breakEven,
		capital,
		units,
		shownPrice,
		shownGapPct:
			shownPrice !== null && breakEven !== null && breakEven > 0 ? ((shownPrice - breakEven) / breakEven) * 100 : null,
		heldMs,
		dailyReturnPct: profitPct / (Math.max(heldMs, HOUR_MS) / DAY_MS),
		listingCity
	};
}

export interface FlipStats {
	realized: number;
	feesLost: number;
	avgHoldMs: number;
	returnPerDayPct: number;
	closedPositions: number;
	winRatePct: number;
	/** Items by summed profit, each with the units sold of it in the period. */
	best: { itemId: string; profit: number; units: number }[];
	worst: { itemId: string; profit: number; units: number }[];
	routes: { from: string; to: string; units: number; cost: number; revenue: number; profit: number }[];
}

export interface FlipStatsOptions {
	since: number;
	until: number;
	top?: number;
	/** Positions already grouped from the same lots, to save grouping them again. */
	positions?: Position[];
}

/** A lot's share of a period, kept per lot object while the same period is asked again. */
function periodShare(lot: Lot, premium: boolean, key: string, inPeriod: (at: number) => boolean): PeriodShare {
	const d = derived(lot);
	const kept = d.periods?.get(key);
	if (kept) return kept;
	const share: PeriodShare = {
		counted: false,
		profit: 0,
		fees: 0,
		holdUnits: 0,
		holdSum: 0,
		profitOfSales: 0,
		capitalDays: 0,
		routes: new Map()
	};
	for (const e of statEvents(lot, premium)) {
		if (!inPeriod(e.at)) continue;
		share.counted = true;
		share.profit += e.profit;
		share.fees += e.fee;
		const sale = e.sale;
		if (!sale) continue;
		share.holdUnits += sale.quantity;
		share.holdSum += sale.quantity * sale.hold;
		share.profitOfSales += e.profit;
		share.capitalDays += sale.cost * (Math.max(sale.hold, HOUR_MS) / DAY_MS);
		let route = share.routes.get(sale.route);
		if (!route) {
			route = { from: lot.buy.city, to: sale.city, units: 0, cost: 0, revenue: 0, profit: 0 };
			share.routes.set(sale.route, route);
		}
		route.units += sale.quantity;
		route.cost += sale.cost;
		route.revenue += sale.net;
		route.profit += e.profit;
	}
	d.periods ??= new Map();
	if (d.periods.size >= MAX_KEPT_PERIODS) d.periods.clear();
	d.periods.set(key, share);
	return share;
}

type Route = { from: string; to: string; units: number; cost: number; revenue: number; profit: number };

/** The period sums of a run of lots. */
interface Sums {
	realized: number;
	feesLost: number;
	holdUnits: number;
	holdSum: number;
	profitOfSales: number;
	capitalDays: number;
	byItem: Map<string, { profit: number; units: number }>;
	routes: Map<string, Route>;
}

const emptySums = (): Sums => ({
	realized: 0,
	feesLost: 0,
	holdUnits: 0,
	holdSum: 0,
	profitOfSales: 0,
	capitalDays: 0,
	byItem: new Map(),
	routes: new Map()
});

function addRoutes(into: Map<string, Route>, from: ReadonlyMap<string, Route>): void {
	for (const [key, r] of from) {
		const route = into.get(key);
		if (!route) into.set(key, { ...r });
		else {
			route.units += r.units;
			route.cost += r.cost;
			route.revenue += r.revenue;
			route.profit += r.profit;
		}
	}
}

function addItem(into: Sums['byItem'], itemId: string, profit: number, units: number): void {
	const sum = into.get(itemId);
	if (sum) {
		sum.profit += profit;
		sum.units += units;
	} else into.set(itemId, { profit, units });
}

function addSums(into: Sums, s: Sums): void {
	into.realized += s.realized;
	into.feesLost += s.feesLost;
	into.holdUnits += s.holdUnits;
	into.holdSum += s.holdSum;
	into.profitOfSales += s.profitOfSales;
	into.capitalDays += s.capitalDays;
	for (const [item, sum] of s.byItem) addItem(into.byItem, item, sum.profit, sum.units);
	addRoutes(into.routes, s.routes);
}

/**
 * The list is summed in blocks of lots, each block's sums kept with the lots it was summed from: after one
 * new event only the block holding the replaced lot is summed again, then the blocks are added up.
 */
const BLOCK = 256;
const blocksOf = new Map<string, { lots: readonly Lot[]; sums: Sums }[]>();

function blockSums(
	lots: readonly Lot[],
	start: number,
	premium: boolean,
	periodKey: string,
	inPeriod: (at: number) => boolean,
	kept: { lots: readonly Lot[]; sums: Sums } | undefined
) {
	const end = Math.min(lots.length, start + BLOCK);
	if (kept && kept.lots.length === end - start) {
		let same = true;
		for (let i = start; i < end && same; i++) same = kept.lots[i - start] === lots[i];
		if (same) return kept;
	}
	const sums = emptySums();
	for (let i = start; i < end; i++) {
		const lot = lots[i];
		const share = periodShare(lot, premium, periodKey, inPeriod);
		if (!share.counted) continue;
		sums.realized += share.profit;
		sums.feesLost += share.fees;
		sums.holdUnits += share.holdUnits;
		sums.holdSum += share.holdSum;
		sums.profitOfSales += share.profitOfSales;
		sums.capitalDays += share.capitalDays;
		addItem(sums.byItem, lot.itemId, share.profit, share.holdUnits);
		addRoutes(sums.routes, share.routes);
	}
	return { lots: lots.slice(start, end), sums };
}

/** The summed lot profit of a position, kept per position object (positions of unchanged lots are reused). */
const positionProfitOf = new WeakMap<Position, [number | undefined, number | undefined]>();

function positionProfit(position: Position, premium: boolean): number {
	let kept = positionProfitOf.get(position);
	if (!kept) positionProfitOf.set(position, (kept = [undefined, undefined]));
	const slot = premium ? 1 : 0;
	if (kept[slot] === undefined) {
		let sum = 0;
		for (const lot of position.lots) sum += lotFigures(lot, premium).profit;
		kept[slot] = sum;
	}
	return kept[slot];
}

/** The flip summary over the events of a period. */
export function flipStats(lots: readonly Lot[], premium: boolean, options: FlipStatsOptions): FlipStats {
	const { since, until } = options;
	const top = options.top ?? 5;
	const inPeriod = (at: number) => at >= since && at < until;
	const periodKey = `${premium ? 1 : 0}|${since}|${until}`;
	const before = blocksOf.get(periodKey) ?? [];
	const blocks: { lots: readonly Lot[]; sums: Sums }[] = [];
	const total = emptySums();
	for (let start = 0, b = 0; start < lots.length; start += BLOCK, b++) {
		const block = blockSums(lots, start, premium, periodKey, inPeriod, before[b]);
		blocks.push(block);
		addSums(total, block.sums);
	}
	blocksOf.delete(periodKey);
	if (blocksOf.size >= MAX_KEPT_PERIODS) blocksOf.delete(blocksOf.keys().next().value as string);
	blocksOf.set(periodKey, blocks);

	const positions = options.positions ?? groupPositions(lots);
	let closed = 0;
	let wins = 0;
	for (const p of positions) {
		if (p.open || p.closedAt === null || !inPeriod(p.closedAt)) continue;
		closed++;
		if (positionProfit(p, premium) > 0) wins++;
	}
	const items = [...total.byItem].map(([itemId, { profit, units }]) => ({ itemId, profit, units }));
	return {
		realized: Math.round(total.realized),
		feesLost: total.feesLost,
		avgHoldMs: total.holdUnits > 0 ? total.holdSum / total.holdUnits : 0,
		returnPerDayPct: total.capitalDays > 0 ? (total.profitOfSales / total.capitalDays) * 100 : 0,
		closedPositions: closed,
		winRatePct: ratioPct(wins, closed),
		best: items
			.filter((i) => i.profit > 0)
			.sort((a, b) => b.profit - a.profit)
			.slice(0, top),
		worst: items
			.filter((i) => i.profit < 0)
			.sort((a, b) => a.profit - b.profit)
			.slice(0, top),
		routes: [...total.routes.values()].sort((a, b) => b.profit - a.profit).slice(0, top)
	};
}

export interface TimelineBucket {
	profit: number;
	revenue: number;
	units: number;
}

/**
 * Profit, revenue and units sold per bucket of a period; `starts` are the buckets' start times in order and
 * `to` ends the last one. Events before the first start or at or after `to` are left out.
 */
export function flipTimeline(
	lots: readonly Lot[],
	premium: boolean,
	options: { starts: readonly number[]; to: number }
): TimelineBucket[] {
	const { starts, to } = options;
	const out = starts.map(() => ({ profit: 0, revenue: 0, units: 0 }));
	if (starts.length === 0) return out;
	const indexOf = (at: number) => {
		let lo = 0;
		let hi = starts.length - 1;
		while (lo < hi) {
			const mid = (lo + hi + 1) >> 1;
			if (starts[mid] <= at) lo = mid;
			else hi = mid - 1;
		}
		return lo;
	};
	for (const lot of lots) {
		for (const e of statEvents(lot, premium)) {
			if (e.at < starts[0] || e.at >= to) continue;
			const b = out[indexOf(e.at)];
			b.profit += e.profit;
			if (e.sale) {
				b.revenue += e.sale.net;
				b.units += e.sale.quantity;
			}
		}
	}
	return out;
}
