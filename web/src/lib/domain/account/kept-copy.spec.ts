import { describe, expect, it, vi } from 'vitest';
import { CloudClient } from './client';
import { DataSource } from './data-source.svelte';
import { resourceEndpoint } from './resource-collection';
import { createSettingsCollection, settingOf } from './settings.svelte';
import { SyncedCollection } from './synced-collection.svelte';
import { tabSide } from './tab-side';
import { keptCopy, readTabJson, tabOwner, UNSENT_KEY } from '$lib/platform/storage/tab-store';
import { useAccountApiFake } from './use-account-api-fake';

const api = useAccountApiFake();

type Watch = { name: string };
const readWatch = (row: unknown): Watch | null => {
	const name = (row as { name?: unknown } | null)?.name;
	return typeof name === 'string' ? { name } : null;
};

const TOKENS: Record<string, string> = { 'acc-1': 'good-token', 'acc-2': 'token-b' };

/**
 * The desktop program's page over the fake: who is signed in follows `signedIn`, and signing out leaves the
 * device its copy. A new page over the same storage is a restart.
 */
function desktopPage(signedIn: { account: string | null }) {
	const client = new CloudClient({
		origin: api.fake.origin,
		auth: { mode: 'bearer', token: () => (signedIn.account ? TOKENS[signedIn.account] : null) },
		sleep: async () => {},
		hooks: { accountId: () => source.account }
	});
	const source: DataSource = new DataSource({
		health: () => client.health(),
		session: () => client.session(),
		tab: tabSide(
			client,
			() => {},
			() => true
		),
		device: { get: () => null, set: () => {}, remove: () => {} },
		setTimer: () => 0,
		clearTimer: () => {},
		log: () => {}
	});
	const deps = { client, source, toast: vi.fn(), log: () => {} };
	const items = new SyncedCollection<Watch>(
		'watch-items',
		{ resource: 'watch-items', endpoint: resourceEndpoint({ path: ['watch-items'], read: readWatch }) },
		deps
	);
	const alerts = new SyncedCollection<Watch>(
		'price-alerts',
		{ resource: 'price-alerts', endpoint: resourceEndpoint({ path: ['price-alerts'], read: readWatch }) },
		deps
	);
	const settings = createSettingsCollection(deps);
	const premium = settingOf(settings, 'premium', { fallback: false });
	/** Signs in or out and waits for the rows to come from where they now live. */
	const turn = async (account: string | null) => {
		signedIn.account = account;
		await source.refresh();
		await Promise.all([items.reload(), alerts.reload(), settings.reload()]);
		expect(source.mode).toBe(account ? 'server' : 'session');
	};
	const start = async () => {
		await Promise.all([items.load(), alerts.load(), settings.load()]);
	};
	return { source, items, alerts, premium, turn, start };
}

/** The desktop page signed in as the first account over these server rows, then signed out: its copy kept. */
async function signedOutOf(rows: Record<string, { version: number; data: unknown }>) {
	for (const [path, row] of Object.entries(rows)) api.fake.state.rows.set(path, row);
	const who = { account: 'acc-1' as string | null };
	const page = desktopPage(who);
	await page.start();
	await page.turn(null);
	return { who, page };
}

const names = (items: SyncedCollection<Watch>) => items.list.map((row) => row.data.name).sort();
/** The writes sent with an account's token since the given request. */
const writesOf = (account: string, from: number) =>
	api.fake.state.requests
		.slice(from)
		.filter((r) => r.method !== 'GET' && r.headers.authorization === `Bearer ${TOKENS[account]}`)
		.map((r) => `${r.method} ${r.path} ${r.headers['if-match'] ?? r.headers['if-none-match'] ?? ''}`.trim());

describe('signing out of the desktop program', () => {
	it('keeps the account rows on the device; signing in again carries only what changed on the device', async () => {
		api.fake.state.rows.set('/watch-items/w1', { version: 3, data: { name: 'w1' } });
		api.fake.state.rows.set('/watch-items/w2', { version: 1, data: { name: 'w2' } });
		api.fake.state.rows.set('/settings/premium', { version: 1, data: { value: true } });
		const who = { account: 'acc-1' as string | null };
		const page = desktopPage(who);
		await page.start();
		expect(page.source.mode).toBe('server');
		expect(names(page.items)).toEqual(['w1', 'w2']);

		await page.turn(null);
		expect(names(page.items)).toEqual(['w1', 'w2']);
		expect(page.premium.value).toBe(true);
		expect(keptCopy()?.account).toBe('acc-1');
		expect(tabOwner()).toBeNull();

		// A restart while signed out still shows them; changes made now are the device's.
		const again = desktopPage(who);
		await again.start();
		expect(names(again.items)).toEqual(['w1', 'w2']);
		expect(again.premium.value).toBe(true);
		await again.items.put('w1', { name: 'w1 renamed' });
		await again.items.put('w9', { name: 'w9' });

		const before = api.fake.state.requests.length;
		await again.turn('acc-1');
		// Its own row goes as a change on the version it was read at; the new row as a creation; nothing else.
		expect(writesOf('acc-1', before).sort()).toEqual(['PUT /watch-items/w1 "3"', 'PUT /watch-items/w9 *']);
		expect(names(again.items)).toEqual(['w1 renamed', 'w2', 'w9']);
		expect(keptCopy()).toBeNull();
		expect(tabOwner()).toBe('acc-1');

		// Out and in again with no change made meanwhile: nothing is sent at all.
		await again.turn(null);
		const quiet = api.fake.state.requests.length;
		await again.turn('acc-1');
		expect(writesOf('acc-1', quiet)).toEqual([]);
		expect([...api.fake.state.rows.keys()].filter((k) => k.startsWith('/watch-items/')).sort()).toEqual([
			'/watch-items/w1',
			'/watch-items/w2',
			'/watch-items/w9'
		]);
	});

	it('never carries one account kept rows into another account, only the rows the device made', async () => {
		api.fake.state.tokens.set('token-b', 'acc-2');
		api.fake.state.rows.set('/watch-items/w1', { version: 1, data: { name: 'w1' } });
		api.fake.state.rows.set('/settings/premium', { version: 1, data: { value: true } });
		const who = { account: 'acc-1' as string | null };
		const page = desktopPage(who);
		await page.start();
		await page.turn(null);
		await page.items.put('w1', { name: 'w1 changed while signed out' });
		await page.items.put('mine', { name: 'made on the device' });

		let from = api.fake.state.requests.length;
		await page.turn('acc-2');
		expect(writesOf('acc-2', from)).toEqual(['PUT /watch-items/mine *']);
		expect(api.fake.state.rows.get('/watch-items/w1')!.data).toEqual({ name: 'w1' });
		expect(keptCopy()).toBeNull();

		// The second account's copy is kept in turn; the first account signing in again gets none of it.
		await page.turn(null);
		expect(keptCopy()?.account).toBe('acc-2');
		from = api.fake.state.requests.length;
		await page.turn('acc-1');
		expect(writesOf('acc-1', from)).toEqual([]);
	});

	it('removes on the server, once and in order, the account rows removed while signed out', async () => {
		const { who, page } = await signedOutOf({
			'/watch-items/w1': { version: 3, data: { name: 'w1' } },
			'/watch-items/w2': { version: 1, data: { name: 'w2' } },
			'/price-alerts/a1': { version: 2, data: { name: 'a1' } }
		});
		await page.items.remove('w1');
		await page.alerts.remove('a1');
		// Removed and made again while signed out: the row's latest data goes, on the version it was read at.
		await page.items.remove('w2');
		await page.items.put('w2', { name: 'w2 again' });
		await page.items.put('new', { name: 'new' });
		await page.items.remove('new');

		const again = desktopPage(who);
		await again.start();
		expect(names(again.items)).toEqual(['w2 again']);
		const from = api.fake.state.requests.length;
		await again.turn('acc-1');
		expect(writesOf('acc-1', from)).toEqual([
			'DELETE /watch-items/w1 "3"',
			'PUT /watch-items/w2 "1"',
			'DELETE /price-alerts/a1 "2"'
		]);
		expect([...api.fake.state.rows.keys()].sort()).toEqual(['/watch-items/w2']);
		expect(names(again.items)).toEqual(['w2 again']);
		expect(again.alerts.list).toEqual([]);

		await again.turn(null);
		const quiet = api.fake.state.requests.length;
		await again.turn('acc-1');
		expect(writesOf('acc-1', quiet)).toEqual([]);
		expect(names(again.items)).toEqual(['w2 again']);
	});

	it.each([
		{ meanwhile: 'removed', server: null, writes: ['DELETE /price-alerts/a1 "2"'] },
		{
			meanwhile: 'changed',
			server: { version: 5, data: { name: 'a1 elsewhere' } },
			writes: ['DELETE /price-alerts/a1 "2"', 'DELETE /price-alerts/a1 "5"']
		}
	])(
		'a removal made while signed out still counts when the server row was $meanwhile meanwhile',
		async ({ server, writes }) => {
			const { page } = await signedOutOf({ '/price-alerts/a1': { version: 2, data: { name: 'a1' } } });
			await page.alerts.remove('a1');
			if (server) api.fake.state.rows.set('/price-alerts/a1', server);
			else api.fake.state.rows.delete('/price-alerts/a1');

			const from = api.fake.state.requests.length;
			await page.turn('acc-1');
			expect(writesOf('acc-1', from)).toEqual(writes);
			expect(api.fake.state.rows.has('/price-alerts/a1')).toBe(false);
			expect(page.alerts.list).toEqual([]);
			expect(readTabJson(UNSENT_KEY, null)).toBeNull();
		}
	);

	it('never sends one account removals to another account', async () => {
		api.fake.state.tokens.set('token-b', 'acc-2');
		const { page } = await signedOutOf({
			'/watch-items/w1': { version: 1, data: { name: 'w1' } },
			'/price-alerts/a1': { version: 1, data: { name: 'a1' } }
		});
		await page.items.remove('w1');
		await page.alerts.remove('a1');

		const from = api.fake.state.requests.length;
		await page.turn('acc-2');
		expect(api.fake.state.requests.slice(from).filter((r) => r.method !== 'GET')).toEqual([]);
		expect([...api.fake.state.rows.keys()].sort()).toEqual(['/price-alerts/a1', '/watch-items/w1']);
		expect(readTabJson(UNSENT_KEY, null)).toBeNull();
	});
});
