import { describe, expect, it } from 'vitest';
import {
	countCraft,
	craftsAfter,
	parseItemId,
	readCrafts,
	type HeardCraft,
	type ListeningBatch
} from './craft-listening';

const craft = (seq: number, items: [string, number][], unresolved = 0): HeardCraft => ({
	seq,
	at: seq * 1000,
	items: items.map(([itemId, quantity]) => ({ itemId, quantity, quality: null })),
	unresolved
});

describe('craft listening', () => {
	it('reads the craft list: bad entries and items dropped, sorted by seq', () => {
		const list = readCrafts([
			{
				seq: 3,
				at: 30,
				items: [
					{ itemId: 'T4_MAIN_SWORD@1', quantity: 2, quality: 3 },
					{ itemId: 'bad id', quantity: 1 },
					{ itemId: 'T4_BAG', quantity: 0 }
				],
				unresolved: 0
			},
			{ seq: 1.5, at: 10, items: [] },
			{ seq: 1, at: 'x', items: [] },
			{ seq: 2, at: 20, items: [{ itemId: 'T5_CAPE', quantity: 1, quality: 9 }], unresolved: 2 },
			null
		]);
		expect(list).toEqual([
			{ seq: 2, at: 20, items: [{ itemId: 'T5_CAPE', quantity: 1, quality: null }], unresolved: 2 },
			{ seq: 3, at: 30, items: [{ itemId: 'T4_MAIN_SWORD@1', quantity: 2, quality: 3 }], unresolved: 0 }
		]);
		expect(readCrafts({})).toEqual([]);
	});

	it('counts nothing seen before listening, then only newer crafts, and all of them after a restart', () => {
		const first = craftsAfter([craft(4, []), craft(5, [])], null);
		expect(first).toEqual({ crafts: [], seen: 5 });
		// A first list without crafts: the first craft made afterwards counts.
		expect(craftsAfter([craft(1, [])], craftsAfter([], null).seen).crafts.map((c) => c.seq)).toEqual([1]);
		expect(craftsAfter([craft(5, []), craft(6, []), craft(7, [])], 5).crafts.map((c) => c.seq)).toEqual([6, 7]);
		// The game restarted its numbering.
		expect(craftsAfter([craft(1, []), craft(2, [])], 7)).toEqual({ crafts: [craft(1, []), craft(2, [])], seen: 2 });
	});

	it('parses item ids into base, tier and enchantment', () => {
		expect(parseItemId('T4_MAIN_SWORD@2')).toEqual({ base: 'MAIN_SWORD', tier: 4, enchant: 2 });
		expect(parseItemId('T8_2H_BOW')).toEqual({ base: '2H_BOW', tier: 8, enchant: 0 });
		expect(parseItemId('QUESTITEM')).toBeNull();
	});

	const keyOf = (id: string) =>
		id === 'T4_POTION' ? { key: 'potion', perCraft: 5 } : id === 'T4_SWORD' ? { key: 'sword', perCraft: 1 } : null;
	const batch = (id: string, qty: number, made = 0): ListeningBatch => ({
		id,
		rows: [{ id: 'sword', qty }],
		made: made ? { sword: made } : {}
	});

	it('hands crafts to the older batch first, each up to what it still needs', () => {
		// Two batches needing 4 and 6, a craft of 7: the older gets 4, the newer 3.
		expect(countCraft(craft(1, [['T4_SWORD', 7]]), [batch('old', 4), batch('new', 6)], keyOf)).toEqual({
			writes: [
				{ launchId: 'old', key: 'sword', made: 4 },
				{ launchId: 'new', key: 'sword', made: 3 }
			],
			outcome: 'counted'
		});
		// A batch already complete takes nothing; qty 0 still has a target of 1.
		expect(countCraft(craft(1, [['T4_SWORD', 2]]), [batch('done', 3, 3), batch('zero', 0)], keyOf).writes).toEqual([
			{ launchId: 'zero', key: 'sword', made: 1 }
		]);
	});

	it.each([
		// 3 items of a recipe that makes 5 a craft: 0 crafts.
		[craft(1, [['T4_POTION', 3]]), 'noMatch'],
		[craft(1, [['T4_OTHER', 3]]), 'noMatch'],
		[craft(1, [], 1), 'unread'],
		[craft(1, []), 'noMatch']
	] as const)('a craft with nothing to count: %j is %s', (heard, outcome) => {
		const potions = { id: 'p', rows: [{ id: 'potion', qty: 10 }], made: {} };
		expect(countCraft(heard, [potions], keyOf)).toEqual({ writes: [], outcome });
	});
});
