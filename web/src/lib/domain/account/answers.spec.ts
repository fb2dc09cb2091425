import { describe, expect, it } from 'vitest';
import { readListPage, readListPageOrEmpty, readRow, readUser, rowData } from './answers';

describe("the account API's shared answers", () => {
	it.each([
		[
			'a page with a cursor',
			{ items: [1, { id: 'a' }], next: 'c2', extra: 1 },
			{ items: [1, { id: 'a' }], next: 'c2' }
		],
		['a last page', { items: [] }, { items: [], next: null }],
		['a cursor that is not text', { items: [], next: 7 }, { items: [], next: null }],
		['no items', { next: 'c2' }, null],
		['items that are not a list', { items: {} }, null],
		['no answer', undefined, null],
		['a text', 'items', null]
	])('reads %s', (_, body, page) => expect(readListPage(body)).toEqual(page));

	it('takes an answer without items as an empty last page where the list allows it', () => {
		expect(readListPageOrEmpty(null)).toEqual({ items: [], next: null });
		expect(readListPageOrEmpty({ items: 'x', next: 'c' })).toEqual({ items: [], next: 'c' });
		expect(readListPageOrEmpty({ items: [2] })).toEqual({ items: [2], next: null });
	});

	it('takes any object as a row, and its data without id and version', () => {
		expect(readRow({ id: 'r', version: 2, name: 'x' })).toEqual({ id: 'r', version: 2, name: 'x' });
		expect(readRow(null)).toBeNull();
		expect(readRow('row')).toBeNull();
		expect(rowData({ id: 'r', version: 2, name: 'x' })).toEqual({ name: 'x' });
	});

	it.each([
		[
			{ id: 'u1', email: 'a@b.c', name: 'A' },
			{ id: 'u1', email: 'a@b.c', name: 'A' }
		],
		[
			{ id: 'u1', name: 'A' },
			{ id: 'u1', email: null, name: 'A' }
		],
		[
			{ id: 'u1', email: null, name: '' },
			{ id: 'u1', email: null, name: '' }
		],
		[{ id: '', name: 'A' }, null],
		[{ id: 'u1', email: 3, name: 'A' }, null],
		[{ id: 'u1' }, null],
		[null, null]
	])('reads the user %j', (value, user) => expect(readUser(value)).toEqual(user));
});
