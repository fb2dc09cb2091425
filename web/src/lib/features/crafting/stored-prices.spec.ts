import { describe, expect, it } from 'vitest';
import { readPlannerState } from './planner.svelte';
import { defaultFoodPrice, defaultJournalPrice, defaultResourcePrice } from './settings';
import { SUB_CRAFT_DEFAULTS } from './sheets';

const BAR = 'T4_METALBAR';

describe("the crafting planner's stored price maps", () => {
	it.each<[string, unknown, unknown]>([
		[
			'sound fields kept',
			{ [BAR]: { manual: 40, buyType: 'Sell Order', buyCity: 'thetford' } },
			{ [BAR]: { manual: 40, buyType: 'Sell Order', buyCity: 'thetford' } }
		],
		[
			'each unsound field over its default, other keys left out',
			{ [BAR]: { manual: -4, buyType: 'Cheapest', buyCity: 'atlantis', note: 1 }, X: { manual: Infinity } },
			{ [BAR]: defaultResourcePrice(BAR), X: defaultResourcePrice('X') }
		],
		[
			'entries that are not records dropped',
			{ [BAR]: 40, X: ['thetford'], Y: null, Z: {} },
			{ Z: defaultResourcePrice('Z') }
		],
		['a list', [{ manual: 4 }], {}],
		['nothing stored', undefined, {}]
	])('resources: %s', (_, resourcePrices, expected) => {
		expect(readPlannerState({ resourcePrices }).resourcePrices).toEqual(expected);
	});

	it.each<[string, unknown, unknown]>([
		[
			'journals field by field',
			{ J: { empty: 5, emptyCity: 'martlock', emptyType: 'Nope', full: '9', fullCity: 1, fullType: 'Buy Order' } },
			{ J: { ...defaultJournalPrice(), empty: 5, emptyCity: 'martlock', fullType: 'Buy Order' } }
		],
		['journals of nothing', { J: {}, K: 'x' }, { J: defaultJournalPrice() }]
	])('%s', (_, journalPrices, expected) => {
		expect(readPlannerState({ journalPrices }).journalPrices).toEqual(expected);
	});

	it.each<[string, unknown, unknown]>([
		[
			'foods field by field',
			{ F: { price: 12, city: 'lymhurst', buyType: 'Avg' } },
			{ F: { price: 12, city: 'lymhurst', buyType: 'Avg' } }
		],
		[
			'foods with a zero price and an unknown city',
			{ F: { price: 0, city: 'nowhere', buyType: 3 } },
			{ F: defaultFoodPrice() }
		]
	])('%s', (_, foodPrices, expected) => {
		expect(readPlannerState({ foodPrices }).foodPrices).toEqual(expected);
	});

	it.each<[string, unknown, unknown]>([
		[
			'sub-crafts with every field sound',
			{ P: { recipe: 2, useFocus: true, cityBonus: false, dailyBonus: 20, craftTax: 300 } },
			{ P: { recipe: 2, useFocus: true, cityBonus: false, dailyBonus: 20, craftTax: 300 } }
		],
		[
			'the cheapest recipe and a tax brought into range',
			{ P: { recipe: 'cheapest', craftTax: 5000 }, Q: { craftTax: -3 } },
			{ P: { ...SUB_CRAFT_DEFAULTS, recipe: 'cheapest' }, Q: { ...SUB_CRAFT_DEFAULTS, craftTax: 0 } }
		],
		[
			'sub-crafts with unsound fields over the defaults',
			{
				P: { recipe: 1.5, useFocus: 'yes', cityBonus: 0, dailyBonus: 15, craftTax: Infinity },
				Q: { recipe: -1 },
				R: 'x'
			},
			{ P: SUB_CRAFT_DEFAULTS, Q: SUB_CRAFT_DEFAULTS }
		]
	])('%s', (_, craftedResources, expected) => {
		expect(readPlannerState({ craftedResources }).craftedResources).toEqual(expected);
	});
});
