import { describe, expect, it } from 'vitest';
import { lootGroups, lootSource, lootTotals } from './loot-groups';
import type { Pickup } from './snapshot';

describe('loot source', () => {
	it.each([
		[{ from: 'T4_MOB_CRITTER_RABBIT' }, 'critter'],
		[{ from: 'MOB_CRITTER_FOX' }, 'critter'],
		[{ from: 'T5_TREASURE_CHEST' }, 'chest'],
		[{ from: 'T6_KEEPER_LC' }, 'chest'],
		[{ from: 'treasure_box' }, 'chest'],
		[{ from: 'T4_MOB_FOREST_WOLF' }, 'mob'],
		[{ from: 'T4_MOB_FOREST_WOLF', instanced: true }, 'dungeon'],
		[{ from: 'Bram' }, 'player'],
		[{ from: 'Bram', instanced: true }, 'player'],
		[{ from: '' }, 'none'],
		[{ from: 'Bram', source: 'chest' }, 'chest'],
		[{ from: 'Bram', source: 'elsewhere' }, 'player']
	])('%o is %s', (pickup, kind) => {
		expect(lootSource(pickup as Pickup)).toBe(kind);
	});

	it('counts a pickup in an instanced zone as dungeon loot', () => {
		expect(lootSource({ from: 'T4_MOB_X', zone: '@MISTS' }, (zone) => zone.startsWith('@'))).toBe('dungeon');
	});
});

describe('loot groups', () => {
	const log: Pickup[] = [
		{ at: 10, looter: 'Aria', itemId: 'T4_BAG', name: 'Bag', quantity: 1, from: 'T4_MOB_WOLF' },
		{ at: 20, looter: 'Aria', itemId: 'T4_BAG', name: 'Bag', quantity: 2, from: 'T5_TREASURE_CHEST' },
		{ at: 25, looter: 'Aria', itemId: 'T4_BAG', name: 'Bag', quantity: 1, from: 'T4_MOB_WOLF' },
		{ at: 30, looter: 'Aria', itemId: 'T4_HIDE', name: 'Hide', quantity: 5, from: 'T4_MOB_WOLF' },
		{ at: 35, looter: 'Aria', itemId: null, name: 'Silver', quantity: 700, silver: true, from: 'T4_MOB_WOLF' },
		{
			at: 40,
			looter: 'Bram',
			itemId: null,
			name: 'Silver',
			quantity: 300,
			silver: true,
			from: 'Cid',
			looterGuild: 'Wolves'
		},
		{ at: 50, looter: 'Cid', itemId: 'T8_ODD', name: 'Odd', quantity: 0, from: '' }
	];
	const prices: Record<string, number> = { T4_BAG: 1000 };

	it('adds up items per looter, values them, and orders items by value and groups by their latest pickup', () => {
		const groups = lootGroups(log, (id) => prices[id] ?? null);
		expect(groups.map((g) => g.looter)).toEqual(['Cid', 'Bram', 'Aria']);
		const aria = groups[2];
		expect(aria.items.map((i) => [i.key, i.quantity, i.value])).toEqual([
			['T4_BAG', 4, 4000],
			['T4_HIDE', 5, null]
		]);
		expect(aria.items[0].sources).toEqual([
			{ kind: 'mob', name: 'T4_MOB_WOLF' },
			{ kind: 'chest', name: 'T5_TREASURE_CHEST' }
		]);
		expect(aria).toMatchObject({ silver: 700, value: 4000, total: 4700, sources: ['chest', 'mob'], lastAt: 35 });
		expect(groups[1]).toMatchObject({ guild: 'Wolves', silver: 300, items: [], value: null, total: 300 });
		expect(groups[0]).toMatchObject({ value: null, total: 0, sources: ['none'] });
	});

	it('drops a looter with neither items nor silver and gives no rate under a minute of loot time', () => {
		expect(lootGroups([{ looter: 'Dee', silver: true, quantity: 0 }], () => null)).toEqual([]);
		const groups = lootGroups(log, (id) => prices[id] ?? null);
		expect(lootTotals(groups, 59)).toEqual({ silver: 1000, value: 4000, total: 5000, valuePerHour: null });
		expect(lootTotals(groups, 3600).valuePerHour).toBe(4000);
		expect(lootTotals([], 0)).toEqual({ silver: 0, value: 0, total: 0, valuePerHour: null });
	});
});
