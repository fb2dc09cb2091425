import { describe, expect, it } from 'vitest';
import type { FinishedLaunch } from '$lib/domain/production';
import { readProductionSummary } from './server-summary';
import { ProductionHistoryStore, type ProductionServer } from './store.svelte';

const launch = (id: string, kind: FinishedLaunch['kind'] = 'crafting'): FinishedLaunch => ({
	id,
	characterId: 'c1',
	kind,
	name: id,
	createdAt: 0,
	finishedAt: 1000,
	items: [],
	profit: 1,
	cost: 1,
	focus: 0
});

/** A server whose history is the given pages, each page's `next` the index of the following one. */
function pagedServer(pages: FinishedLaunch[][]): ProductionServer & { asked: string[] } {
	const asked: string[] = [];
	return {
		asked,
		held: () => true,
		summary: () => Promise.reject(new Error('not asked here')),
		page: async (path) => {
			asked.push(path);
			const at = Number(new URL(path, 'http://x').searchParams.get('cursor') ?? 0);
			return { items: pages[at] ?? [], next: at + 1 < pages.length ? String(at + 1) : null };
		}
	};
}

const QUERY = { from: 0, to: 5000, tz: 'UTC', characterId: 'c1', kind: null };

describe('the production history read from the server', () => {
	it('asks pages of 50 with the cursor until 50 rows are there, at most ten requests a fill', async () => {
		const pages = Array.from({ length: 30 }, (_, i) => [launch(`l${i}`)]);
		const server = pagedServer(pages);
		const history = new ProductionHistoryStore(server);
		await history.follow(QUERY);
		expect(server.asked).toHaveLength(10);
		expect(server.asked[0]).toBe(
			'/launched-crafts?characterId=c1&state=finished&finishedFrom=0&finishedTo=5000&limit=50'
		);
		expect(server.asked[1]).toContain('&cursor=1');
		expect(history.rows.map((r) => r.id)).toEqual(pages.slice(0, 10).map((p) => p[0].id));
		expect(history.hasMore).toBe(true);
		await history.showMore();
		expect(server.asked).toHaveLength(20);
		expect(history.shown).toHaveLength(20);
	});

	it('drops launches already listed and those of another kind', async () => {
		const server = pagedServer([
			[launch('a'), launch('b', 'refining')],
			[launch('a'), launch('c')]
		]);
		const history = new ProductionHistoryStore(server);
		await history.follow({ ...QUERY, kind: 'crafting' });
		expect(history.rows.map((r) => r.id)).toEqual(['a', 'c']);
		expect(history.hasMore).toBe(false);
		expect(history.status).toBe('ready');
	});

	it('shows the failed state when a page cannot be read', async () => {
		const history = new ProductionHistoryStore({
			held: () => true,
			summary: () => Promise.reject(new Error('x')),
			page: () => Promise.reject(new Error('The server is away'))
		});
		const errors: unknown[] = [];
		const original = console.error;
		console.error = (...args: unknown[]) => void errors.push(args);
		try {
			await history.follow(QUERY);
		} finally {
			console.error = original;
		}
		expect(history.status).toBe('failed');
		expect(errors).toHaveLength(1);
	});
});

describe("the server's production summary", () => {
	const answer = {
		from: 0,
		to: 86_400_000,
		bucket: 'day',
		totals: { launches: 1, profit: 500, cost: 100, focus: 0, crafts: 10, units: 10, profitPerFocus: null },
		series: [
			{
				bucket: { start: 0, date: '1970-01-01' },
				launches: 1,
				profit: 500,
				focus: 0,
				byKind: { crafting: 700, refining: -200 }
			}
		],
		bestItems: [{ kind: 'crafting', id: 'MAIN_SWORD|T4|E0', crafts: 10, units: 10, profit: 700, profitPerCraft: 70 }],
		recent: [],
		pending: { expectedProfit: 0, committedSpend: 0, open: 0 }
	};

	it('reads an answer of the right form, its bars split into the kinds that gained and lost', () => {
		const read = readProductionSummary(answer)!;
		expect(read.totals.profit).toBe(500);
		expect(read.series.bars[0]).toMatchObject({ gain: 700, loss: -200, byKind: { farming: 0 } });
		expect(read.bestItems[0].id).toBe('MAIN_SWORD|T4|E0');
	});

	it.each([
		['an unknown bucket', { bucket: 'year' }],
		['totals without a number', { totals: { ...answer.totals, profit: '500' } }],
		['a best item of no known kind', { bestItems: [{ ...answer.bestItems[0], kind: 'mining' }] }],
		['no pending figures', { pending: null }]
	])('refuses %s', (_, change) => expect(readProductionSummary({ ...answer, ...change })).toBeNull());
});
