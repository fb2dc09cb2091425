import { beforeEach, describe, expect, it } from 'vitest';
import { memoryStorage } from './memory-storage';
import {
	ASIDE_ACCOUNT_KEY,
	asideAccount,
	readTabJson,
	restoreAside,
	setAsideSessionData,
	tabDataKey,
	UNSENT_KEY,
	useTabStorage,
	writeTabJson,
	writeTabJsonMakingRoom,
	MARKET_CACHE_KEY
} from './tab-store';

let storage = memoryStorage();
beforeEach(() => {
	storage = memoryStorage();
	useTabStorage(() => storage);
});

describe('the tab copy', () => {
	it('sets the data aside at the end of a session and gives it back merged, what the tab holds now first', () => {
		const key = tabDataKey('watch-items', 'watch-items');
		writeTabJson(key, [
			['a', { data: { n: 1 } }],
			['b', { data: { n: 2 } }]
		]);
		writeTabJson(UNSENT_KEY, [{ resource: 'watch-items', id: 'a', data: { n: 1 } }]);
		writeTabJson('tq-manager/other', 1);
		setAsideSessionData('acc-1');
		expect(asideAccount()).toBe('acc-1');
		expect(readTabJson(key, null)).toBeNull();
		expect(readTabJson('tq-manager/other', null)).toBe(1);

		// Written while signed out: it stays, and the set-aside rows with other ids join it.
		writeTabJson(key, [
			['b', { data: { n: 20 } }],
			['c', { data: { n: 3 } }]
		]);
		restoreAside();
		expect(readTabJson(key, null)).toEqual([
			['b', { data: { n: 20 } }],
			['c', { data: { n: 3 } }],
			['a', { data: { n: 1 } }]
		]);
		expect(readTabJson(UNSENT_KEY, null)).toEqual([{ resource: 'watch-items', id: 'a', data: { n: 1 } }]);
		expect(storage.map.has(ASIDE_ACCOUNT_KEY)).toBe(false);
		expect([...storage.map.keys()].some((k) => k.startsWith('tq-manager/aside/'))).toBe(false);
	});

	it('gives up the market-data cache when the tab is full, and reports keys that found no room', () => {
		storage = memoryStorage(200);
		writeTabJson(MARKET_CACHE_KEY, 'x'.repeat(120));
		expect(writeTabJson('tq-manager/data/a/a', 'y'.repeat(60))).toBe(false);
		expect(writeTabJsonMakingRoom('tq-manager/data/a/a', 'y'.repeat(60))).toBe(true);
		expect(storage.map.has(MARKET_CACHE_KEY)).toBe(false);
		writeTabJson('tq-manager/data/b/b', 'z'.repeat(60));
		expect(() => setAsideSessionData('acc-1')).toThrow(/no room to set aside tq-manager\/data\/(a\/a|b\/b)/);
	});
});
