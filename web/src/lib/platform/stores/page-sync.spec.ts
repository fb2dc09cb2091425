import { describe, expect, it } from 'vitest';
import { PageSync, syncState, syncStatusText, usagePage, type PageSyncSource } from './page-sync.svelte';

const source = (over: Partial<PageSyncSource> = {}): PageSyncSource => ({
	syncing: false,
	error: null,
	lastSync: null,
	sync() {},
	...over
});

describe('page sync source', () => {
	it('unregisters only while it still holds the slot', () => {
		const sync = new PageSync();
		const a = source();
		const b = source();
		const dropA = sync.register(a);
		sync.register(b);
		dropA();
		expect(sync.current).toBe(b);
	});

	it.each([
		[null, 'off'],
		[source({ syncing: true, error: 'x' }), 'syncing'],
		[source({ error: new Error('x'), lastSync: 1 }), 'failed'],
		[source({ lastSync: 5 }), 'ready'],
		[source({ error: '' }), 'stale']
	])('state of %o is %s', (s, expected) => expect(syncState(s)).toBe(expected));

	it.each([
		['/', 'home'],
		['/crafting', 'crafting'],
		['/live/pve/', 'live-pve']
	])('usage page of %s is %s', (path, expected) => expect(usagePage(path)).toBe(expected));
});

describe('sync status text', () => {
	const texts = { t: (key: string) => key, relative: (since: number, now: number) => `${(now - since) / 1000} s ago` };
	it.each([
		['9 seconds after a sync', source({ lastSync: 1_000 }), 10_000, 'header.sync.justNow'],
		['11 seconds after a sync', source({ lastSync: 1_000 }), 12_000, '11 s ago'],
		['a failed sync', source({ error: 'x', lastSync: 1_000 }), 12_000, 'header.sync.failed'],
		['never synced', source(), 12_000, ''],
		['while syncing', source({ syncing: true, lastSync: 1_000 }), 12_000, ''],
		['without a source', null, 12_000, '']
	])('%s', (_, s, now, expected) => expect(syncStatusText(s, now, texts)).toBe(expected));
});
