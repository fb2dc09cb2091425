/** The History tab of the flips: closed positions as rows, their sort and filters. */
import { positionFigures, type Position } from './figures';

export interface ClosedRow {
	id: string;
	itemId: string;
	quality: number;
	buyCity: string;
	openedAt: number;
	closedAt: number;
	lots: number;
	units: { bought: number; sold: number; writtenOff: number };
	avgCost: number;
	fees: number;
	cost: number;
	revenue: number;
	realized: number;
	profitPct: number;
	heldMs: number;
	dailyReturnPct: number;
	cities: string[];
	saleCities: string[];
}

export type HistorySort = 'closed' | 'item' | 'units' | 'profit' | 'profitPct' | 'held' | 'dailyReturn';

export const TEXT_LIMIT = 100;
export const ITEMS_LIMIT = 200;
export const DEFAULT_PAGE = 200;
export const MAX_PAGE = 1000;

export function closedRow(position: Position, premium: boolean): ClosedRow {
	const closedAt = position.closedAt ?? position.lastActivity;
	const f = positionFigures({ ...position, closedAt }, { premium, marketPrice: () => null, now: closedAt });
	const saleCities = new Set<string>();
	const cities = new Set<string>([position.city]);
	for (const lot of position.lots) {
		for (const l of lot.listings) cities.add(l.city);
		for (const s of lot.sales) {
			saleCities.add(s.city);
			cities.add(s.city);
		}
	}
	const clean = (set: Set<string>) => [...set].filter((c) => c !== '');
	return {
		id: position.id,
		itemId: position.itemId,
		quality: position.quality,
		buyCity: position.city,
		openedAt: position.openedAt,
		closedAt,
		lots: position.lots.length,
		units: { bought: f.bought, sold: f.units.sold, writtenOff: f.units.writtenOff },
		avgCost: f.avgCost,
		fees: f.fees,
		cost: f.cost,
		revenue: f.revenue,
		realized: Math.round(f.realized),
		profitPct: f.profitPct,
		heldMs: f.heldMs,
		dailyReturnPct: f.dailyReturnPct,
		cities: clean(cities),
		saleCities: clean(saleCities)
	};
}

const SORT_VALUE: Record<Exclude<HistorySort, 'item'>, (r: ClosedRow) => number> = {
	closed: (r) => r.closedAt,
	units: (r) => r.units.sold,
	profit: (r) => r.realized,
	profitPct: (r) => r.profitPct,
	held: (r) => r.heldMs,
	dailyReturn: (r) => r.dailyReturnPct
};

/** Item ascending; every other key descending; ties by id. */
export function sortClosedRows(rows: readonly ClosedRow[], sort: HistorySort): ClosedRow[] {
	const byId = (a: ClosedRow, b: ClosedRow) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
	if (sort === 'item')
		return [...rows].sort((a, b) => (a.itemId < b.itemId ? -1 : a.itemId > b.itemId ? 1 : byId(a, b)));
	const value = SORT_VALUE[sort];
	return [...rows].sort((a, b) => value(b) - value(a) || byId(a, b));
}

/**
 * Cuts a text to at most `limit` characters without splitting a character made of two UTF-16 units, so a
 * long name is shortened rather than refused or left with half a character.
 */
export function cutText(text: string, limit: number): string {
	const chars = Array.from(text);
	return chars.length <= limit ? text : chars.slice(0, limit).join('');
}

export interface HistoryFilter {
	since?: number;
	quality?: number;
	text?: string;
	items?: string[];
	city?: string;
	page?: number;
	size?: number;
}

/** The rows of a filter, one page of them; the query text and item list are cut to their limits. */
export function filterClosedRows(
	rows: readonly ClosedRow[],
	filter: HistoryFilter
): { rows: ClosedRow[]; total: number } {
	const text = cutText(filter.text?.trim().toLowerCase() ?? '', TEXT_LIMIT);
	const items = filter.items ? new Set(filter.items.slice(0, ITEMS_LIMIT)) : null;
	const kept = rows.filter(
		(r) =>
			(filter.since === undefined || r.closedAt >= filter.since) &&
			(filter.quality === undefined || r.quality === filter.quality) &&
			(text === '' || r.itemId.toLowerCase().includes(text)) &&
			(!items || items.has(r.itemId)) &&
			(!filter.city || r.cities.includes(filter.city))
	);
	const size = Math.min(MAX_PAGE, Math.max(1, filter.size ?? DEFAULT_PAGE));
	const page = Math.max(0, filter.page ?? 0);
	return { rows: kept.slice(page * size, (page + 1) * size), total: kept.length };
}
