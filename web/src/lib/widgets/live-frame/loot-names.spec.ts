import { describe, expect, it } from 'vitest';
import { lootGroups } from '$lib/domain/live/loot-groups';
import { lootItemName } from './loot-names';

const catalogue = (id: string) => ({ T4_BAG: 'Adept Bag', T5_CAPE: "Expert's Cape" })[id] ?? null;

describe('lootItemName', () => {
	it.each([
		['the capture name over the catalogue one', { itemId: 'T4_BAG', name: 'Sac de l’adepte' }, 'Sac de l’adepte'],
		['the catalogue name when the capture gave only the id', { itemId: 'T4_BAG', name: 'T4_BAG' }, 'Adept Bag'],
		['the catalogue name when the capture name is blank', { itemId: 'T4_BAG', name: '  ' }, 'Adept Bag'],
		['the id when neither has a name', { itemId: 'T9_UNKNOWN', name: 'T9_UNKNOWN' }, 'T9_UNKNOWN'],
		['the capture name of a pickup without an id', { itemId: null, name: 'Strange relic' }, 'Strange relic']
	])('shows %s', (_, item, expected) => {
		expect(lootItemName(item, catalogue)).toBe(expected);
	});

	it('names the rows the grouping makes from pickups with and without a name', () => {
		const base = {
			looter: 'Aria',
			looterGuild: null,
			looterAlliance: null,
			from: 'MOB_WOLF',
			quantity: 1,
			silver: false,
			zone: '1002'
		};
		const groups = lootGroups(
			[
				{ ...base, seq: 1, at: 1, itemId: 'T4_BAG', name: 'Sac de l’adepte' },
				{ ...base, seq: 2, at: 2, itemId: 'T5_CAPE', name: '' }
			],
			() => null
		);
		expect(groups[0].items.map((item) => lootItemName(item, catalogue)).sort()).toEqual([
			"Expert's Cape",
			'Sac de l’adepte'
		]);
	});
});
