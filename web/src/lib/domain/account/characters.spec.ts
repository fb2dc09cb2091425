import { describe, expect, it } from 'vitest';
import { charactersEndpoint, normalizeCharacter } from './characters.svelte';

describe('a character row from the account', () => {
	it.each([
		[
			'a full row',
			{ id: 'c1', version: 3, name: 'Alt', guild: 'Smiths', createdAt: 7 },
			{ name: 'Alt', guild: 'Smiths', createdAt: 7 }
		],
		['a row without a guild', { id: 'c1', name: ' Alt ', createdAt: 0 }, { name: ' Alt ', createdAt: 0 }],
		['other keys left out', { id: 'main', name: 'Hero', createdAt: 2, extra: true }, { name: 'Hero', createdAt: 2 }]
	])('keeps %s as it came', (_, row, data) => {
		expect(charactersEndpoint.dataOf(row)).toEqual(data);
	});

	it.each([
		[
			'a name that is not text',
			{ id: 'c1', name: 5, guild: 'G', createdAt: 1 },
			{ name: '', guild: 'G', createdAt: 1 },
			null
		],
		['a missing name', { id: 'c1', createdAt: 1 }, { name: '', createdAt: 1 }, null],
		[
			'a guild and a time of the wrong type',
			{ id: 'c1', name: 'Alt', guild: 9, createdAt: '7' },
			{ name: 'Alt', createdAt: 0 },
			{ name: 'Alt', createdAt: 0 }
		],
		['a row that is not an object', 'junk', { name: '', createdAt: 0 }, null]
	])('reads %s as missing, so the listing hides or defaults it as before', (_, row, data, listed) => {
		const read = charactersEndpoint.dataOf(row);
		expect(read).toEqual(data);
		expect(normalizeCharacter(read)).toEqual(listed);
	});
});
