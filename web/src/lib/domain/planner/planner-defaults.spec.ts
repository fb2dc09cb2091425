import * as v from 'valibot';
import { describe, expect, it } from 'vitest';
import { PRICE_TYPES } from '$lib/domain/production';
import crafting from '$lib/platform/i18n/messages/en-US/crafting.json';
import { TABLE_PLANNER_DEFAULTS, tableSettingsEntries } from './planner-defaults';
import { priceTypeKey } from './markets';

describe('the table planners’ shared settings', () => {
	it.each([
		['nothing stored', {}, TABLE_PLANNER_DEFAULTS],
		[
			'known cities and types kept, unknown ones dropped, flags only as booleans',
			{
				buyCity: 'martlock',
				sellCity: 'atlantis',
				buyType: 'Avg',
				sellType: 'Crafted',
				premium: false,
				profitableOnly: 'yes',
				pricedOnly: true
			},
			{ ...TABLE_PLANNER_DEFAULTS, buyCity: 'martlock', buyType: 'Avg', premium: false, pricedOnly: true }
		]
	])('reads back %s', (_, stored, expected) => {
		expect(v.parse(v.object(tableSettingsEntries), stored)).toEqual(expected);
	});

	it('names every price type by a text the page has; selling through a buy order is an instant sale', () => {
		const texts = crafting.priceTypes as Record<string, string>;
		for (const type of PRICE_TYPES) expect(texts[priceTypeKey(type).replace('crafting.priceTypes.', '')]).toBeTruthy();
		expect([priceTypeKey('Buy Order'), priceTypeKey('Buy Order', true), priceTypeKey('Avg', true)]).toEqual([
			'crafting.priceTypes.buyOrder',
			'crafting.priceTypes.instantSell',
			'crafting.priceTypes.avg'
		]);
	});
});
