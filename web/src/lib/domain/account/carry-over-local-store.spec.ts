import { describe, expect, it } from 'vitest';
import { fakeLocalStore } from '$lib/platform/bridge/testing/fake-local-store';
import { LocalStore, routedStorage } from '$lib/platform/storage/local-store';
import { carryOver } from './carry-over';
import { CloudClient } from './client';
import { memoryStorage } from '$lib/platform/storage/memory-storage';
import { tabDataKey, UNSENT_KEY, useTabStorage } from '$lib/platform/storage/tab-store';
import { useAccountApiFake } from './use-account-api-fake';

const api = useAccountApiFake();

const client = () =>
	new CloudClient({
		origin: api.fake.origin,
		auth: { mode: 'bearer', token: () => 'good-token' },
		sleep: async () => {}
	});
const entry = (data: unknown) => JSON.stringify(data);

describe('signing in from the desktop program', () => {
	it('carries what an earlier run kept in the local store into the account, then leaves only the device values', async () => {
		// What the program kept from an earlier run, before anybody signed in.
		const store = fakeLocalStore();
		const kept = store.fake.localStore;
		kept.setItem(
			tabDataKey('settings', 'settings'),
			entry([['active-character', { data: { value: 'c1' }, version: null, updatedAt: 5 }]])
		);
		kept.setItem(
			tabDataKey('watch-items', 'watch-items'),
			entry([['T4_BAG', { data: { baseId: 'T4_BAG', tier: 4, enchant: 0, addedAt: 7 }, version: null, updatedAt: 7 }]])
		);
		kept.setItem(
			tabDataKey('flip-lots', 'flip-lots'),
			entry([['lot1', { data: { item: 'T5_CAPE', boughtAt: 9 }, version: null, updatedAt: 9 }]])
		);
		kept.setItem(UNSENT_KEY, entry([{ resource: 'price-alerts', id: 'a1', data: { kind: 'below', percent: 10 } }]));
		kept.setItem('tq-manager:recipes', entry({ recipes: [{ id: 'r1' }] }));
		const local = new LocalStore(store.invoke);
		await local.hydrate();
		useTabStorage(() => routedStorage(local, () => memoryStorage()));

		const toasts: unknown[] = [];
		expect(await carryOver(client(), { carry: true, account: 'acc-1' }, { toast: (t) => void toasts.push(t) })).toEqual(
			{ unreachable: false, failed: 0 }
		);
		expect([...api.fake.state.rows.keys()].sort()).toEqual([
			'/flips/lots/lot1',
			'/price-alerts/a1',
			'/settings/active-character',
			'/watch-items/T4_BAG'
		]);
		expect(api.fake.state.rows.get('/watch-items/T4_BAG')!.data).toEqual({
			baseId: 'T4_BAG',
			tier: 4,
			enchant: 0,
			addedAt: 7
		});
		expect(toasts).toEqual([]);

		// Carried means gone from the device's copy, in the database too; the planner's list is the device's own.
		await local.flush();
		const left: string[] = [];
		for (let i = 0; i < kept.length; i++) left.push(kept.key(i)!);
		expect(left).toEqual(['tq-manager:recipes']);
	});

	it('keeps the local copy when the server goes away during the carry, to carry it at the next sign-in', async () => {
		const store = fakeLocalStore();
		store.fake.localStore.setItem(
			tabDataKey('templates', 'templates'),
			entry([['t1', { data: { name: 'Set' }, version: null, updatedAt: 1 }]])
		);
		const local = new LocalStore(store.invoke);
		await local.hydrate();
		useTabStorage(() => routedStorage(local, () => memoryStorage()));
		api.fake.state.script.push({ status: 503, body: { error: 'database-unavailable' } });
		expect(await carryOver(client(), { carry: true, account: 'acc-1' }, { toast: () => {} })).toEqual({
			unreachable: true,
			failed: 0
		});
		await local.flush();
		expect(store.stored(tabDataKey('templates', 'templates'))).not.toBeNull();
	});
});
