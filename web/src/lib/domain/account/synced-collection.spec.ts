import { describe, expect, it, vi } from 'vitest';
import { requestPath } from '$lib/platform/net/path';
import { CloudClient, listAllPages, type Row } from './client';
import { SyncedCollection, type Endpoint } from './synced-collection.svelte';
import { readTabJson } from '$lib/platform/storage/tab-store';
import { accountSource, signedInSource, useAccountApiFake } from './use-account-api-fake';

const api = useAccountApiFake();

type Counter = { count: number };
const endpoint: Endpoint<Counter> = {
	list: (client) =>
		listAllPages((params) =>
			client.get(
				`/watch-items${params.cursor ? `?cursor=${params.cursor}` : ''}`,
				(b) => b as { items: unknown[]; next: string | null }
			)
		),
	put: (client, id, data, version) =>
		client.put(requestPath('watch-items', id), data, version, (b) => b as Row).then((a) => a.row),
	remove: (client, id, version) => client.remove(requestPath('watch-items', id), version),
	idOf: (row) => (row as { id: string }).id,
	dataOf: (row) => ({ count: (row as Counter).count })
};

async function signedIn() {
	const client = new CloudClient({
		origin: api.fake.origin,
		auth: { mode: 'bearer', token: () => 'good-token' },
		sleep: async () => {}
	});
	const source = signedInSource(client);
	const toast = vi.fn();
	const counters = new SyncedCollection(
		'counters',
		{ resource: 'counters', endpoint },
		{ client, source, toast, log: () => {} }
	);
	await counters.load();
	expect(source.mode).toBe('server');
	return { counters, source, toast };
}

describe('a synced collection against the loopback account API', () => {
	it('settles version conflicts against the server row, giving up after the third attempt', async () => {
		api.fake.state.rows.set('/watch-items/a', { version: 3, data: { count: 10 } });
		const { counters, toast } = await signedIn();
		expect(counters.get('a')).toEqual({ count: 10 });
		// Someone else wrote twice meanwhile: each conflict hands back their row and the change is made again on it.
		const conflict = (count: number, version: number) => ({
			status: 409,
			body: { error: 'version-conflict', current: { id: 'a', version, count } }
		});
		api.fake.state.script.push(conflict(11, 4));
		api.fake.state.rows.set('/watch-items/a', { version: 5, data: { count: 12 } });
		expect(await counters.write('a', (c) => ({ count: (c?.count ?? 0) + 1 }))).toMatchObject({ ok: true });
		expect(counters.rows.get('a')).toMatchObject({ data: { count: 13 }, version: 6 });
		const puts = api.fake.state.requests.filter((r) => r.method === 'PUT');
		expect(puts).toHaveLength(3);

		api.fake.state.requests.length = 0;
		api.fake.state.script.push(conflict(20, 6), conflict(21, 7), conflict(22, 8), conflict(23, 9));
		const result = await counters.write('a', (c) => ({ count: (c?.count ?? 0) + 1 }));
		expect(result.ok).toBe(false);
		expect(api.fake.state.requests.filter((r) => r.method === 'PUT')).toHaveLength(3);
		expect(toast).toHaveBeenCalledWith('conflict');
		// The change is undone onto the latest version the server gave, not onto the row it started from.
		expect(counters.rows.get('a')).toMatchObject({ data: { count: 22 }, version: 8 });
	});

	it('never shows an older counter over a newer one when answers arrive out of order', async () => {
		const { counters } = await signedIn();
		const changes = vi.fn();
		counters.onChange(changes);
		counters.hold([{ id: 'a', version: 5, count: 50 }]);
		counters.hold([{ id: 'a', version: 4, count: 40 }]);
		counters.hold([{ id: 'a', version: 5, count: 41 }]);
		expect(counters.get('a')).toEqual({ count: 50 });
		counters.hold([{ id: 'a', version: 6, count: 60 }]);
		expect(counters.get('a')).toEqual({ count: 60 });
		expect(changes).toHaveBeenCalledTimes(2);
	});

	it('keeps a change in the tab, unsaved, while the server is down', async () => {
		const { counters, source } = await signedIn();
		api.fake.state.healthy = false;
		api.fake.state.script.push({ status: 503, body: { error: 'database-unavailable' } });
		expect(await counters.write('b', () => ({ count: 1 }))).toEqual({ ok: true, error: null, unsaved: true });
		expect(source.mode).toBe('session');
		expect(counters.get('b')).toEqual({ count: 1 });
		expect(readTabJson(counters.tabKey, [])).toEqual([
			['b', { data: { count: 1 }, version: null, updatedAt: expect.any(Number) }]
		]);
	});
});

describe('a synced collection following the account', () => {
	it('shows the account rows while signed in and the tab copy after sign-out, without being asked', async () => {
		api.fake.state.rows.set('/watch-items/a', { version: 1, data: { count: 1 } });
		api.fake.state.rows.set('/watch-items/b', { version: 1, data: { count: 2 } });
		let token: string | null = 'good-token';
		const client = new CloudClient({
			origin: api.fake.origin,
			auth: { mode: 'bearer', token: () => token },
			sleep: async () => {}
		});
		const source = accountSource(client);
		const counters = new SyncedCollection(
			'counters',
			{ resource: 'counters', endpoint },
			{ client, source, log: () => {} }
		);
		await counters.load();
		const ids = () => counters.list.map((r) => r.id).sort();
		expect(ids()).toEqual(['a', 'b']);

		token = null;
		await source.refresh();
		await vi.waitFor(() => expect(ids()).toEqual([]));

		const before = api.fake.state.requests.length;
		token = 'good-token';
		await source.refresh();
		await vi.waitFor(() => expect(ids()).toEqual(['a', 'b']));
		expect(
			api.fake.state.requests.slice(before).filter((r) => r.method === 'GET' && r.path.startsWith('/watch-items'))
		).not.toHaveLength(0);
	});
});
