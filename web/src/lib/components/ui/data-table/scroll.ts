/** After a page change: the table back at its top, and its top visible just under the shell's status slot. */
export function revealTableTop(root: HTMLElement, scroller: HTMLElement | null): void {
	if (root.contains(document.activeElement)) (document.activeElement as HTMLElement).blur?.();
	if (scroller) scroller.scrollTop = 0;
	const limit = document.getElementById('shell-status')?.getBoundingClientRect().bottom ?? 0;
	const top = root.getBoundingClientRect().top;
	if (top >= limit) return;
	const parent = scrollParent(root);
	parent.scrollBy({ top: top - limit - 8 });
}

function scrollParent(node: HTMLElement): HTMLElement | Window {
	for (let el = node.parentElement; el; el = el.parentElement) {
		const overflow = getComputedStyle(el).overflowY;
		if ((overflow === 'auto' || overflow === 'scroll') && el.scrollHeight > el.clientHeight) return el;
	}
	return window;
}
