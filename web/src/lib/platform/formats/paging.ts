/** Table paging. */
export const PAGE_SIZES = [25, 50, 100] as const;
export type PageSize = (typeof PAGE_SIZES)[number];

const validSize = (size: unknown): size is number => typeof size === 'number' && Number.isInteger(size) && size > 0;

export function pageCount(total: number, size: number): number {
	if (!validSize(size) || !(total > 0)) return 1;
	return Math.ceil(total / size);
}

/** The floor of the page, clamped into 1 and the page count; not a number gives 1. */
export function clampPage(page: unknown, total: number, size: number): number {
	if (typeof page !== 'number' || Number.isNaN(page)) return 1;
	return Math.min(pageCount(total, size), Math.max(1, Math.floor(page)));
}

/** Start and end (exclusive) of a page; without a valid size the whole list. */
export function pageRange(page: unknown, total: number, size: number): { start: number; end: number } {
	if (!validSize(size)) return { start: 0, end: Math.max(0, total) };
	const start = (clampPage(page, total, size) - 1) * size;
	return { start, end: Math.min(start + size, total) };
}
