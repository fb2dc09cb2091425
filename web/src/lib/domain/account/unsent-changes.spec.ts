import { describe, expect, it, vi } from 'vitest';
import { CloudClient } from './client';
import type { DataSource } from './data-source.svelte';
import { LaunchedCrafts } from './launched-crafts.svelte';
import { resourceEndpoint } from './resource-collection';
import { createSettingsCollection, settingOf } from './settings.svelte';
import { SyncedCollection } from './synced-collection.svelte';
import { readTabJson, UNSENT_KEY } from '$lib/platform/storage/tab-store';
import { accountSource, useAccountApiFake } from './use-account-api-fake';

const api = useAccountApiFake();

type Watch = { name: string };
const readWatch = (row: unknown): Watch | null => {
	const name = (row as { name?: unknown } | null)?.name;
	return typeof name === 'string' ? { name } : null;
};

/** A signed-in page as the app wires it: the client tells the data source of a server that went away. */
async function signedInPage(serverUp = true) {
	const timers: (() => void)[] = [];
	let source: DataSource | null = null;
	const client = new CloudClient({
		origin: api.fake.origin,
		auth: { mode: 'bearer', token: () => 'good-token' },
		sleep: async () => {},
		hooks: { onUnreachable: () => void source?.reportFailure(), accountId: () => source?.account ?? null }
	});
	source = accountSource(client, timers);
	const deps = { client, source, toast: vi.fn(), log: () => {} };
	const items = new SyncedCollection<Watch>(
		'watch-items',
		{ resource: 'watch-items', endpoint: resourceEndpoint({ path: ['watch-items'], read: readWatch }) },
		deps
	);
	const settings = createSettingsCollection(deps);
	const launches = new LaunchedCrafts(deps, () => 'main');
	await Promise.all([items.load(), settings.load(), launches.load()]);
	expect(source.mode).toBe(serverUp ? 'server' : 'session');
	/** The server is back and the retry timer fires: the account is adopted again. */
	const serverBack = async () => {
		api.fake.state.down = false;
		timers.shift()!();
		await vi.waitFor(() => expect(source!.mode).toBe('server'));
		await Promise.all([items.reload(), settings.reload(), launches.active.reload()]);
	};
	return { source, items, settings, launches, serverBack, timers };
}

const writes = (from = 0) =>
	api.fake.state.requests
		.slice(from)
		.filter((r) => r.method !== 'GET')
		.map((r) => `${r.method} ${r.path}`);
const serverRow = (path: string) => api.fake.state.rows.get(path);

describe('changes made while the server is away', () => {
	it('reach the server once it is back, each row once, in the order made', async () => {
		for (const id of ['w1', 'w2', 'w3'])
			api.fake.state.rows.set(`/watch-items/${id}`, { version: 1, data: { name: id } });
		api.fake.state.rows.set('/settings/premium', { version: 2, data: { value: true } });
		const { source, items, settings, serverBack } = await signedInPage();
		const premium = settingOf(settings, 'premium', { fallback: false });
		const autoCreate = settingOf(settings, 'market.auto-create-flips', { fallback: true });
		expect(premium.value).toBe(true);

		api.fake.state.down = true;
		// The first change meets the server away; the later ones are made while the page knows it is.
		expect(await items.write('w1', () => null)).toEqual({ ok: true, error: null, unsaved: true });
		expect(source.degraded).toBe(true);
		expect(await items.put('w2', { name: 'renamed' })).toBe(true);
		expect(await items.put('w4', { name: 'new' })).toBe(true);
		expect(await items.put('w3', { name: 'mine' })).toBe(true);
		expect(await items.put('w2', { name: 'renamed again' })).toBe(true);
		expect(await premium.set(false)).toBe(true);
		expect(await autoCreate.set(false)).toBe(true);
		expect(items.list.map((r) => `${r.id}:${r.data.name}`).sort()).toEqual(['w2:renamed again', 'w3:mine', 'w4:new']);
		expect([premium.value, autoCreate.value]).toEqual([false, false]);
		// Another device changed w3 meanwhile: the later change, ours, wins.
		api.fake.state.rows.set('/watch-items/w3', { version: 2, data: { name: 'theirs' } });

		const sent = api.fake.state.requests.length;
		await serverBack();
		expect(writes(sent)).toEqual([
			'DELETE /settings/premium',
			'PUT /settings/market.auto-create-flips',
			'DELETE /watch-items/w1',
			'PUT /watch-items/w4',
			'PUT /watch-items/w3',
			'PUT /watch-items/w3',
			'PUT /watch-items/w2'
		]);
		expect(serverRow('/watch-items/w1')).toBeUndefined();
		expect(serverRow('/watch-items/w2')).toEqual({ version: 2, data: { name: 'renamed again' } });
		expect(serverRow('/watch-items/w3')).toEqual({ version: 3, data: { name: 'mine' } });
		expect(serverRow('/watch-items/w4')).toEqual({ version: 1, data: { name: 'new' } });
		expect(serverRow('/settings/premium')).toBeUndefined();
		expect(serverRow('/settings/market.auto-create-flips')).toEqual({ version: 1, data: { value: false } });
		expect(readTabJson(UNSENT_KEY, null)).toBeNull();
		expect(items.list.map((r) => `${r.id}:${r.data.name}`).sort()).toEqual(['w2:renamed again', 'w3:mine', 'w4:new']);
		expect([premium.value, autoCreate.value]).toEqual([false, false]);

		// Nothing is sent a second time at the next look.
		const after = api.fake.state.requests.length;
		await source.refresh();
		expect(writes(after)).toEqual([]);
	});

	it('are kept across a reload of the page while the server is still away', async () => {
		for (const id of ['w1', 'w2']) api.fake.state.rows.set(`/watch-items/${id}`, { version: 1, data: { name: id } });
		api.fake.state.rows.set('/launched-crafts/L1', {
			version: 1,
			data: { characterId: 'main', rows: [], finishedAt: null }
		});
		api.fake.state.counters.set('L1', { 'made/r1': 2 });
		const first = await signedInPage();
		api.fake.state.down = true;
		await first.items.remove('w1');
		first.source.stop();

		const again = await signedInPage(false);
		expect(again.items.list.map((r) => r.id)).toEqual(['w2']);
		// The tab kept the counters the server gave as well.
		expect(again.launches.running.map((l) => [l.id, l.progress.made])).toEqual([['L1', { r1: 2 }]]);
		const sent = api.fake.state.requests.length;
		await again.serverBack();
		expect(writes(sent)).toEqual(['DELETE /watch-items/w1']);
		expect(again.items.list.map((r) => r.id)).toEqual(['w2']);
	});

	it('survive the server going away again half-way, without sending anything twice', async () => {
		for (const id of ['w1', 'w2']) api.fake.state.rows.set(`/watch-items/${id}`, { version: 1, data: { name: id } });
		const { items, serverBack, timers } = await signedInPage();
		api.fake.state.down = true;
		await items.remove('w1');
		await items.put('w2', { name: 'renamed' });
		await items.put('w3', { name: 'new' });
		const sent = api.fake.state.requests.length;
		// Back for the health check and the first change, away again for the second.
		api.fake.state.script.push(null, null, { status: 503, body: { error: 'internal' } });
		api.fake.state.down = false;
		timers.shift()!();
		await vi.waitFor(() => expect(timers).toHaveLength(1));
		expect(writes(sent)).toEqual(['DELETE /watch-items/w1', 'PUT /watch-items/w2']);
		expect(readTabJson<{ id: string }[]>(UNSENT_KEY, []).map((u) => u.id)).toEqual(['w2', 'w3']);

		await serverBack();
		expect(writes(sent)).toEqual([
			'DELETE /watch-items/w1',
			'PUT /watch-items/w2',
			'PUT /watch-items/w2',
			'PUT /watch-items/w3'
		]);
		expect(serverRow('/watch-items/w2')).toEqual({ version: 2, data: { name: 'renamed' } });
		expect(items.list.map((r) => r.id).sort()).toEqual(['w2', 'w3']);
	});

	it('include the progress counters of launched crafts, set to their values after the launch', async () => {
		const batch = {
			characterId: 'main',
			kind: 'crafting',
			name: 'Swords',
			createdAt: 1,
			rows: [],
			prices: {},
			settings: {},
			summary: {},
			finishedAt: null
		};
		api.fake.state.rows.set('/launched-crafts/L1', { version: 1, data: batch });
		api.fake.state.counters.set('L1', { 'made/r1': 2 });
		const { launches, serverBack } = await signedInPage();
		const progress = () => launches.running.map((l) => [l.id, l.progress.made]);
		expect(progress()).toEqual([['L1', { r1: 2 }]]);

		api.fake.state.down = true;
		// The first change meets the server away and stays; the next ones are made while the page knows it.
		expect(await launches.setProgress('L1', 'made', 'r1', 3)).toBe(true);
		await launches.add({ ...batch, name: 'Bows', progress: { made: {}, have: {} } } as never, 'L2');
		expect(await launches.setProgress('L2', 'have', 'T4_PLANKS', 6)).toBe(true);
		expect(await launches.setProgress('L1', 'made', 'r1', 5)).toBe(true);
		await launches.update('L1', { name: 'Long swords' });
		expect(progress()).toEqual([
			['L1', { r1: 5 }],
			['L2', {}]
		]);
		expect(launches.running[1].progress.have).toEqual({ T4_PLANKS: 6 });

		const sent = api.fake.state.requests.length;
		await serverBack();
		expect(writes(sent)).toEqual([
			'PUT /launched-crafts/L2',
			'PUT /launched-crafts/L2/counters',
			'PUT /launched-crafts/L1',
			'PUT /launched-crafts/L1/counters'
		]);
		expect(Object.fromEntries(api.fake.state.counters)).toEqual({ L1: { 'made/r1': 5 }, L2: { 'have/T4_PLANKS': 6 } });
		await launches.loadCounters();
		expect(progress()).toEqual([
			['L1', { r1: 5 }],
			['L2', {}]
		]);
		expect(readTabJson(UNSENT_KEY, null)).toBeNull();
	});
});
