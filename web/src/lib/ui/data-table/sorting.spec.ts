import { describe, expect, it } from 'vitest';
import { nextSort, sortRows, type SortableColumn } from './sorting';
import { revealScroll } from './scroll';

interface Row {
	name: string | null;
	qty?: number | null;
}

const columns: SortableColumn<Row>[] = [
	{ key: 'name', sortable: true, value: (r) => r.name },
	{ key: 'qty', sortable: true, firstDir: 'desc', value: (r) => r.qty },
	{ key: 'note' }
];

describe('header clicks', () => {
	it('sort in the first direction, then reverse', () => {
		const byName = nextSort(null, columns[0]);
		expect(byName).toEqual({ key: 'name', dir: 'asc' });
		expect(nextSort(byName, columns[0])).toEqual({ key: 'name', dir: 'desc' });
		expect(nextSort(byName, columns[1])).toEqual({ key: 'qty', dir: 'desc' });
		expect(nextSort(byName, columns[2])).toBe(byName);
	});
});

describe('sorting rows', () => {
	const names = (rows: Row[]) => rows.map((r) => r.name);

	it('compares text numerically, ignoring case and accents', () => {
		const rows: Row[] = [
			{ name: 'item 10' },
			{ name: 'Élan' },
			{ name: 'item 9' },
			{ name: 'elan' },
			{ name: 'Apple' }
		];
		expect(names(sortRows(rows, columns, { key: 'name', dir: 'asc' }))).toEqual([
			'Apple',
			'Élan',
			'elan',
			'item 9',
			'item 10'
		]);
		// Ties keep their input order in both directions.
		expect(names(sortRows(rows, columns, { key: 'name', dir: 'desc' }))).toEqual([
			'item 10',
			'item 9',
			'Élan',
			'elan',
			'Apple'
		]);
	});

	it('puts missing values last in both directions', () => {
		const rows: Row[] = [
			{ name: 'a', qty: null },
			{ name: 'b', qty: 3 },
			{ name: 'c', qty: Number.NaN },
			{ name: 'd', qty: 20 },
			{ name: 'e' },
			{ name: 'f', qty: 3 }
		];
		expect(names(sortRows(rows, columns, { key: 'qty', dir: 'asc' }))).toEqual(['b', 'f', 'd', 'a', 'c', 'e']);
		expect(names(sortRows(rows, columns, { key: 'qty', dir: 'desc' }))).toEqual(['d', 'b', 'f', 'a', 'c', 'e']);
		const text: Row[] = [{ name: '' }, { name: 'z' }, { name: null }, { name: 'a' }];
		expect(names(sortRows(text, columns, { key: 'name', dir: 'desc' }))).toEqual(['z', 'a', '', null]);
	});

	it('prefers the sort value and leaves the input alone', () => {
		const rows: Row[] = [
			{ name: 'x', qty: 1 },
			{ name: 'y', qty: 2 }
		];
		const byNegQty: SortableColumn<Row>[] = [
			{ key: 'qty', sortable: true, value: (r) => r.qty, sortValue: (r) => -(r.qty ?? 0) }
		];
		expect(names(sortRows(rows, byNegQty, { key: 'qty', dir: 'asc' }))).toEqual(['y', 'x']);
		expect(names(rows)).toEqual(['x', 'y']);
		expect(sortRows(rows, columns, { key: 'unknown', dir: 'asc' })).toEqual(rows);
	});
});

describe('bringing the table top into view after a page change', () => {
	it.each([
		['already below the shown status slot', 200, { bottom: 120, height: 40 }, 80, 0],
		['hidden under the shown status slot', 50, { bottom: 120, height: 40 }, 80, 50 - 120 - 8],
		['hidden under the header while the slot is empty', 30, { bottom: 0, height: 0 }, 56, 30 - 56 - 8],
		['visible under the header while the slot is empty', 60, { bottom: 0, height: 0 }, 56, 0],
		['above the window without any shell', -300, null, 0, -308]
	] as const)('%s', (_, top, status, shellTop, expected) => expect(revealScroll(top, status, shellTop)).toBe(expected));
});
