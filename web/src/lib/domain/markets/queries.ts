/**
 * The batched reads of the statistics API: ids answered by fresh cache entries or by a fetch already
 * running for them are not asked again; the rest go in batches of short enough addresses, at most three at
 * a time, and every answer is cached per id.
 */
import { encodeSegment } from '$lib/platform/net/path';
import { CITY_NAMES } from '$lib/domain/markets/places';
import type { LiveQuote } from '$lib/domain/markets/quotes';
import { cityName } from '$lib/domain/markets/places';
import { cacheKey, marketCache, type MarketCache, type Merge } from './cache';
import type { MarketDataClient } from './client';
import {
	mergeFetchedPrices,
	mergeLivePrices,
	parseHistoryAnswer,
	parsePricesAnswer,
	type HistoryRow,
	type PriceRow
} from './rows';

export const BATCH_CHARS = 3300;
const PARALLEL_BATCHES = 3;
const QUALITIES = '1,2,3,4,5';
const LOCATIONS = encodeURIComponent(CITY_NAMES.join(','));

export interface QueryOptions {
	signal?: AbortSignal | null;
	maxAgeMs?: number;
	now?: number;
}

interface BatchSpec<R> {
	kind: string;
	address(host: string, joinedIds: string): string;
	parse(answer: unknown): Map<string, R[]>;
	merge?: Merge<R>;
}

/** Ids cut in order into batches whose ids, with one separator each, stay within the limit. */
export function batchesOf(ids: readonly string[], limit = BATCH_CHARS): string[][] {
	const batches: string[][] = [];
	let current: string[] = [];
	let length = 0;
	for (const id of ids) {
		const cost = id.length + 1;
		if (current.length && length + cost > limit) {
			batches.push(current);
			current = [];
			length = 0;
		}
		current.push(id);
		length += cost;
	}
	if (current.length) batches.push(current);
	return batches;
}

// Each id is encoded on its own; the commas between them stay as the service reads them.
const encodeIds = (joined: string) => joined.split(',').map(encodeSegment).join(',');
/** "." and ".." can name no item, and in a path they would step out of it. */
const isDotSegment = (id: string) => id === '.' || id === '..';

export const PRICES: BatchSpec<PriceRow> = {
	kind: 'prices',
	address: (host, ids) => `${host}/api/v2/stats/prices/${encodeIds(ids)}?locations=${LOCATIONS}&qualities=${QUALITIES}`,
	parse: parsePricesAnswer,
	merge: mergeFetchedPrices
};

export const HISTORY: BatchSpec<HistoryRow> = {
	kind: 'history',
	address: (host, ids) =>
		`${host}/api/v2/stats/history/${encodeIds(ids)}?time-scale=24&locations=${LOCATIONS}&qualities=${QUALITIES}`,
	parse: parseHistoryAnswer
};

const utcDate = (ms: number) => new Date(ms).toISOString().slice(0, 10);

export function seriesSpec(days: number, now: number): BatchSpec<HistoryRow> {
	const start = utcDate(now - days * 86400000);
	const end = utcDate(now);
	return {
		kind: `series:${days}`,
		address: (host, ids) =>
			`${host}/api/v2/stats/history/${encodeIds(ids)}?time-scale=24&locations=${LOCATIONS}&qualities=${QUALITIES}&date=${start}&end_date=${end}`,
		parse: parseHistoryAnswer
	};
}

export class MarketQueries {
	readonly #inflight = new Map<string, Promise<unknown[]>>();

	constructor(
		readonly client: MarketDataClient,
		readonly cache: MarketCache = marketCache,
		readonly now: () => number = Date.now
	) {}

	async query<R>(
		spec: BatchSpec<R>,
		host: string,
		ids: readonly string[],
		options: QueryOptions = {}
	): Promise<Map<string, R[]>> {
		const { signal, maxAgeMs } = options;
		const result = new Map<string, R[]>();
		if (signal?.aborted) return result;
		await this.cache.gate;
		const waits: Promise<void>[] = [];
		const toFetch: string[] = [];
		const now = this.now();
		for (const id of new Set(ids)) {
			if (isDotSegment(id)) {
				result.set(id, []);
				continue;
			}
			const fresh = this.cache.fresh<R>(spec.kind, host, id, now, maxAgeMs);
			if (fresh) {
				result.set(id, fresh);
				continue;
			}
			const running = this.#inflight.get(cacheKey(spec.kind, host, id));
			if (running) waits.push(running.then((rows) => void result.set(id, rows as R[])));
			else toFetch.push(id);
		}
		if (toFetch.length) waits.push(this.#fetchAll(spec, host, toFetch, result, signal));
		await Promise.all(waits);
		return result;
	}

	async #fetchAll<R>(
		spec: BatchSpec<R>,
		host: string,
		ids: string[],
		result: Map<string, R[]>,
		signal?: AbortSignal | null
	): Promise<void> {
		// Every id gets its settle functions first, so that other calls can wait on ids not yet started.
		const settle = new Map<string, { resolve: (rows: R[]) => void; reject: (error: unknown) => void }>();
		for (const id of ids) {
			const key = cacheKey(spec.kind, host, id);
			const promise = new Promise<R[]>((resolve, reject) => settle.set(id, { resolve, reject }));
			promise.catch(() => {});
			this.#inflight.set(key, promise as Promise<unknown[]>);
			promise
				.finally(() => this.#inflight.get(key) === (promise as Promise<unknown[]>) && this.#inflight.delete(key))
				.catch(() => {});
		}
		const queue = batchesOf(ids);
		let failure: { error: unknown } | null = null;
		const worker = async () => {
			while (!failure && queue.length) {
				const batch = queue.shift()!;
				try {
					const answer = await this.client.get(spec.address(host, batch.join(',')), signal);
					const grouped = spec.parse(answer);
					const at = this.now();
					for (const id of batch) {
						this.cache.store(spec.kind, host, id, grouped.get(id) ?? [], at, spec.merge);
						const rows = this.cache.entry<R>(spec.kind, host, id)!.rows;
						result.set(id, rows);
						settle.get(id)!.resolve(rows);
					}
				} catch (error) {
					failure ??= { error };
					for (const id of batch) settle.get(id)!.reject(error);
				}
			}
		};
		await Promise.all(Array.from({ length: Math.min(PARALLEL_BATCHES, queue.length) }, worker));
		if (failure) {
			const { error } = failure;
			for (const id of queue.flat()) settle.get(id)!.reject(error);
			throw error;
		}
	}

	/** Live quotes of the capture folded into the cached prices; the entries stay as old as they were. */
	foldLiveQuotes(host: string, quotes: readonly LiveQuote[]): void {
		const byItem = new Map<string, { rows: PriceRow[]; newest: number }>();
		for (const q of quotes) {
			const side: [number, number, number, 0 | 1] = [q.price, q.price, q.at, 1];
			const none: [number, number, number, 0 | 1] = [0, 0, 0, 0];
			const [sell, buy] = q.type === 'Sell Order' ? [side, none] : [none, side];
			const row: PriceRow = [
				cityName(q.cityId),
				q.quality,
				sell[0],
				sell[1],
				buy[0],
				buy[1],
				sell[2],
				buy[2],
				sell[3],
				buy[3]
			];
			const item = byItem.get(q.id) ?? { rows: [], newest: 0 };
			item.rows.push(row);
			item.newest = Math.max(item.newest, q.at);
			byItem.set(q.id, item);
		}
		for (const [id, { rows, newest }] of byItem) {
			this.cache.update<PriceRow>(
				'prices',
				host,
				id,
				(cached) => rows.reduce((acc, row) => mergeLivePrices(acc, [row]), cached),
				newest
			);
		}
	}
}
