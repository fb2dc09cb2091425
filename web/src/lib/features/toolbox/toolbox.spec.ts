import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { catalogueTable, setCatalogueTable, type CatalogueEntry } from '$lib/domain/game-data/catalogue';
import { parseDecimal } from '$lib/platform/formats/parse';
import {
	goldChange,
	goldPoints,
	goldToSilver,
	itemValueAt,
	maxEnchantAt,
	readUtc,
	repairCost,
	returnRates,
	silverToGold
} from '$lib/domain/production/calculators';

describe('toolbox calculators', () => {
	// A lone mark before three digits groups where the locale groups with it ("1,000" in English) and is the
	// decimal mark where the locale writes decimals with it ("1,000" in German).
	it.each([
		['1.234,5', 'en-US', 1234.5],
		['1,000', 'de-DE', 1],
		['1,000', 'en-US', 1000],
		['1,000,000', 'de-DE', 1000000],
		['abc', 'en-US', null]
	])('a number field reads %s in %s as %s', (text, locale, value) => {
		expect(parseDecimal(text, locale)).toBe(value);
	});

	it('gold points: times without a zone are UTC, old or bad entries are dropped, sorted by time', () => {
		expect(readUtc('2026-12-01T10:00:00')).toBe(Date.UTC(2026, 11, 1, 10));
		expect(readUtc('1999-12-31T23:00:00Z')).toBe(0);
		const points = goldPoints([
			{ timestamp: '2026-12-02T10:00:00', price: 5000 },
			{ timestamp: '2026-12-01T10:00:00', price: 4000 },
			{ timestamp: '1990-01-01T00:00:00', price: 3000 },
			{ timestamp: '2026-12-01T11:00:00', price: 0 },
			'junk'
		]);
		expect(points.map((p) => p.price)).toEqual([4000, 5000]);
		expect(goldChange(points)).toEqual({ pct: 25, direction: 'up' });
		expect(goldChange(points.slice(1))).toBeNull();
		expect(
			goldChange([
				{ at: 0, price: 100 },
				{ at: 86_400_000, price: 100.5 }
			])
		).toEqual({ pct: 0.5, direction: 'flat' });
	});

	it('converts gold and silver at the price, empty without an amount or a price', () => {
		expect([goldToSilver(1.5, 4001), silverToGold(10000.9, 3000), goldToSilver(0, 4000), silverToGold(100, 0)]).toEqual(
			[6002, 3.33, null, null]
		);
	});

	it('return rates of the panel, with what 100 resources really use', () => {
		expect(returnRates({ refining: false, bonus: 0, place: 'royal', quality: 1, level: 1 })).toEqual({
			without: 15.3,
			withFocus: 43.5,
			usedWithout: 84.7,
			usedWith: 56.5
		});
		expect(returnRates({ refining: true, bonus: 0, place: 'bonusCity', quality: 1, level: 1 }).without).toBe(36.7);
		// A hideout uses its own table whatever the activity.
		expect(returnRates({ refining: true, bonus: 0, place: 'hideout', quality: 2, level: 3 }).without).toBe(25.7);
	});

	it.each([
		[256, 10, 0, 1.156, Math.ceil(256 * 0.1 * 16.5 * 1.156)],
		[256, 150, 0, 1.156, Math.ceil(256 * 16.5 * 1.156)],
		[256, 100, 10, 1, Math.ceil(Math.ceil(256 * 16.5) * 1.1)],
		// 100 × 0.2 × 16.5 × 1 = 330 exactly, though the float product is a hair above: no extra unit.
		[100, 20, 0, 1, 330],
		[NaN, 10, 0, 1.156, 0],
		[-5, 10, 0, 1.156, 0]
	])(
		'repair of value %s at %s %% missing, fee %s %%, multiplier %s costs %s',
		(value, missing, fee, multiplier, cost) => {
			expect(repairCost(value, missing, fee, multiplier)).toBe(cost);
		}
	);

	describe('item values', () => {
		let saved: ReturnType<typeof catalogueTable>;
		beforeEach(() => {
			saved = catalogueTable();
			const e = (itemValue: number): CatalogueEntry => ({
				tier: 4,
				enchantmentlevel: 0,
				weight: 1,
				itemValue,
				maxQuality: 5,
				shopcategory: 'x',
				shopsubcategory1: 'x',
				shopsubcategory2: 'x'
			});
			setCatalogueTable({ T4_BAG: e(256), 'T4_BAG@1': e(512), 'T4_BAG@2': e(1024), T3_BAG: e(128) });
		});
		afterEach(() => setCatalogueTable(saved as Record<string, CatalogueEntry>));

		it('reads the value at the enchantment and the highest enchantment of a tier', () => {
			expect([
				itemValueAt('BAG', 4, 0),
				itemValueAt('BAG', 4, 2),
				itemValueAt('BAG', 4, 3),
				itemValueAt('BAG', 3, 0)
			]).toEqual([256, 1024, 0, 128]);
			expect([maxEnchantAt('BAG', 4), maxEnchantAt('BAG', 3)]).toEqual([2, 0]);
		});
	});
});
