import { describe, expect, it, vi } from 'vitest';
import { carryOver } from './carry-over';
import { CloudClient } from './client';
import { readTabJson, tabDataKey, UNSENT_KEY, writeTabJson } from '$lib/platform/storage/tab-store';
import { useAccountApiFake } from './use-account-api-fake';

const api = useAccountApiFake();

const client = () =>
	new CloudClient({
		origin: api.fake.origin,
		auth: { mode: 'bearer', token: () => 'good-token' },
		sleep: async () => {}
	});
const entry = (data: unknown) => ({ data, version: null, updatedAt: 1 });
const puts = () => api.fake.state.requests.filter((r) => r.method === 'PUT').map((r) => r.path);

describe('carrying the tab into the account', () => {
	it('resumes after the server went away half-way, sending nothing twice and losing nothing', async () => {
		writeTabJson(tabDataKey('templates', 'templates'), [['t1', entry({ name: 'Set' })]]);
		writeTabJson(tabDataKey('characters', 'characters'), [['c1', entry({ name: 'Ada' })]]);
		writeTabJson(tabDataKey('settings', 'settings'), [['theme', entry({ value: 'dark' })]]);
		const toast = vi.fn();
		// The settings row arrives, then the server stops answering.
		api.fake.state.script.push(null, { status: 503, body: { error: 'database-unavailable' } });
		const first = carryOver(client(), { carry: true, account: 'acc-1' }, { toast });
		expect(await first).toEqual({ unreachable: true, failed: 0 });
		expect(api.fake.state.rows.has('/settings/theme')).toBe(true);
		expect(api.fake.state.rows.has('/characters/c1')).toBe(false);
		expect(readTabJson(tabDataKey('settings', 'settings'), null)).not.toBeNull();

		api.fake.state.requests.length = 0;
		expect(await carryOver(client(), { carry: true, account: 'acc-1' }, { toast })).toEqual({
			unreachable: false,
			failed: 0
		});
		expect(puts()).toEqual(['/settings/theme', '/characters/c1', '/templates/t1']);
		expect(api.fake.state.rows.get('/settings/theme')!.version).toBe(1);
		expect([...api.fake.state.rows.keys()].sort()).toEqual(['/characters/c1', '/settings/theme', '/templates/t1']);
		expect(api.storage.map.size).toBe(0);
		expect(toast).not.toHaveBeenCalled();
	});

	it('carries the progress counters of a launched craft after the launch, set to their values', async () => {
		writeTabJson(tabDataKey('launched-crafts', 'launched-crafts'), [
			['l1', entry({ characterId: 'c1', rows: [], finishedAt: null })]
		]);
		writeTabJson(tabDataKey('launched-crafts', 'launched-craft-counters'), {
			l1: { made: { 'SWORD|T4|E0': 2 }, have: { T4_BAR: 5 } }
		});
		expect(await carryOver(client(), { carry: true, account: 'acc-1' }, { toast: () => {} })).toEqual({
			unreachable: false,
			failed: 0
		});
		expect(puts()).toEqual(['/launched-crafts/l1', '/launched-crafts/l1/counters']);
		const sent = api.fake.state.requests.find((r) => r.path === '/launched-crafts/l1/counters');
		expect(sent?.body).toEqual({ counters: { 'made/SWORD|T4|E0': { set: 2 }, 'have/T4_BAR': { set: 5 } } });
		expect(readTabJson(tabDataKey('launched-crafts', 'launched-craft-counters'), null)).toBeNull();
	});

	it('stores a saved set under a new id when the account holds other data at its id', async () => {
		api.fake.state.rows.set('/templates/t1', { version: 4, data: { name: 'Other' } });
		writeTabJson(tabDataKey('templates', 'templates'), [['t1', entry({ name: 'Mine' })]]);
		await carryOver(client(), { carry: true, account: 'acc-1' }, { toast: () => {} });
		const stored = [...api.fake.state.rows].filter(([path]) => path.startsWith('/templates/'));
		expect(stored.map(([, row]) => row.data)).toEqual([{ name: 'Other' }, { name: 'Mine' }]);
		expect(stored[1][0]).toMatch(/^\/templates\/template_[0-9a-z]+_[0-9a-z]{5}$/);
	});

	it('keeps units that failed for now as unsent, drops refused ones, and tells each once', async () => {
		writeTabJson(tabDataKey('watch-items', 'watch-items'), [
			['w1', entry({ item: 'a' })],
			['w2', entry({ item: 'b' })]
		]);
		api.fake.state.script.push(
			{ status: 404, body: { error: 'not-found' } },
			{ status: 400, body: { error: 'bad-request' } }
		);
		const toast = vi.fn();
		expect(await carryOver(client(), { carry: true, account: 'acc-1' }, { toast, log: () => {} })).toEqual({
			unreachable: false,
			failed: 2
		});
		expect(readTabJson(UNSENT_KEY, [])).toEqual([
			{ resource: 'watch-items', id: 'w1', data: { item: 'a' }, told: true }
		]);
		expect(toast.mock.calls).toEqual([[{ key: 'unsent', count: 1 }], [{ key: 'refused', count: 1 }]]);
		expect(readTabJson(tabDataKey('watch-items', 'watch-items'), null)).toBeNull();

		// The next adoption sends the unsent unit without telling the user again.
		toast.mockClear();
		expect(await carryOver(client(), { carry: false, account: 'acc-1' }, { toast })).toEqual({
			unreachable: false,
			failed: 0
		});
		expect(api.fake.state.rows.has('/watch-items/w1')).toBe(true);
		expect(readTabJson(UNSENT_KEY, null)).toBeNull();
		expect(toast).not.toHaveBeenCalled();
	});
});
