import { describe, expect, it } from 'vitest';
import { chestCells, chestDate, compareChestLog, nameIndex, parseChestLog } from './chest-log';
import type { Pickup } from './snapshot';

describe('reading a pasted chest log', () => {
	it.each([
		['tab separated', 'a\tb c\td', ['a', 'b c', 'd']],
		['two or more spaces separate, one does not', 'Big Bag   Aria  1', ['Big Bag', 'Aria', '1']],
		[
			'double-quoted cells, inner quotes doubled',
			'"12/01/2026"\t"The ""Big"" Bag " ,"2"',
			['12/01/2026', 'The "Big" Bag', '2']
		]
	])('splits cells: %s', (_name, line, cells) => {
		expect(chestCells(line)).toEqual(cells);
	});

	it.each([
		['a date with a time is UTC', '2/28/2026 7:05', Date.UTC(2026, 1, 28, 7, 5)],
		['seconds are read too', '12/31/2026 23:59:30', Date.UTC(2026, 11, 31, 23, 59, 30)],
		['a date alone', '1/2/2026', Date.UTC(2026, 0, 2)],
		['the 30th of February does not exist', '2/30/2026', null],
		['day first is not this format', '2026-02-01', null],
		['an hour past 23', '2/1/2026 24:00', null]
	])('%s', (_name, cell, at) => {
		expect(chestDate(cell)).toBe(at);
	});

	it('skips the header and empty lines, and keeps unreadable lines as errors with their numbers', () => {
		const text = [
			'"Date"\t"Player"\t"Item"\t"Enchantment"\t"Quality"\t"Amount"',
			'',
			'"2/1/2026 10:00"\t"Aria"\t"Adept’s Bag"\t"2"\t"1"\t"3"',
			'Aria\tBag\t5\t1\t1',
			'"2/1/2026"\t"Aria"\t"Bag"\t"0"\t"1"\t"0"'
		].join('\n');
		const { entries, errors } = parseChestLog(text);
		expect(entries).toEqual([
			{ line: 3, at: Date.UTC(2026, 1, 1, 10), player: 'Aria', item: 'Adept’s Bag', enchant: 2, quality: 1, amount: 3 }
		]);
		// An enchantment of 5 is no enchantment; an amount of 0 is none.
		expect(errors).toEqual([
			{ line: 4, text: 'Aria\tBag\t5\t1\t1' },
			{ line: 5, text: '"2/1/2026"\t"Aria"\t"Bag"\t"0"\t"1"\t"0"' }
		]);
	});
});

describe('holding the chest log against the pickups', () => {
	const at = Date.UTC(2026, 1, 1, 9);
	const pickup = (looter: string, itemId: string | null, quantity: number, extra: Partial<Pickup> = {}): Pickup =>
		({ seq: 1, at, looter, itemId, name: itemId ?? 'Silver', quantity, from: 'X_CHEST', ...extra }) as Pickup;
	const index = nameIndex([{ T6_BAG: { n: 'Expert’s Bag' }, T4_ORE: { n: 'Iron Ore' }, '@FAMILY_BAG': { n: 'Bag' } }]);
	const resolve = (name: string) => index.get(name.trim().toLowerCase()) ?? null;

	it('compares per player and item at its enchantment, missing players first, and counts what it could not read', () => {
		const { entries, errors } = parseChestLog(
			[
				'"2/1/2026 10:00"\t"aria"\t"Expert’s Bag"\t"2"\t"1"\t"1"',
				'"2/1/2026 10:01"\t"Aria"\t"Iron Ore"\t"0"\t"2"\t"5"',
				'"2/1/2026 10:02"\t"Bram"\t"Iron Ore"\t"0"\t"1"\t"4"',
				'"2/1/2026 10:03"\t"Bram"\t"Mystery Thing"\t"0"\t"1"\t"1"',
				// Before the loot's time began: left out.
				'"1/1/2026"\t"Bram"\t"Iron Ore"\t"0"\t"1"\t"9"',
				// Someone the page does not follow and who looted nothing here.
				'"2/1/2026 10:04"\t"Zed"\t"Iron Ore"\t"0"\t"1"\t"9"',
				'broken'
			].join('\n')
		);
		const result = compareChestLog({
			entries,
			errors,
			pickups: [
				pickup('Aria', 'T6_BAG@2', 2),
				pickup('Aria', 'T4_ORE', 5),
				pickup('Bram', 'T4_ORE', 3),
				pickup('Bram', null, 500, { silver: true })
			],
			since: at - 1000,
			follows: (player) => player.toLowerCase() === 'bram',
			resolve
		});
		expect(result.players.map((p) => [p.player, p.missing, p.extra])).toEqual([
			['Aria', 1, 0],
			['Bram', 0, 2]
		]);
		const aria = result.players[0].lines.map((l) => [l.key, l.looted, l.deposited, l.status, l.diff]);
		expect(aria).toEqual([
			['T6_BAG#2', 2, 1, 'missing', -1],
			['T4_ORE#0', 5, 5, 'deposited', 0]
		]);
		expect(result.players[1].lines.map((l) => [l.key, l.status, l.diff])).toEqual([
			['T4_ORE#0', 'extra', 1],
			['?mystery thing', 'extra', 1]
		]);
		expect([result.entries, result.errors.length, result.unresolved]).toEqual([4, 1, ['Mystery Thing']]);
	});
});
