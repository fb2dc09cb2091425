export { default as DataTable } from './data-table.svelte';
export {
	nextSort,
	sortRows,
	compareValues,
	isMissing,
	type SortDir,
	type SortState,
	type SortableColumn
} from './sorting';
export type { Column, FooterRow } from './types';
