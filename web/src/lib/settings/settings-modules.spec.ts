import { describe, expect, it } from 'vitest';
import { normalizeDailySell, normalizeEstimation, normalizeQualities, toggled } from './market-price-settings';
import { normalizeIntervalHours, normalizeLastRun } from './price-alert-settings.svelte';

describe('the shared setting checks', () => {
	it.each([
		[4, 4],
		[3, 4],
		[169, 168],
		[12.4, 12],
		['24', 24],
		['', 4],
		['soon', 4],
		[null, 4]
	])('read the alert interval %o as %i hours', (stored, hours) => {
		expect(normalizeIntervalHours(stored)).toBe(hours);
	});

	it('keep qualities and estimation cities in order, and fall back when nothing valid is left', () => {
		expect(normalizeQualities([3, 1, 3, 9])).toEqual([1, 3]);
		expect(normalizeQualities([])).toBeNull();
		expect(normalizeEstimation(['Thetford', 'Black Market', 'Martlock', 'Nowhere'])).toEqual(['Martlock', 'Thetford']);
		expect(normalizeEstimation(['Black Market'])).toBeNull();
		expect(toggled([1, 3], 2, [1, 2, 3, 4, 5])).toEqual([1, 2, 3]);
		expect(toggled([1, 3], 3, [1, 2, 3, 4, 5])).toEqual([1]);
	});

	it('read a daily-sell choice without the black market and with the sell city as default', () => {
		expect(normalizeDailySell({ method: 'market', cities: ['black_market', 'lymhurst'], qualities: [5] })).toEqual({ method: 'market', cities: ['lymhurst'], qualities: [5] });
		expect(normalizeDailySell({ method: 'other', cities: [] })?.method).toBe('sellCity');
		expect(normalizeDailySell({ cities: [] })?.cities).not.toContain('black_market');
		expect([normalizeLastRun({ at: 5, writerId: 'w' }), normalizeLastRun({ at: 0, writerId: 'w' }), normalizeLastRun({ at: 5 })]).toEqual([{ at: 5, writerId: 'w' }, null, null]);
	});
});
