/**
 * The refining planner's optimizer and market saturation: each row becomes a candidate sized by its item's
 * daily sales, priced again at every quantity the fill asks about; and how much of a day's sales a row's
 * quantity is.
 */
import { num } from '$lib/domain/production';
import { dailyQty, optimize, type OptimizerItem, type OptimizerRequest } from '$lib/domain/production/optimizer';
import { tierOf } from '$lib/domain/game-data/item-ids';
import { rowFigures, type RefiningRow, type RefiningState, type RowFigures } from './plan';

export interface RefiningRequest extends OptimizerRequest {
	avoidTiers?: readonly number[];
}

type FigureOptions = Parameters<typeof rowFigures>[2];

/** The row as an optimizer item, or null when it is left out (avoided tier, too few sales, no sell price, incomplete chain). */
export function refiningItem(
	state: RefiningState,
	row: RefiningRow,
	request: RefiningRequest,
	dailySales: number,
	options: FigureOptions = {}
): OptimizerItem | null {
	if (request.avoidTiers?.includes(tierOf(row.id))) return null;
	const maxQty = dailyQty(dailySales, request);
	if (maxQty < 1) return null;
	const useFocus = request.mode === 'focus' || row.useFocus;
	const known = new Map<number, RowFigures>();
	const at = (qty: number) => {
		let f = known.get(qty);
		if (!f) known.set(qty, (f = rowFigures(state, { ...row, qty, useFocus }, options)));
		return f;
	};
	const top = at(maxQty);
	if (!top.priced) return null;
	const costOf = (f: RowFigures) => f.metrics.cost + f.metrics.marketTax;
	const costFor =
		request.mode === 'weight'
			? (q: number) => at(q).metrics.weight
			: request.mode === 'profitPct'
				? (q: number) => at(q).metrics.profit
				: request.mode === 'cost'
					? (q: number) => costOf(at(q))
					: (q: number) => at(q).focus;
	return {
		id: row.id,
		maxQty,
		unitProfit: num(top.metrics.profit) / maxQty,
		profitPct: num(top.metrics.profitPct),
		unitFocus: num(top.focus) / maxQty,
		unitWeight: num(top.metrics.weight) / maxQty,
		unitCost: num(costOf(top)) / maxQty,
		costFor,
		profitableAt: (q) => at(q).metrics.profit > 0,
		profitFor: (q) => at(q).metrics.profit
	};
}

/** Row id → quantity for the rows the budget takes; mode `focus` turns focus on for them. */
export function refiningPicks(
	state: RefiningState,
	request: RefiningRequest,
	dailySalesOf: (id: string) => number,
	options: FigureOptions = {}
): Map<string, number> {
	const items = state.rows.flatMap((r) => refiningItem(state, r, request, dailySalesOf(r.id), options) ?? []);
	return optimize(request.mode === 'cost' ? items.filter((i) => i.unitProfit > 0) : items, request);
}

export type SaturationLevel = 'ok' | 'warn' | 'over' | 'unknown';

/** A row's quantity as a share of its item's daily sales: up to 50 % is fine, up to 100 % a warning, above it too much. */
export function saturationOf(qty: number, dailySales: number): { pct: number | null; level: SaturationLevel } {
	if (!(dailySales > 0)) return { pct: null, level: 'unknown' };
	const pct = Math.round((num(qty) / dailySales) * 100);
	return { pct, level: pct <= 50 ? 'ok' : pct <= 100 ? 'warn' : 'over' };
}
