import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startMarketDataFake } from '../../../../tests/fakes/market-data.js';
import { MarketCache } from './cache';
import { MarketDataClient } from './client';
import { HISTORY, MarketQueries, PRICES, batchesOf } from './queries';
import type { PriceRow } from './rows';
import { historyAggregatesOf, priceTableOf } from './tables';

type Fake = Awaited<ReturnType<typeof startMarketDataFake>> & { countOf(kind: string): number };

let fake: Fake;
beforeAll(async () => {
	fake = await startMarketDataFake();
});
afterAll(() => fake.close());

function setup(now = () => Date.now()) {
	const client = new MarketDataClient({ transport: (url, signal) => fetch(url, { signal }) });
	const cache = new MarketCache();
	return { cache, queries: new MarketQueries(client, cache, now) };
}

describe('batched queries against the loopback service', () => {
	it('asks once for items asked twice at the same time, and not again while fresh', async () => {
		const { queries } = setup();
		const before = fake.countOf('prices');
		const [a, b] = await Promise.all([
			queries.query(PRICES, fake.origin, ['T4_BAG', 'T5_BAG']),
			queries.query(PRICES, fake.origin, ['T5_BAG'])
		]);
		expect(fake.countOf('prices') - before).toBe(1);
		expect(a.get('T5_BAG')).toBe(b.get('T5_BAG'));
		expect(a.get('T4_BAG')!.length).toBe(16); // eight places, two qualities
		await queries.query(PRICES, fake.origin, ['T4_BAG', 'T5_BAG']);
		expect(fake.countOf('prices') - before).toBe(1);
		// A shorter maximum age asks again.
		await new Promise((r) => setTimeout(r, 5));
		await queries.query(PRICES, fake.origin, ['T4_BAG'], { maxAgeMs: 1 });
		expect(fake.countOf('prices') - before).toBe(2);
	});

	it('encodes each id in the address and never sends a dot segment', async () => {
		const { queries } = setup();
		const before = fake.state.requests.length;
		const result = await queries.query(PRICES, fake.origin, ['..', 'T4_A/B?x#y', '.']);
		const sent = fake.state.requests.slice(before);
		expect(sent).toHaveLength(1);
		expect(sent[0]).toMatch(/^\/api\/v2\/stats\/prices\/T4_A%2FB%3Fx%23y\?locations=/);
		expect(result.get('..')).toEqual([]);
		expect(result.get('T4_A/B?x#y')!.length).toBeGreaterThan(0);
	});

	it('caches an item the answer left out as an empty, fresh list', async () => {
		const { queries, cache } = setup();
		const before = fake.countOf('prices');
		const result = await queries.query(PRICES, fake.origin, ['NONE_ITEM']);
		expect(result.get('NONE_ITEM')).toEqual([]);
		expect(cache.fresh('prices', fake.origin, 'NONE_ITEM', Date.now())).toEqual([]);
		await queries.query(PRICES, fake.origin, ['NONE_ITEM']);
		expect(fake.countOf('prices') - before).toBe(1);
	});

	it('cuts long id lists into batches within the address limit', async () => {
		const ids = Array.from({ length: 500 }, (_, i) => `T${(i % 8) + 1}_ITEM_NUMBER_${i}`);
		const batches = batchesOf(ids);
		expect(batches.flat()).toEqual(ids);
		for (const batch of batches) expect(batch.join(',').length + 1).toBeLessThanOrEqual(3300);
		const { queries } = setup();
		const before = fake.countOf('history');
		const rows = await queries.query(HISTORY, fake.origin, ids);
		expect(fake.countOf('history') - before).toBe(batches.length);
		expect(rows.size).toBe(500);
		const aggregates = historyAggregatesOf(rows, 2);
		// The last two points: prices 200 and 100, ten items each.
		expect(aggregates.get(`${ids[0]}|Lymhurst`)).toEqual({
			qty: 10,
			byQuality: { 1: { weighted: 3000, count: 20, mean: 150, qty: 10 } }
		});
	});

	it('a failed batch stores nothing for its ids and keeps what was cached', async () => {
		const { queries, cache } = setup();
		await queries.query(PRICES, fake.origin, ['T4_KEEP']);
		const kept = cache.entry('prices', fake.origin, 'T4_KEEP');
		fake.state.tooMany = 1;
		fake.state.retryAfter = 0;
		const failing = new MarketQueries(
			new MarketDataClient({ transport: async () => new Response('{}', { status: 500 }) }),
			cache
		);
		await expect(failing.query(PRICES, fake.origin, ['T4_KEEP', 'T4_NEW'], { maxAgeMs: 0 })).rejects.toThrow('API 500');
		expect(cache.entry('prices', fake.origin, 'T4_KEEP')).toBe(kept);
		expect(cache.entry('prices', fake.origin, 'T4_NEW')).toBeUndefined();
		// The 429 with a zero Retry-After is waited out and answered.
		const table = priceTableOf(await queries.query(PRICES, fake.origin, ['T6_RETRY']));
		expect(table.table.T6_RETRY.Lymhurst).toHaveLength(2);
		expect(fake.state.tooMany).toBe(0);
	});

	it('asks nothing when the build names no market-data host', async () => {
		const asked: string[] = [];
		const queries = new MarketQueries(
			new MarketDataClient({ transport: async (url) => (asked.push(url), new Response('[]')) }),
			new MarketCache()
		);
		await expect(queries.query(PRICES, '', ['T4_OFF'])).rejects.toThrow('Market data is off in this build');
		expect(asked).toEqual([]);
	});

	it('keeps a live quote over fetched answers for a day, and a later quote replaces it', async () => {
		let t = Date.parse('2026-12-16T12:00:00Z');
		const { queries, cache } = setup(() => t);
		queries.foldLiveQuotes(fake.origin, [
			{ key: 'k', id: 'T4_LIVE', cityId: 'lymhurst', type: 'Sell Order', quality: 1, price: 1000, at: t }
		]);
		expect(cache.entry('prices', fake.origin, 'T4_LIVE')!.at).toBe(0);
		const sellOf = (rows: PriceRow[]) => rows.find((r) => r[0] === 'Lymhurst' && r[1] === 1)!;
		t += 3600000;
		let rows = (await queries.query(PRICES, fake.origin, ['T4_LIVE'])).get('T4_LIVE')!;
		expect(sellOf(rows).slice(2, 4)).toEqual([1000, 1000]);
		expect(sellOf(rows)[8]).toBe(1);
		expect(sellOf(rows)[5]).toBeGreaterThan(0); // the fetched buy side sits beside the live sell side
		queries.foldLiveQuotes(fake.origin, [
			{ key: 'k', id: 'T4_LIVE', cityId: 'lymhurst', type: 'Sell Order', quality: 1, price: 900, at: t }
		]);
		expect(sellOf(cache.entry<PriceRow>('prices', fake.origin, 'T4_LIVE')!.rows)[2]).toBe(900);
		t += 86400000;
		rows = (await queries.query(PRICES, fake.origin, ['T4_LIVE'])).get('T4_LIVE')!;
		expect(sellOf(rows)[8]).toBe(0);
		expect(sellOf(rows)[2]).not.toBe(900);
	});
});
