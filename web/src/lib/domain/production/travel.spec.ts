import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { catalogueTable, setCatalogueTable, type CatalogueEntry } from '$lib/domain/game-data/catalogue';
import { carrierFor, carrierTax, loopTaxFor, travelTaxFor, travelWeightFactor } from './travel';

describe('travel tax', () => {
	let saved: ReturnType<typeof catalogueTable>;
	beforeEach(() => {
		saved = catalogueTable();
		const entry = (weight: number): CatalogueEntry => ({
			tier: 4,
			enchantmentlevel: 0,
			weight,
			itemValue: 0,
			maxQuality: 1,
			shopcategory: 'x',
			shopsubcategory1: 'x',
			shopsubcategory2: 'x'
		});
		setCatalogueTable({
			T4_MOUNT_OX: entry(10),
			T6_MOUNT_OX: entry(20),
			T5_PLANKS: entry(0.5),
			T4_MAIN_SWORD: entry(5)
		});
	});
	afterEach(() => setCatalogueTable(saved as Record<string, CatalogueEntry>));

	it.each([
		['T3_ORE', 1],
		['T4_ORE', 2],
		['T5_PLANKS_LEVEL2', 16],
		['T8_METALBAR@4', 256],
		['T8_STONEBLOCK', 32],
		['T5_FACTION_FOREST_TOKEN_1', 256],
		['TREASURE_DECORATIVE_RARITY3', 27],
		['QUESTITEM_TOKEN_AVALON', 16],
		['T2_JOURNAL_ORE_FULL', 58],
		['T8_JOURNAL_FIBER_EMPTY', 1966],
		['T3_JOURNAL_WARRIOR_FULL', 35],
		['T8_JOURNAL_TOOLMAKER', 211],
		['T4_MAIN_SWORD', 1]
	])('weight factor of %s is %s', (id, factor) => {
		expect(travelWeightFactor(id)).toBe(factor);
	});

	it('100 weighted kg around the loop: hops of 80, 60, 40 and 20 kg', () => {
		expect(loopTaxFor(100)).toBe(13872 + 10404 + 6936 + 3468);
		expect(loopTaxFor(0)).toBe(0);
		// 4 planks of 0.5 kg at factor 4 weigh 8 weighted kg; each hop rounds down on its own.
		expect(travelTaxFor('T5_PLANKS', 4)).toBe(
			[6.4, 4.8, 3.2, 1.6].reduce((a, kg) => a + Math.floor(34.68 * 5 * kg), 0)
		);
		expect(travelTaxFor('T9_UNKNOWN', 100)).toBe(0);
	});

	it('the carrier: auto picks the lowest ox that holds the weight, else tier 8; a profile carries its mount', () => {
		expect(carrierFor('auto', 2000)).toMatchObject({ tier: 6, fits: true, tax: Math.floor(34.68 * 5 * 20) * 5 });
		expect(carrierFor('auto', 4000)).toMatchObject({ tier: 8, fits: false, tax: 0 });
		expect(carrierFor(5, 100)).toMatchObject({ tier: 5, fits: true });
		expect(carrierFor('auto', 500, { capacityKg: 400, mountId: 'T4_MOUNT_OX' })).toMatchObject({
			tier: null,
			profile: true,
			fits: false,
			tax: carrierTax('T4_MOUNT_OX')
		});
		expect(carrierTax('T4_MOUNT_OX')).toBe(Math.floor(34.68 * 5 * 10) * 5);
	});
});
