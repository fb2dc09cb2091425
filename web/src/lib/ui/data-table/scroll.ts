/**
 * After a page change: no focus left on a row that went, the table back at its top, and its top visible just
 * under the shell's status slot. The pager keeps its focus, so that paging on with the keyboard works.
 */
export function revealTableTop(root: HTMLElement, scroller: HTMLElement | null): void {
	if (scroller?.contains(document.activeElement)) (document.activeElement as HTMLElement).blur?.();
	if (scroller) scroller.scrollTop = 0;
	const status = document.getElementById('shell-status')?.getBoundingClientRect() ?? null;
	const shell = document.querySelector<HTMLElement>('[data-slot="shell"]');
	const shellTop = shell ? parseFloat(getComputedStyle(shell).getPropertyValue('--shell-top')) || 0 : 0;
	const by = revealScroll(root.getBoundingClientRect().top, status, shellTop);
	if (by !== 0) scrollParent(root).scrollBy({ top: by });
}

/** Room left above the table once it is scrolled into view. */
const MARGIN_PX = 8;

/**
 * How far to scroll so that a table whose top is at `tableTop` shows just under the status slot; 0 when
 * its top is already visible. An empty slot is hidden and has no box: the table then goes just under the
 * header (`shellTop`), where the slot would stand.
 */
export function revealScroll(
	tableTop: number,
	status: { bottom: number; height: number } | null,
	shellTop: number
): number {
	const limit = status && status.height > 0 ? status.bottom : shellTop;
	return tableTop >= limit ? 0 : tableTop - limit - MARGIN_PX;
}

function scrollParent(node: HTMLElement): HTMLElement | Window {
	for (let el = node.parentElement; el; el = el.parentElement) {
		const overflow = getComputedStyle(el).overflowY;
		if ((overflow === 'auto' || overflow === 'scroll') && el.scrollHeight > el.clientHeight) return el;
	}
	return window;
}
