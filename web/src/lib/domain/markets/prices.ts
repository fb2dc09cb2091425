/** Prices as the pricing pages compute them from the tables: by price type, over chosen qualities and cities. */
import { cityName, ROYAL_CITIES } from '$lib/domain/markets/places';
import type { PriceEntry, PriceTable } from '$lib/domain/markets/quotes';
import type { PriceRow } from './rows';
import { DAY_MS } from './rows';
import type { HistoryAggregate, QualityFigures } from './tables';

export const DEFAULT_SALE_QUALITIES: readonly number[] = [1, 2, 3, 4];
export const ROYAL_CITY_NAMES: readonly string[] = ROYAL_CITIES.map(cityName);

const positiveMean = (values: number[]) => {
	const positive = values.filter((v) => v > 0);
	return positive.length ? positive.reduce((a, b) => a + b, 0) / positive.length : 0;
};

/** Of the entries with a positive value: those of the chosen qualities, else those of the lowest quality. */
function chosen<T>(
	entries: readonly T[],
	quality: (e: T) => number,
	value: (e: T) => number,
	qualities: readonly number[]
): T[] {
	const positive = entries.filter((e) => value(e) > 0);
	const wanted = positive.filter((e) => qualities.includes(quality(e)));
	if (wanted.length || !positive.length) return wanted;
	const lowest = Math.min(...positive.map(quality));
	return positive.filter((e) => quality(e) === lowest);
}

export function sellPrice(entries: readonly PriceEntry[], qualities: readonly number[]): number {
	return positiveMean(
		chosen(
			entries,
			(e) => e.q,
			(e) => e.sellMin,
			qualities
		).map((e) => e.sellMin)
	);
}

export function buyPrice(entries: readonly PriceEntry[], qualities: readonly number[]): number {
	return positiveMean(
		chosen(
			entries,
			(e) => e.q,
			(e) => e.buyMax,
			qualities
		).map((e) => e.buyMax)
	);
}

export function historyAverage(aggregate: HistoryAggregate | undefined, qualities: readonly number[]): number {
	if (!aggregate) return 0;
	const figures = Object.entries(aggregate.byQuality).map(
		([q, f]) => ({ q: Number(q), f }) as { q: number; f: QualityFigures }
	);
	const picked = chosen(
		figures,
		(e) => e.q,
		(e) => e.f.mean,
		qualities
	);
	const count = picked.reduce((s, e) => s + e.f.count, 0);
	if (count > 0) return picked.reduce((s, e) => s + e.f.weighted, 0) / count;
	return positiveMean(picked.map((e) => e.f.mean));
}

export type Histories = ReadonlyMap<string, HistoryAggregate>;

export function estimateOf(
	histories: Histories,
	item: string,
	qualities: readonly number[],
	cities: readonly string[]
): number {
	return Math.round(positiveMean(cities.map((city) => historyAverage(histories.get(`${item}|${city}`), qualities))));
}

export type PriceKind = 'Sell Order' | 'Buy Order' | 'Estimation' | 'Avg';

export function priceFor(
	table: PriceTable,
	histories: Histories,
	item: string,
	city: string,
	type: PriceKind,
	qualities: readonly number[] = DEFAULT_SALE_QUALITIES,
	cities: readonly string[] = ROYAL_CITY_NAMES
): number {
	if (type === 'Estimation') return estimateOf(histories, item, qualities, cities);
	if (type === 'Avg') return Math.round(historyAverage(histories.get(`${item}|${city}`), qualities));
	const entries = table[item]?.[city];
	if (!entries?.length) return 0;
	return Math.round(type === 'Buy Order' ? buyPrice(entries, qualities) : sellPrice(entries, qualities));
}

export function estimatePrice(
	data: { quotes?: PriceTable | null; history?: Histories | null; item: string },
	choice: { method: 'estimate' | 'sell' | 'buy'; city: string },
	qualities: readonly number[] = DEFAULT_SALE_QUALITIES,
	cities: readonly string[] = ROYAL_CITY_NAMES
): number {
	if (choice.method === 'estimate') return data.history ? estimateOf(data.history, data.item, qualities, cities) : 0;
	if (!data.quotes) return 0;
	const over = choice.city === 'all' ? ROYAL_CITY_NAMES : [choice.city];
	const pick = choice.method === 'sell' ? sellPrice : buyPrice;
	return Math.round(positiveMean(over.map((city) => pick(data.quotes![data.item]?.[city] ?? [], qualities))));
}

/** The newest live quote of a type among recent rows of one city and the chosen qualities; 0 when none. */
export function liveQuoteTime(
	rows: readonly PriceRow[] | undefined,
	city: string,
	type: PriceKind,
	now: number,
	qualities: readonly number[] = DEFAULT_SALE_QUALITIES
): number {
	if (!rows || (type !== 'Sell Order' && type !== 'Buy Order')) return 0;
	let newest = 0;
	for (const r of rows) {
		if (r[0] !== city || !qualities.includes(r[1])) continue;
		const [min, max, at, live] = type === 'Sell Order' ? [r[2], r[3], r[6], r[8]] : [r[4], r[5], r[7], r[9]];
		if (live === 1 && (min || max) && now - at < DAY_MS && at > newest) newest = at;
	}
	return newest;
}
