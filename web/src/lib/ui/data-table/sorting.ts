/** Sorting rules of the data table: stable, locale-aware, missing values always last. */

export type SortDir = 'asc' | 'desc';

export interface SortState {
	key: string;
	dir: SortDir;
}

export interface SortableColumn<Row> {
	key: string;
	sortable?: boolean;
	firstDir?: SortDir;
	value?: (row: Row) => unknown;
	sortValue?: (row: Row) => unknown;
}

/** The sort after a click on a column's header: its first direction, or the reverse when it already sorts. */
export function nextSort<Row>(current: SortState | null, column: SortableColumn<Row>): SortState | null {
	if (!column.sortable) return current;
	if (current?.key === column.key) return { key: column.key, dir: current.dir === 'asc' ? 'desc' : 'asc' };
	return { key: column.key, dir: column.firstDir ?? 'asc' };
}

export function isMissing(value: unknown): boolean {
	return value === null || value === undefined || value === '' || (typeof value === 'number' && Number.isNaN(value));
}

const collators = new Map<string, Intl.Collator>();
function collator(locale: string): Intl.Collator {
	let c = collators.get(locale);
	if (!c) {
		c = new Intl.Collator(locale, { numeric: true, sensitivity: 'base' });
		collators.set(locale, c);
	}
	return c;
}

/** Compares two present values: numbers numerically, anything else as text. */
export function compareValues(a: unknown, b: unknown, locale = 'en-US'): number {
	if (typeof a === 'number' && typeof b === 'number') return a - b;
	return collator(locale).compare(String(a), String(b));
}

/** The rows in sorted order; the input is not changed and ties keep their input order. */
export function sortRows<Row>(
	rows: readonly Row[],
	columns: readonly SortableColumn<Row>[],
	sort: SortState | null,
	locale = 'en-US'
): Row[] {
	const column = sort && columns.find((c) => c.key === sort.key);
	if (!sort || !column) return [...rows];
	const read = column.sortValue ?? column.value ?? ((row: Row) => (row as Record<string, unknown>)[column.key]);
	const sign = sort.dir === 'asc' ? 1 : -1;
	const keyed = rows.map((row, index) => ({ row, index, value: read(row) }));
	keyed.sort((x, y) => {
		const mx = isMissing(x.value);
		const my = isMissing(y.value);
		if (mx || my) return mx === my ? x.index - y.index : mx ? 1 : -1;
		return sign * compareValues(x.value, y.value, locale) || x.index - y.index;
	});
	return keyed.map((k) => k.row);
}
