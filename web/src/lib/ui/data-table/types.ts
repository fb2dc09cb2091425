import type { Snippet } from 'svelte';
import type { SortableColumn } from './sorting';

export interface Column<Row> extends SortableColumn<Row> {
	label?: string;
	/** Replaces the label in the header. */
	header?: Snippet;
	/** Replaces the displayed value in the cell. */
	cell?: Snippet<[Row]>;
	align?: 'start' | 'end' | 'center';
	class?: string;
	title?: string;
	/** Role in the card layout of small screens. */
	mobile?: 'title' | 'detail' | 'hidden';
}

export interface FooterRow {
	key: string;
	label: string;
	/** Texts by column key. */
	cells: Record<string, string | number>;
	class?: string;
}
