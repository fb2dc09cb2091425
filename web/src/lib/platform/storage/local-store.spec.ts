import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { failWith } from '$lib/platform/bridge/testing/fake-shell';
import { fakeLocalStore } from '$lib/platform/bridge/testing/fake-local-store';
import { memoryStorage } from '$lib/platform/storage/memory-storage';
import {
	clearTabData,
	readTabJson,
	tabDataKey,
	UNSENT_KEY,
	useTabStorage,
	writeTabJson
} from '$lib/platform/storage/tab-store';
import { flushPendingSaves } from './flush';
import { LocalStore, RETRY_MS, routedStorage, routeOf, WRITE_BEHIND_MS, MAX_VALUE_BYTES } from './local-store';
import { onUnreadable, resetWarnings } from './warnings';

beforeEach(() => {
	vi.useFakeTimers();
	resetWarnings();
});
afterEach(() => vi.useRealTimers());

describe('where a tab key lives in the desktop program', () => {
	it.each([
		// what the user keeps: account resources' copies, the unsent list, the planners' lists, finished runs
		['tq-manager/data/settings/settings', 'local'],
		['tq-manager/data/watch-items/watch-items', 'local'],
		['tq-manager/data/price-alerts/price-alerts', 'local'],
		['tq-manager/data/flip-lots/flip-lots', 'local'],
		['tq-manager/data/launched-crafts/launched-craft-counters', 'local'],
		['tq-manager/data/live-sessions/live-sessions', 'local'],
		['tq-manager/data/live-sessions/dungeon-runs', 'local'],
		['tq-manager/unsent-data', 'local'],
		['tq-manager/tab-account', 'local'],
		['tq-manager/aside/tq-manager/data/flip-lots/flip-lots', 'local'],
		['tq-manager:recipes', 'local'],
		['tq-manager:refining', 'local'],
		['tq-manager:labor', 'local'],
		['tq-manager:farming', 'local'],
		['tq-manager:planner-tracking', 'local'],
		// a backup of an unreadable value goes with its key
		['tq-manager:recipes:corrupt-1700000000000', 'local'],
		['tq-manager/live-tab:corrupt-1700000000000', 'tab'],
		// what belongs to one run of the page
		['tq-manager:tool-reload', 'tab'],
		['tq-manager/signing-in', 'tab'],
		['tq-manager/live-tab', 'tab'],
		['tq-manager/header-live-open', 'tab'],
		['tq-manager/prices-tab', 'tab'],
		['tq-manager/flips-history-period', 'tab'],
		['tq-manager/world-layers', 'tab'],
		['tq-manager/tqdp-cache', 'tab'],
		// not the page's at all
		['some-test-flag', 'tab'],
		['tq-managerX', 'tab']
	] as const)('%s goes to the %s storage', (key, route) => {
		expect(routeOf(key)).toBe(route);
	});
});

describe('the local store facade', () => {
	it('answers synchronously after hydration, ignoring stored per-run keys and keeping what changed meanwhile', async () => {
		const store = fakeLocalStore();
		store.fake.localStore.setItem('tq-manager:recipes', '{"recipes":[1]}');
		store.fake.localStore.setItem('tq-manager:farming', '"old"');
		store.fake.localStore.setItem('tq-manager/live-tab', '"current"');
		const local = new LocalStore(store.invoke);
		const hydrating = local.hydrate();
		local.setItem('tq-manager:farming', '"new"');
		await hydrating;
		expect(local.getItem('tq-manager:recipes')).toBe('{"recipes":[1]}');
		expect(local.getItem('tq-manager:farming')).toBe('"new"');
		expect(local.getItem('tq-manager/live-tab')).toBeNull();
		expect(store.calls.filter((c) => c.command === 'local_store_read_prefix').map((c) => c.args.prefix)).toEqual([
			'tq-manager/',
			'tq-manager:'
		]);
		await vi.advanceTimersByTimeAsync(WRITE_BEHIND_MS);
		expect(store.stored('tq-manager:farming')).toBe('"new"');
	});

	it('starts empty when the store cannot be read, says so, and writes nothing before a read has succeeded', async () => {
		// A read-only data folder: nothing kept is shown, and no write may replace kept values unseen.
		const store = fakeLocalStore();
		store.fake.localStore.setItem('tq-manager/data/live-sessions/live-sessions', '["kept run"]');
		store.fake.localStore.setItem('tq-manager:farming', '"kept"');
		const read = store.fake.scripts.get('local_store_read_prefix') as (args: Record<string, unknown>) => unknown;
		let readable = false;
		store.fake.on('local_store_read_prefix', (args: Record<string, unknown>) =>
			readable ? read(args) : failWith('io-error', 'unable to open database file')
		);
		const warnings: unknown[] = [];
		onUnreadable((report) => warnings.push(report));
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const local = new LocalStore(store.invoke);
		await local.hydrate();
		expect(local.length).toBe(0);
		expect(error).toHaveBeenCalledWith(
			'Reading the local store failed:',
			expect.objectContaining({ code: 'io-error', message: 'unable to open database file' })
		);
		expect(warnings).toEqual([{ key: 'local-store.db', backupKey: null, unsaved: false }]);

		local.setItem('tq-manager/data/live-sessions/live-sessions', '["new run"]');
		await vi.advanceTimersByTimeAsync(WRITE_BEHIND_MS);
		expect(store.writes()).toEqual([]);
		expect(store.stored('tq-manager/data/live-sessions/live-sessions')).toBe('["kept run"]');
		expect(warnings).toHaveLength(2);
		expect(warnings[1]).toEqual({ key: 'local-store.db', backupKey: null, unsaved: true });

		// The folder can be used again: the retry reads first, then writes what changed, and only that.
		readable = true;
		await vi.advanceTimersByTimeAsync(RETRY_MS);
		expect(store.writes()).toEqual([['tq-manager/data/live-sessions/live-sessions']]);
		expect(store.stored('tq-manager/data/live-sessions/live-sessions')).toBe('["new run"]');
		expect(local.getItem('tq-manager:farming')).toBe('"kept"');
		expect(store.stored('tq-manager:farming')).toBe('"kept"');
		expect(local.pending()).toBe(false);
		error.mockRestore();
	});

	it('batches the changes of a moment into one write and one removal, the latest value of a key winning', async () => {
		const store = fakeLocalStore();
		store.fake.localStore.setItem('tq-manager:labor', '[1]');
		const local = new LocalStore(store.invoke);
		await local.hydrate();
		local.setItem('tq-manager:recipes', '1');
		local.setItem('tq-manager:refining', '2');
		local.setItem('tq-manager:recipes', '3');
		local.removeItem('tq-manager:labor');
		local.removeItem('tq-manager:never-there');
		await vi.advanceTimersByTimeAsync(WRITE_BEHIND_MS - 1);
		expect(store.writes()).toEqual([]);
		await vi.advanceTimersByTimeAsync(1);
		expect(store.writes()).toEqual([['tq-manager:recipes', 'tq-manager:refining']]);
		expect(store.calls.filter((c) => c.command === 'local_store_remove').map((c) => c.args.keys)).toEqual([
			['tq-manager:labor']
		]);
		expect([store.stored('tq-manager:recipes'), store.stored('tq-manager:labor')]).toEqual(['3', null]);
	});

	it('writes a steady stream of changes at least every quarter second: the timer does not move', async () => {
		const store = fakeLocalStore();
		const local = new LocalStore(store.invoke);
		await local.hydrate();
		for (let i = 0; i < 20; i++) {
			local.setItem('tq-manager:recipes', String(i));
			await vi.advanceTimersByTimeAsync(100);
			expect(Number(store.stored('tq-manager:recipes'))).toBeGreaterThanOrEqual(i - 3);
		}
		expect(store.writes().length).toBeGreaterThanOrEqual(6);
	});

	it('writes what waits when the window closes', async () => {
		const store = fakeLocalStore();
		const local = new LocalStore(store.invoke);
		await local.hydrate();
		local.setItem('tq-manager:recipes', '"last change"');
		await flushPendingSaves(1500);
		expect(store.stored('tq-manager:recipes')).toBe('"last change"');
		expect(local.pending()).toBe(false);
	});

	it('keeps a failed write, warns once and tries again; a newer change of the key wins over the retried one', async () => {
		const store = fakeLocalStore();
		const warnings: unknown[] = [];
		onUnreadable((report) => warnings.push(report));
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const local = new LocalStore(store.invoke);
		await local.hydrate();
		let full = true;
		const write = store.fake.scripts.get('local_store_write') as (args: Record<string, unknown>) => unknown;
		store.fake.on('local_store_write', (args: Record<string, unknown>) =>
			full ? failWith('io-error', 'database or disk is full') : write(args)
		);
		local.setItem('tq-manager:recipes', '1');
		local.setItem('tq-manager:farming', '"f"');
		await vi.advanceTimersByTimeAsync(WRITE_BEHIND_MS);
		local.setItem('tq-manager:recipes', '2');
		await vi.advanceTimersByTimeAsync(WRITE_BEHIND_MS);
		expect(warnings).toEqual([{ key: 'local-store.db', backupKey: null, unsaved: true }]);
		expect(local.getItem('tq-manager:recipes')).toBe('2');
		full = false;
		await vi.advanceTimersByTimeAsync(RETRY_MS);
		expect([store.stored('tq-manager:recipes'), store.stored('tq-manager:farming')]).toEqual(['2', '"f"']);
		expect(local.pending()).toBe(false);
		error.mockRestore();
	});

	it('refuses at once a value the store would refuse, so the caller learns it was not kept', async () => {
		const local = new LocalStore(fakeLocalStore().invoke);
		await local.hydrate();
		expect(() => local.setItem('tq-manager:recipes', 'x'.repeat(MAX_VALUE_BYTES + 1))).toThrow(/too-large/);
		// Three bytes a character in UTF-8: under the limit in characters, over it in bytes.
		expect(() => local.setItem('tq-manager:recipes', '€'.repeat(MAX_VALUE_BYTES / 3 + 1))).toThrow(/too-large/);
		expect(() => local.setItem('tq-manager:bad key', '1')).toThrow(/invalid-key/);
		expect(local.getItem('tq-manager:recipes')).toBeNull();
	});
});

describe('the tab store over the routed storage', () => {
	it('keeps what the user keeps in the local store and the per-run values in the tab', async () => {
		const store = fakeLocalStore();
		const session = memoryStorage();
		const local = new LocalStore(store.invoke);
		await local.hydrate();
		useTabStorage(() => routedStorage(local, () => session));
		const flips = tabDataKey('flip-lots', 'flip-lots');
		expect(writeTabJson(flips, [['f1', { data: { item: 'T4_BAG' }, version: null, updatedAt: 1 }]])).toBe(true);
		expect(writeTabJson('tq-manager/live-tab', 'current')).toBe(true);
		expect(writeTabJson(UNSENT_KEY, [{ resource: 'flip-lots', id: 'f0', data: {} }])).toBe(true);
		expect(writeTabJson('tq-manager:recipes', 'x'.repeat(MAX_VALUE_BYTES + 1))).toBe(false);
		await vi.advanceTimersByTimeAsync(WRITE_BEHIND_MS);
		expect(JSON.parse(store.stored(flips)!)[0][0]).toBe('f1');
		expect(store.stored('tq-manager/live-tab')).toBeNull();
		expect([...session.map.keys()]).toEqual(['tq-manager/live-tab']);
		expect(readTabJson(flips, [])).toHaveLength(1);

		// Clearing the account data (signing out, or after carrying it into the account) removes it from the
		// database too; the planners' lists, which are not account data, stay.
		writeTabJson('tq-manager:recipes', { recipes: [] });
		clearTabData();
		await vi.advanceTimersByTimeAsync(WRITE_BEHIND_MS);
		expect([store.stored(flips), store.stored(UNSENT_KEY)]).toEqual([null, null]);
		expect(store.stored('tq-manager:recipes')).toBe('{"recipes":[]}');
	});
});
