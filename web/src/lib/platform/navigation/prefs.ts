/** Reading and shaping the stored navigation preferences; no storage access here. */
import {
	ALL_NAV_IDS,
	DEFAULT_VISIBLE_IDS,
	FAVORITES_LABEL_KEY,
	FOLDABLE_SECTION_KEYS,
	LEGACY_KNOWN_IDS,
	NAV_SECTIONS,
	type NavIconName,
	type NavItem
} from './catalogue';

/** What tq-manager:nav-pages holds now; a plain list of ids is the older form. */
export interface StoredNavPages {
	visible: string[];
	known: string[];
}

const isStringList = (value: unknown): value is string[] =>
	Array.isArray(value) && value.every((v) => typeof v === 'string');

/** Keeps the known entries of `values`, in the order of `order`, without duplicates. */
export function inOrder(values: Iterable<string>, order: readonly string[]): string[] {
	const wanted = new Set(values);
	return order.filter((v) => wanted.has(v));
}

/**
 * The visible pages a stored value stands for. Pages that did not exist when the value was saved appear
 * in their default state, so a later version's new pages show up once.
 */
export function readVisiblePages(stored: unknown): string[] {
	let visible: string[] | null = null;
	let known: readonly string[] = ALL_NAV_IDS;
	if (Array.isArray(stored)) {
		visible = stored.filter((v): v is string => typeof v === 'string');
		known = LEGACY_KNOWN_IDS;
	} else if (stored && typeof stored === 'object') {
		const value = stored as Partial<Record<'visible' | 'known', unknown>>;
		if (isStringList(value.visible)) visible = value.visible;
		if (isStringList(value.known)) known = value.known;
	}
	if (!visible) return [...DEFAULT_VISIBLE_IDS];
	const shown = new Set(visible);
	const knownSet = new Set(known);
	for (const id of DEFAULT_VISIBLE_IDS) if (!knownSet.has(id)) shown.add(id);
	return inOrder(shown, ALL_NAV_IDS);
}

/** The value saved for the visible pages: every id is known at the moment of saving. */
export function storedVisiblePages(visible: readonly string[]): StoredNavPages {
	return { visible: inOrder(visible, ALL_NAV_IDS), known: [...ALL_NAV_IDS] };
}

export function readFavorites(stored: unknown): string[] {
	return isStringList(stored) ? inOrder(stored, ALL_NAV_IDS) : [];
}

export function readFoldedSections(stored: unknown): string[] {
	return isStringList(stored) ? inOrder(stored, FOLDABLE_SECTION_KEYS) : [];
}

export function readSidebarCollapsed(stored: unknown): boolean | null {
	return typeof stored === 'boolean' ? stored : null;
}

/** A section as the views draw it; an untitled one holds a standalone item. */
export interface ShownSection {
	key: string;
	labelKey: string | null;
	icon: NavIconName;
	favorites: boolean;
	items: NavItem[];
}

/**
 * The sections to show: favorites first, then each catalogue section with its standalone items split off
 * before it; empty sections are dropped.
 */
export function sectionsToShow(visible: readonly string[], favorites: readonly string[]): ShownSection[] {
	const isVisible = new Set(visible);
	const isFavorite = new Set(favorites);
	const result: ShownSection[] = [];
	const favoriteItems = NAV_SECTIONS.flatMap((s) => s.items).filter((i) => isVisible.has(i.id) && isFavorite.has(i.id));
	if (favoriteItems.length)
		result.push({
			key: FAVORITES_LABEL_KEY,
			labelKey: FAVORITES_LABEL_KEY,
			icon: 'Star',
			favorites: true,
			items: favoriteItems
		});
	for (const section of NAV_SECTIONS) {
		const shown = section.items.filter((i) => isVisible.has(i.id) && !isFavorite.has(i.id));
		for (const standalone of shown.filter((i) => i.standalone))
			result.push({
				key: standalone.labelKey,
				labelKey: null,
				icon: standalone.icon,
				favorites: false,
				items: [standalone]
			});
		const rest = shown.filter((i) => !i.standalone);
		if (rest.length)
			result.push({
				key: section.labelKey,
				labelKey: section.labelKey,
				icon: section.icon,
				favorites: false,
				items: rest
			});
	}
	return result;
}

export const BOTTOM_BAR_ITEMS = 5;

/** The bottom bar's pages: the first five shown ones, in the order the navigation shows them. */
export function bottomBarItems(sections: readonly ShownSection[]): NavItem[] {
	return sections.flatMap((s) => s.items).slice(0, BOTTOM_BAR_ITEMS);
}
