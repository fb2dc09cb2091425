/** Document titles and the notes that tell web visitors which pages need the desktop program. */
import type { Translate } from '$lib/platform/i18n/catalogue.svelte';

export const SITE_NAME = 'Tolvane Manager';
const MAX_TITLE = 60;

/** "Tolvane Manager — Title" at home, "Title — Tolvane Manager" elsewhere, the bare title when too long. */
export function documentTitle(title: string, isHome: boolean): string {
	if (!title) return SITE_NAME;
	if (isHome) return `${SITE_NAME} — ${title}`;
	const full = `${title} — ${SITE_NAME}`;
	return [...full].length > MAX_TITLE ? title : full;
}

export type DesktopNeed = 'required' | 'recommended';

export const DESKTOP_NEED: Readonly<Record<string, DesktopNeed>> = {
	livePve: 'required',
	livePvp: 'required',
	liveGathering: 'required',
	liveDungeons: 'required',
	liveLoot: 'required',
	liveSummary: 'required',
	liveStream: 'required',
	journal: 'required',
	flips: 'recommended',
	crafting: 'recommended',
	prices: 'recommended',
	dashboard: 'recommended',
	maps: 'recommended',
	islands: 'recommended'
};

/** The web visitor's note for a page; empty inside the desktop program or for pages that need nothing. */
export function desktopNeedNote(t: Translate, page: string, isDesktop = true): string {
	if (isDesktop) return '';
	const need = DESKTOP_NEED[page];
	if (!need) return '';
	return t(`seo.desktopNeed.${need}`, { reason: t(`seo.${page}.desktop`) });
}
