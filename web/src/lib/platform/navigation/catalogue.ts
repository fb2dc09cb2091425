/** The pages the navigation knows, grouped into sections, in the order they are shown. */

export type NavIconName =
	| 'Hammer'
	| 'SquaresFour'
	| 'ChartLineUp'
	| 'Fire'
	| 'Plant'
	| 'Users'
	| 'Coins'
	| 'ArrowsLeftRight'
	| 'Wrench'
	| 'Map'
	| 'TreePalm'
	| 'BookOpenText'
	| 'Broadcast'
	| 'ChartBar'
	| 'Skull'
	| 'Sword'
	| 'Axe'
	| 'CastleTurret'
	| 'Package'
	| 'User'
	| 'Shield'
	| 'Books'
	| 'GearSix'
	| 'Star';

export interface NavItem {
	id: string;
	icon: NavIconName;
	labelKey: string;
	/** Route name without the locale prefix. */
	to: string;
	/** Shown as a section of its own. */
	standalone?: boolean;
}

export interface NavSection {
	labelKey: string;
	icon: NavIconName;
	defaultVisible: boolean;
	items: NavItem[];
}

const item = (id: string, icon: NavIconName, to: string, labelKey: string, standalone = false): NavItem =>
	standalone ? { id, icon, to, labelKey, standalone } : { id, icon, to, labelKey };

export const NAV_SECTIONS: readonly NavSection[] = [
	{
		labelKey: 'nav.sections.craft',
		icon: 'Hammer',
		defaultVisible: true,
		items: [
			item('dashboard', 'SquaresFour', 'dashboard', 'nav.dashboard', true),
			item('production', 'ChartLineUp', 'production', 'nav.production'),
			item('crafting', 'Hammer', 'crafting', 'nav.crafting'),
			item('refining', 'Fire', 'refining', 'nav.refining'),
			item('farming', 'Plant', 'farming', 'nav.farming'),
			item('labor', 'Users', 'labor', 'nav.labor')
		]
	},
	{
		labelKey: 'nav.sections.trading',
		icon: 'Coins',
		defaultVisible: true,
		items: [item('prices', 'Coins', 'prices', 'nav.prices'), item('flips', 'ArrowsLeftRight', 'flips', 'nav.flips')]
	},
	{
		labelKey: 'nav.sections.tool',
		icon: 'Wrench',
		defaultVisible: true,
		items: [
			item('maps', 'Map', 'maps', 'nav.maps'),
			item('toolbox', 'Wrench', 'toolbox', 'nav.toolbox'),
			item('islands', 'TreePalm', 'islands', 'nav.islands'),
			item('journal', 'BookOpenText', 'journal', 'nav.journal')
		]
	},
	{
		labelKey: 'nav.sections.live',
		icon: 'Broadcast',
		defaultVisible: true,
		items: [
			item('live-summary', 'ChartBar', 'live/summary', 'nav.liveSummary'),
			item('live-pve', 'Skull', 'live/pve', 'nav.livePve'),
			item('live-pvp', 'Sword', 'live/pvp', 'nav.livePvp'),
			item('live-gathering', 'Axe', 'live/gathering', 'nav.liveGathering'),
			item('live-dungeons', 'CastleTurret', 'live/dungeons', 'nav.liveDungeons'),
			item('live-loot', 'Package', 'live/loot', 'nav.liveLoot'),
			item('live-stream', 'Broadcast', 'live/stream', 'nav.liveStream')
		]
	},
	{
		labelKey: 'nav.sections.statistics',
		icon: 'ChartBar',
		defaultVisible: false,
		items: [
			item('profile', 'User', 'profile', 'nav.profile'),
			item('guild', 'Shield', 'guild', 'nav.guild'),
			item('battles', 'Sword', 'battles', 'nav.battles')
		]
	}
];

export const GUIDES_ITEM: NavItem = item('guides', 'Books', 'guides', 'seo.guides.title');
export const SETTINGS_ITEM: NavItem = item('settings', 'GearSix', 'settings', 'nav.settings');

export const FAVORITES_LABEL_KEY = 'nav.sections.favorites';

/** Every page id, in catalogue order. */
export const ALL_NAV_IDS: readonly string[] = NAV_SECTIONS.flatMap((s) => s.items.map((i) => i.id));

/** The pages shown when nothing was chosen: all items of the default-visible sections. */
export const DEFAULT_VISIBLE_IDS: readonly string[] = NAV_SECTIONS.filter((s) => s.defaultVisible).flatMap((s) =>
	s.items.map((i) => i.id)
);

/** The pages that existed when the visible pages were saved as a plain list. */
export const LEGACY_KNOWN_IDS: readonly string[] = ['dashboard', 'crafting', 'farming', 'profile', 'guild', 'battles'];

/** Section label keys in the order folded sections are kept: favorites first. */
export const FOLDABLE_SECTION_KEYS: readonly string[] = [FAVORITES_LABEL_KEY, ...NAV_SECTIONS.map((s) => s.labelKey)];

/** The navigation item whose route equals a path (leading and trailing slashes ignored). */
export function navItemForPath(path: string): NavItem | undefined {
	const trimmed = path.replace(/^\/+|\/+$/g, '');
	for (const section of NAV_SECTIONS) {
		const found = section.items.find((i) => i.to === trimmed);
		if (found) return found;
	}
	if (GUIDES_ITEM.to === trimmed) return GUIDES_ITEM;
	if (SETTINGS_ITEM.to === trimmed) return SETTINGS_ITEM;
	return undefined;
}
