import { describe, expect, it } from 'vitest';
import { FARM_DEFAULTS, type FarmSettings, type FarmState } from './plan';
import { loadFarmSet, readFarmSettings } from './sets';

const d = FARM_DEFAULTS;
const over = (changes: Partial<FarmSettings>): FarmSettings => ({ ...d, ...changes });

describe('stored farming settings', () => {
	it.each<[string, unknown, FarmSettings]>([
		['nothing stored', undefined, d],
		['null', null, d],
		['text', 'premium', d],
		['a list', [true, 3], d],
		['an empty record', {}, d],
		[
			'every field of the right type, the rest left out',
			{
				premium: false,
				ignoreAnimalCost: true,
				avgDays: 3,
				useGamePrice: { farm: true, kennel: true },
				countMode: { farm: 'seeds', meat: 'plots' },
				worm: { price: 12, type: 'Min', city: 'martlock' },
				extra: 1
			},
			over({
				premium: false,
				ignoreAnimalCost: true,
				avgDays: 3,
				useGamePrice: { ...d.useGamePrice, farm: true, kennel: true },
				countMode: { ...d.countMode, farm: 'seeds', meat: 'plots' },
				worm: { price: 12, type: 'Min', city: 'martlock' }
			})
		],
		[
			'fields of the wrong type',
			{ premium: 'no', ignoreAnimalCost: 1, avgDays: '3', useGamePrice: true, countMode: 'seeds', worm: 5 },
			d
		],
		['a fractional day count, rounded', { avgDays: 2.6 }, over({ avgDays: 3 })],
		['the shortest day count', { avgDays: 1 }, over({ avgDays: 1 })],
		['a day count under one', { avgDays: 0.5 }, d],
		['an endless day count', { avgDays: Infinity }, d],
		[
			'groups one by one, unknown groups and values dropped',
			{
				useGamePrice: { farm: 'yes', meat: true, moon: true },
				countMode: { farm: 'acres', pasture: 'plots', moon: 'seeds' }
			},
			over({ useGamePrice: { ...d.useGamePrice, meat: true }, countMode: { ...d.countMode, pasture: 'plots' } })
		],
		['groups in a list', { useGamePrice: [true], countMode: ['seeds'] }, d]
	])('%s', (_, stored, settings) => {
		expect(readFarmSettings(stored)).toEqual(settings);
	});

	it.each<[string, unknown, FarmSettings['worm']]>([
		[
			'the worm record',
			{ worm: { price: 7, type: 'Max', city: 'bridgewatch' } },
			{ price: 7, type: 'Max', city: 'bridgewatch' }
		],
		['the older worm price key alone', { wormPrice: 4 }, { ...d.worm, price: 4 }],
		['the worm record over the older key', { wormPrice: 4, worm: { price: 9 } }, { ...d.worm, price: 9 }],
		[
			'the older key where the record has no sound price',
			{ wormPrice: 4, worm: { price: -1, type: 'Min' } },
			{ ...d.worm, price: 4, type: 'Min' }
		],
		['a free worm', { worm: { price: 0 }, wormPrice: 4 }, { ...d.worm, price: 0 }],
		['negative prices both', { wormPrice: -2, worm: { price: -1 } }, d.worm],
		['prices that are not numbers', { wormPrice: '4', worm: { price: '9', type: 3, city: null } }, d.worm],
		['a worm record that is not one', { wormPrice: 2, worm: ['x'] }, { ...d.worm, price: 2 }]
	])('worm: %s', (_, stored, worm) => {
		expect(readFarmSettings(stored).worm).toEqual(worm);
	});
});

describe('the price maps of a stored farming set', () => {
	const known = { kept: 1, a: 2 };
	const current: FarmState = { crops: {}, animals: {}, settings: FARM_DEFAULTS, matPrices: known, foodPrices: known };

	it.each<[string, unknown, Record<string, number>]>([
		['sound prices over the known ones', { a: 5, b: 0 }, { kept: 1, a: 5, b: 0 }],
		[
			'prices that are negative, endless or not numbers left out',
			{ a: -1, b: Infinity, c: '4', d: null, e: 3 },
			{ ...known, e: 3 }
		],
		['a map that is a list', [7, 8], known],
		['no map', undefined, known]
	])('%s', (_, prices, expected) => {
		const { state } = loadFarmSet(current, { recipes: [], settings: { matPrices: prices, foodPrices: prices } }, 0);
		expect([state.matPrices, state.foodPrices]).toEqual([expected, expected]);
	});
});
