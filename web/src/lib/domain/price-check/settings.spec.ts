import { describe, expect, it, vi } from 'vitest';
import {
	followPricePreferences,
	normalizeDailySell,
	normalizeEstimation,
	normalizeQualities,
	toggled,
	type PricePreferences
} from './market-price-settings';
import { DEFAULT_SETTINGS, readSettings as readPriceCheckSettings } from './figures';
import { normalizeLastRun } from './price-alert-settings.svelte';

// Settings held in memory, as the account or the local store would give them, with their change listeners.
const held = vi.hoisted(() => ({ values: new Map<string, unknown>(), listeners: new Map<string, (() => void)[]>() }));
vi.mock('$lib/domain/account/shared-collections.svelte', () => ({
	createSetting: (key: string, { fallback }: { fallback: unknown }) => ({
		get value() {
			return held.values.has(key) ? held.values.get(key) : fallback;
		},
		load: async () => {},
		onChange: (listener: () => void) => {
			held.listeners.set(key, [...(held.listeners.get(key) ?? []), listener]);
			return () => {};
		}
	})
}));

describe('the price computations follow the market-price settings', () => {
	it('get the chosen qualities and cities once read, and each change after', async () => {
		held.values.set('sale-qualities', [2, 3]);
		const given: PricePreferences[] = [];
		const first = followPricePreferences((next) => given.push(next));
		expect(given[0].ready).toBeInstanceOf(Promise);
		await first;
		expect(given.at(-1)).toEqual({
			qualities: [2, 3],
			cities: ['Martlock', 'Bridgewatch', 'Lymhurst', 'Fort Sterling', 'Thetford']
		});
		held.values.set('estimation', ['Caerleon']);
		for (const listener of held.listeners.get('estimation') ?? []) listener();
		expect(given.at(-1)).toEqual({ qualities: [2, 3], cities: ['Caerleon'] });
	});
});

describe('the shared setting checks', () => {
	it('keep qualities and estimation cities in order, and fall back when nothing valid is left', () => {
		expect(normalizeQualities([3, 1, 3, 9])).toEqual([1, 3]);
		expect(normalizeQualities([])).toBeNull();
		expect(normalizeEstimation(['Thetford', 'Black Market', 'Martlock', 'Nowhere'])).toEqual(['Martlock', 'Thetford']);
		expect(normalizeEstimation(['Black Market'])).toBeNull();
		expect(toggled([1, 3], 2, [1, 2, 3, 4, 5])).toEqual([1, 2, 3]);
		expect(toggled([1, 3], 3, [1, 2, 3, 4, 5])).toEqual([1]);
	});

	it('read a daily-sell choice without the black market and with the sell city as default', () => {
		expect(normalizeDailySell({ method: 'market', cities: ['black_market', 'lymhurst'], qualities: [5] })).toEqual({
			method: 'market',
			cities: ['lymhurst'],
			qualities: [5]
		});
		expect(normalizeDailySell({ method: 'other', cities: [] })?.method).toBe('sellCity');
		expect(normalizeDailySell({ cities: [] })?.cities).not.toContain('black_market');
		expect([
			normalizeLastRun({ at: 5, writerId: 'w' }),
			normalizeLastRun({ at: 0, writerId: 'w' }),
			normalizeLastRun({ at: 5 })
		]).toEqual([{ at: 5, writerId: 'w' }, null, null]);
	});
});

describe("the price check's own settings as kept", () => {
	it.each([
		['nothing', null, {}],
		['a list', [true], {}],
		['a kept window', { days: 30 }, { days: 30 }],
		['a window it does not offer', { days: 5 }, {}],
		['a window in text', { days: '30' }, {}],
		['the weighted average', { avgMethod: 'weighted' }, { avgMethod: 'weighted' }],
		['an unknown average', { avgMethod: 'median' }, {}],
		[
			'turned switches',
			{ trimOutliers: false, showChart: true, referenceIndex: true },
			{ trimOutliers: false, showChart: true, referenceIndex: true }
		],
		['switches in text', { trimOutliers: 'false', showChart: 1 }, {}]
	])('reads %s', (_, raw, changed) => {
		expect(readPriceCheckSettings(raw)).toEqual({ ...DEFAULT_SETTINGS, ...changed });
	});

	it('starts from a week of mean prices with outliers trimmed', () => {
		expect(DEFAULT_SETTINGS).toEqual({
			days: 7,
			avgMethod: 'mean',
			trimOutliers: true,
			showChart: false,
			referenceIndex: false
		});
	});
});
