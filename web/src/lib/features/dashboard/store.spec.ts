import { beforeEach, describe, expect, it, vi } from 'vitest';
import { CloudError } from '$lib/domain/account/client';
import { memoryStorage } from '$lib/platform/storage/memory-storage';
import { useTabStorage } from '$lib/platform/storage/tab-store';
import { DashboardStore, dashboardSources, type SummaryServer } from './store.svelte';
import type { DashboardSummary } from './summary';

const DAY = 86_400_000;

/** A server whose answers the test hands out one by one. */
function scriptedServer(held: boolean) {
	const pending: { path: string; resolve: (s: DashboardSummary) => void; reject: (e: unknown) => void }[] = [];
	const server: SummaryServer = {
		held: () => held,
		fetch: (path) => new Promise((resolve, reject) => pending.push({ path, resolve, reject }))
	};
	return { server, pending };
}

beforeEach(() => {
	const storage = memoryStorage();
	useTabStorage(() => storage);
	const now = Date.now();
	dashboardSources.liveHistory = {
		load: async () => {},
		list: [
			{ id: 's', startedAt: now - DAY, endedAt: now - DAY + 3_600_000, segments: [{ durationS: 3600, silver: 2500 }] }
		]
	};
	dashboardSources.launches = { load: async () => {}, list: [] };
	dashboardSources.characterId = () => 'main';
});

describe('the dashboard store', () => {
	it('sums the page’s own records when the server does not hold them all', async () => {
		const store = new DashboardStore(scriptedServer(false).server);
		expect([store.status, store.summary]).toEqual(['loading', null]);
		await store.revalidate();
		expect(store.status).toBe('ready');
		expect(store.summary?.totals.live).toBe(2500);
	});

	it('shows the server’s answer for the shown period, and the own sum with the reason when the server fails', async () => {
		const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
		const { server, pending } = scriptedServer(true);
		const store = new DashboardStore(server);
		await store.revalidate();
		// Held by the server but not answered yet: nothing is shown.
		expect([store.status, store.summary]).toEqual(['loading', null]);
		const answered = store.ask(store.path);
		const fromServer = { ...store.localSummary(), totals: { production: 1, live: 2, flips: 3, total: 6 } };
		pending[0].resolve(fromServer);
		await answered;
		expect([store.status, store.summary?.totals.total]).toEqual(['ready', 6]);

		// Another period has no answer yet; the first answer is not shown for it.
		store.follow('7d', Date.now());
		expect(store.status).toBe('loading');

		for (const [error, status] of [
			[new CloudError(0, 'timeout', 'No answer after 20000 ms'), 'timeout'],
			[new CloudError(504, 'query-timeout', 'Too long'), 'timeout'],
			[new CloudError(200, 'bad-answer', 'Unexpected answer to GET /dashboard/summary'), 'failed']
		] as const) {
			const asked = store.ask(store.path);
			pending.at(-1)!.reject(error);
			await asked;
			expect([store.status, store.summary?.totals.live]).toEqual([status, 2500]);
		}
		expect(logged).toHaveBeenCalledTimes(3);
		logged.mockRestore();
	});

	it('keeps only the latest request’s outcome when answers arrive out of order', async () => {
		const { server, pending } = scriptedServer(true);
		const store = new DashboardStore(server);
		await store.revalidate();
		const first = store.ask(store.path);
		const second = store.ask(store.path);
		const answer = (total: number) => ({
			...store.localSummary(),
			totals: { production: 0, live: 0, flips: 0, total }
		});
		pending[1].resolve(answer(20));
		await second;
		pending[0].resolve(answer(10));
		await first;
		expect(store.summary?.totals.total).toBe(20);
	});
});
