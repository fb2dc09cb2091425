/** The user's navigation choices (visible pages, favorites, folded sections, collapsed sidebar), kept on the device. */
import { loadValue, saveValue } from '$lib/platform/storage';
import { ALL_NAV_IDS, DEFAULT_VISIBLE_IDS, FOLDABLE_SECTION_KEYS } from './catalogue';
import {
	inOrder,
	readFavorites,
	readFoldedSections,
	readSidebarCollapsed,
	readVisiblePages,
	sectionsToShow,
	storedVisiblePages
} from './prefs';

export const NAV_KEYS = {
	pages: 'tq-manager:nav-pages',
	favorites: 'tq-manager:nav-favorites',
	collapsed: 'tq-manager:sidebar-collapsed',
	folded: 'tq-manager:nav-folded'
} as const;

type Pref = 'pages' | 'favorites' | 'collapsed' | 'folded';

export class NavPrefs {
	visiblePages = $state<string[]>([...DEFAULT_VISIBLE_IDS]);
	favorites = $state<string[]>([]);
	sidebarCollapsed = $state(false);
	foldedSections = $state<string[]>([]);
	readonly sections = $derived(sectionsToShow(this.visiblePages, this.favorites));
	/** True once the stored values were read; the views animate changes only from then on. */
	loaded = $state(false);

	#loading: Promise<void> | null = null;
	/** Preferences the user changed before the stored values arrived: those reads are ignored. */
	#changed = new Set<Pref>();

	isVisible = (id: string) => this.visiblePages.includes(id);
	isFavorite = (id: string) => this.favorites.includes(id);
	isFolded = (labelKey: string) => this.foldedSections.includes(labelKey);

	load(): Promise<void> {
		this.#loading ??= Promise.all([
			loadValue(NAV_KEYS.pages, null),
			loadValue(NAV_KEYS.favorites, null),
			loadValue(NAV_KEYS.collapsed, null),
			loadValue(NAV_KEYS.folded, null)
		]).then(([pages, favorites, collapsed, folded]) => {
			if (!this.#changed.has('pages')) this.visiblePages = readVisiblePages(pages);
			if (!this.#changed.has('favorites')) this.favorites = readFavorites(favorites);
			const flag = readSidebarCollapsed(collapsed);
			if (!this.#changed.has('collapsed') && flag !== null) this.sidebarCollapsed = flag;
			if (!this.#changed.has('folded')) this.foldedSections = readFoldedSections(folded);
			// After the restored values reached the page, so that restoring them does not animate.
			setTimeout(() => (this.loaded = true), 0);
		});
		return this.#loading;
	}

	setVisible(id: string, visible: boolean): Promise<unknown> {
		if (!ALL_NAV_IDS.includes(id)) return Promise.resolve();
		this.#changed.add('pages');
		this.visiblePages = toggled(this.visiblePages, id, visible, ALL_NAV_IDS);
		return saveValue(NAV_KEYS.pages, storedVisiblePages(this.visiblePages));
	}

	setFavorite(id: string, favorite: boolean): Promise<unknown> {
		if (!ALL_NAV_IDS.includes(id)) return Promise.resolve();
		this.#changed.add('favorites');
		this.favorites = toggled(this.favorites, id, favorite, ALL_NAV_IDS);
		return saveValue(NAV_KEYS.favorites, [...this.favorites]);
	}

	toggleSidebar(): Promise<unknown> {
		this.#changed.add('collapsed');
		this.sidebarCollapsed = !this.sidebarCollapsed;
		return saveValue(NAV_KEYS.collapsed, this.sidebarCollapsed);
	}

	toggleSection(labelKey: string): Promise<unknown> {
		if (!FOLDABLE_SECTION_KEYS.includes(labelKey)) return Promise.resolve();
		this.#changed.add('folded');
		this.foldedSections = toggled(this.foldedSections, labelKey, !this.isFolded(labelKey), FOLDABLE_SECTION_KEYS);
		return saveValue(NAV_KEYS.folded, [...this.foldedSections]);
	}
}

function toggled(list: readonly string[], value: string, on: boolean, order: readonly string[]): string[] {
	const next = new Set(list);
	if (on) next.add(value);
	else next.delete(value);
	return inOrder(next, order);
}

export const navPrefs = new NavPrefs();
