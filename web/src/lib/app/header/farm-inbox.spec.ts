import { describe, expect, it } from 'vitest';
import type { FarmSite, Plot } from '$lib/domain/islands/farm-sites';
import { nextLookIn, readInboxTime, readyEntries } from './farm-inbox';

const NOW = Date.UTC(2026, 5, 1, 12);
const HOUR = 3_600_000;

const plot = (readyAt: number | null, fedUntil: number | null = null): Plot => ({
	key: `p${readyAt}`,
	item: 'T4_FARM_CARROT_SEED',
	position: null,
	plantedAt: NOW - 30 * HOUR,
	readyAt,
	seenAt: NOW - HOUR,
	fedUntil,
	focusedAt: null,
	feedings: 0
});

const site = (key: string, plots: Plot[], seenAt = NOW - HOUR): FarmSite => ({
	key,
	zone: 'z',
	zoneName: 'Zone',
	land: '',
	characters: ['Ana'],
	seenAt,
	plots,
	buildings: [],
	island: null,
	level: null,
	harvested: []
});

describe('farm sites in the bell', () => {
	const sites = [
		site('b', [plot(NOW - 2 * HOUR), plot(NOW - 3 * HOUR)]),
		site('a', [plot(NOW - 2 * HOUR)]),
		site('later', [plot(NOW + 2 * HOUR)]),
		site('starving', [plot(NOW - HOUR, NOW - 5 * HOUR)]),
		site('stale', [plot(NOW - HOUR)], NOW - 8 * 24 * HOUR),
		site('empty', []),
		site('seen', [plot(NOW - 10 * HOUR)])
	];

	it('lists the sites ready since the last look, newest first, then by key', () => {
		expect(readyEntries(sites, NOW - 5 * HOUR, NOW).map((e) => e.site.key)).toEqual(['a', 'b']);
		// Once looked at, the same sites are not listed again until another becomes ready.
		expect(readyEntries(sites, NOW, NOW)).toEqual([]);
		expect(readyEntries(sites, NOW, NOW + 2 * HOUR).map((e) => e.site.key)).toEqual(['later']);
	});

	it('looks again at the next ready time, at most a day away, and reads only whole stored times', () => {
		expect(nextLookIn(sites, NOW)).toBe(2 * HOUR);
		expect(nextLookIn([], NOW)).toBe(24 * HOUR);
		expect([
			readInboxTime(NOW),
			readInboxTime(1.5),
			readInboxTime('12'),
			readInboxTime(-4),
			readInboxTime(null)
		]).toEqual([NOW, 0, 0, 0, 0]);
	});
});
