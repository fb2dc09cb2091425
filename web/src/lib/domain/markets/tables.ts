/** The cached rows turned into the tables the pricing pages read. */
import type { PriceEntry, PriceTable, TimeTable } from '$lib/domain/markets/quotes';
import type { HistoryRow, PriceRow } from './rows';

export interface QualityFigures {
	weighted: number;
	count: number;
	mean: number;
	qty: number;
}

export interface HistoryAggregate {
	qty: number;
	byQuality: Record<number, QualityFigures>;
}

export interface SeriesPoint {
	at: number;
	avg: number;
	qty: number;
}

export type Series = Record<string, Record<string, Record<number, SeriesPoint[]>>>;

export function priceTableOf(rowsById: ReadonlyMap<string, PriceRow[]>): { table: PriceTable; times: TimeTable } {
	const table: PriceTable = {};
	const times: TimeTable = {};
	for (const [id, rows] of rowsById) {
		if (!rows.length) continue;
		const cities: Record<string, PriceEntry[]> = {};
		for (const r of rows) {
			(cities[r[0]] ??= []).push({ q: r[1], sellMin: r[2], sellMax: r[3], buyMin: r[4], buyMax: r[5] });
			const key = `${id}|${r[0]}`;
			times[key] = Math.max(times[key] ?? 0, r[6], r[7]);
		}
		table[id] = cities;
	}
	return { table, times };
}

const mean = (values: number[]) => (values.length ? values.reduce((a, b) => a + b, 0) / values.length : 0);

/** Per item and city ("id|city"): the daily quantity and each quality's figures over the last `days` points. */
export function historyAggregatesOf(
	rowsById: ReadonlyMap<string, HistoryRow[]>,
	days: number
): Map<string, HistoryAggregate> {
	const span = Math.max(1, Math.floor(days));
	const out = new Map<string, HistoryAggregate>();
	for (const [id, rows] of rowsById) {
		for (const row of rows) {
			const points = row.points.slice(-span);
			const qty = mean(points.map((p) => p[2]));
			const priced = points.filter((p) => p[1] > 0);
			const key = `${id}|${row.location}`;
			const aggregate = out.get(key) ?? { qty: 0, byQuality: {} };
			aggregate.qty += qty;
			aggregate.byQuality[row.quality] = {
				weighted: priced.reduce((s, p) => s + p[1] * p[2], 0),
				count: priced.reduce((s, p) => s + p[2], 0),
				mean: mean(priced.map((p) => p[1])),
				qty
			};
			out.set(key, aggregate);
		}
	}
	return out;
}

export function seriesOf(rowsById: ReadonlyMap<string, HistoryRow[]>): Series {
	const out: Series = {};
	for (const [id, rows] of rowsById) {
		for (const row of rows) {
			const points = row.points
				.filter((p) => p[0] > 0)
				.map(([at, avg, qty]) => ({ at, avg, qty }))
				.sort((a, b) => a.at - b.at);
			((out[id] ??= {})[row.location] ??= {})[row.quality] = points;
		}
	}
	return out;
}
