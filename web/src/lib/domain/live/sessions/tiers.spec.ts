import { describe, expect, it } from 'vitest';
import { zoneTierOf, zoneCatalogueOf } from '$lib/domain/maps/catalogue';
import { splitByTier, type TierInput } from './tiers';

const TIERS: Record<string, number> = { '0001': 4, '0002': 4, '0003': 6, 'Old Saltdowns': 8 };
const tierOf = (zone: string) => TIERS[zone] ?? null;

const summary = (extra: Partial<TierInput['summary']> = {}): TierInput['summary'] => ({
	zones: [],
	countersByZone: [],
	conquerorByZone: [],
	standingByZone: [],
	...extra
});

describe('the tier split of a segment', () => {
	it('adds per-zone counters to their tier and gives a shortfall of the zones to the longest tier', () => {
		const rows = splitByTier(
			{
				summary: summary({
					durationS: 1000,
					fame: 100,
					silver: 50,
					might: 12,
					favor: 3,
					standing: 5,
					countersByZone: [
						{ zone: '0001', durationS: 600, fame: 40, silver: 70 },
						{ zone: '0002', durationS: 100, fame: 20 },
						{ zone: '0003', durationS: 300, fame: 30 }
					],
					conquerorByZone: [{ zone: '0003', might: 12, favor: 3 }],
					standingByZone: [{ zone: 'TNL-404', standing: 5 }]
				}),
				ownPickups: [
					{ quantity: 2, silver: false, zone: '0003' },
					{ quantity: 500, silver: true, zone: '0003' }
				]
			},
			tierOf
		);
		// 90 fame by zone against 100 in all: the 10 go to tier 4, where 700 of the 1000 s were spent. Silver by
		// zone says 70 against 50: the 20 too many come off the longest tier. Unknown zones come after the tiers.
		expect(rows).toEqual([
			{
				tier: 4,
				durationS: 700,
				fame: 70,
				fameCredits: 0,
				gatherFame: 0,
				silver: 50,
				kills: 0,
				deaths: 0,
				damageDone: 0,
				might: 0,
				favor: 0,
				standing: 0,
				lootUnits: 0
			},
			{
				tier: 6,
				durationS: 300,
				fame: 30,
				fameCredits: 0,
				gatherFame: 0,
				silver: 0,
				kills: 0,
				deaths: 0,
				damageDone: 0,
				might: 12,
				favor: 3,
				standing: 0,
				lootUnits: 2
			},
			{
				tier: null,
				durationS: 0,
				fame: 0,
				fameCredits: 0,
				gatherFame: 0,
				silver: 0,
				kills: 0,
				deaths: 0,
				damageDone: 0,
				might: 0,
				favor: 0,
				standing: 5,
				lootUnits: 0
			}
		]);
	});

	it('takes a surplus from the longest tiers first until it is covered', () => {
		const rows = splitByTier(
			{
				summary: summary({
					durationS: 100,
					kills: 3,
					countersByZone: [
						{ zone: '0001', durationS: 60, kills: 2 },
						{ zone: '0003', durationS: 40, kills: 4 }
					]
				}),
				ownPickups: []
			},
			tierOf
		);
		expect(rows.map((r) => [r.tier, r.kills])).toEqual([
			[4, 0],
			[6, 3]
		]);
	});

	it.each([
		[['0001', '0002'], 4],
		[['0001', '0003'], 'mixed'],
		[['Somewhere'], null]
	])('without per-zone counters gives all of zones %j to tier %s', (zones, tier) => {
		const rows = splitByTier(
			{ summary: summary({ zones, durationS: 50, fame: 9 }), ownPickups: [{ quantity: 4, silver: false }] },
			tierOf
		);
		expect(rows).toEqual([expect.objectContaining({ tier, durationS: 50, fame: 9, lootUnits: 4 })]);
	});

	it('leaves out a segment with nothing in it', () => {
		expect(splitByTier({ summary: summary({ zones: ['0001'] }), ownPickups: [] }, tierOf)).toEqual([]);
	});

	it('reads tiers from the zone catalogue by id or map name', () => {
		const catalogue = zoneCatalogueOf([
			{
				index: '0310',
				displayName: 'Old Saltdowns',
				technicalName: '0310_WRL_ST_A_T8_MOR_OUT_Q3',
				type: 'OPENPVP_BLACK_3'
			},
			{ index: '0000', displayName: 'Caerwyn', technicalName: '0000_CTY_MN_B', type: 'STARTINGCITY' }
		]);
		const tier = zoneTierOf(catalogue);
		expect([tier('0310'), tier('old saltdowns'), tier('0000'), tier('nowhere')]).toEqual([8, 8, null, null]);
	});
});
