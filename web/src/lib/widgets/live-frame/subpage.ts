/** The live pages' two views, "Current" and "Group": chosen in the address, remembered for the tab. */
export type LiveView = 'current' | 'group';
export const LIVE_TAB_KEY = 'tq-manager/live-tab';

/** The view of an address: `?tab=group` opens the group, any other value the current view. */
export function viewOfQuery(tab: string | null, remembered: string | null): LiveView {
	if (tab !== null) return tab === 'group' ? 'group' : 'current';
	return remembered === 'group' ? 'group' : 'current';
}

/** The address of a view: `current` drops the key, `group` sets it; the rest of the address is kept. */
export function addressOfView(url: URL, view: LiveView): string {
	const next = new URL(url);
	if (view === 'group') next.searchParams.set('tab', 'group');
	else next.searchParams.delete('tab');
	return next.pathname + next.search + next.hash;
}

const tabStorage = (): Storage | null => (typeof sessionStorage === 'undefined' ? null : sessionStorage);

export function rememberedView(): string | null {
	try {
		return tabStorage()?.getItem(LIVE_TAB_KEY) ?? null;
	} catch {
		return null;
	}
}

export function rememberView(view: LiveView) {
	try {
		tabStorage()?.setItem(LIVE_TAB_KEY, view);
	} catch {
		// A tab without storage forgets the view; the address still holds it.
	}
}
