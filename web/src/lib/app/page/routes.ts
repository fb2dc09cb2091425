/**
 * The page's route table: for every route, the message namespaces it needs before it renders, whether it is
 * a tool (tool layout: the frame fills the window, only the main area scrolls) or a page (document layout),
 * and the message key of its title. Paths are written without the locale prefix.
 */
export type RouteLayout = 'tool' | 'page';

export interface RouteInfo {
	path: string;
	layout: RouteLayout;
	namespaces: readonly string[];
	/** Message key of the page title; guides carry their own title. */
	titleKey: string | null;
}

export const BASE_NAMESPACES = ['common', 'header', 'nav', 'seo'] as const;

export const ROUTES = {
	home: { path: '/', layout: 'page', namespaces: ['home'], titleKey: 'seo.home.title' },
	battles: {
		path: '/battles',
		layout: 'tool',
		namespaces: ['battles', 'common', 'guild', 'profile'],
		titleKey: 'nav.battles'
	},
	crafting: {
		path: '/crafting',
		layout: 'tool',
		namespaces: ['common', 'crafting', 'lists', 'production', 'refining'],
		titleKey: 'nav.crafting'
	},
	dashboard: {
		path: '/dashboard',
		layout: 'tool',
		namespaces: ['common', 'crafting', 'dashboard', 'summary', 'live', 'liveSummary'],
		titleKey: 'nav.dashboard'
	},
	farming: {
		path: '/farming',
		layout: 'tool',
		namespaces: ['common', 'crafting', 'farming', 'islands', 'lists', 'production', 'refining'],
		titleKey: 'nav.farming'
	},
	flips: {
		path: '/flips',
		layout: 'tool',
		namespaces: ['common', 'crafting', 'flips', 'nav', 'sales', 'summary', 'live'],
		titleKey: 'nav.flips'
	},
	guides: { path: '/guides', layout: 'page', namespaces: [], titleKey: 'seo.guides.title' },
	guide: { path: '/guides/[slug]', layout: 'page', namespaces: [], titleKey: null },
	guild: {
		path: '/guild',
		layout: 'tool',
		namespaces: ['battles', 'common', 'crafting', 'dashboard', 'guild', 'profile'],
		titleKey: 'nav.guild'
	},
	islands: { path: '/islands', layout: 'tool', namespaces: ['common', 'islands'], titleKey: 'nav.islands' },
	journal: { path: '/journal', layout: 'tool', namespaces: ['common', 'journal'], titleKey: 'nav.journal' },
	labor: {
		path: '/labor',
		layout: 'tool',
		namespaces: ['common', 'crafting', 'labor', 'lists', 'refining'],
		titleKey: 'nav.labor'
	},
	liveDungeons: {
		path: '/live/dungeons',
		layout: 'tool',
		namespaces: ['common', 'crafting', 'header', 'live', 'liveSummary', 'session'],
		titleKey: 'nav.liveDungeons'
	},
	liveGathering: {
		path: '/live/gathering',
		layout: 'tool',
		namespaces: ['common', 'crafting', 'header', 'live', 'liveSummary', 'session'],
		titleKey: 'nav.liveGathering'
	},
	liveLoot: {
		path: '/live/loot',
		layout: 'tool',
		namespaces: ['common', 'crafting', 'header', 'live', 'liveSummary', 'session'],
		titleKey: 'nav.liveLoot'
	},
	livePve: {
		path: '/live/pve',
		layout: 'tool',
		namespaces: ['common', 'crafting', 'header', 'live', 'liveSummary', 'session'],
		titleKey: 'nav.livePve'
	},
	livePvp: {
		path: '/live/pvp',
		layout: 'tool',
		namespaces: ['common', 'crafting', 'header', 'live', 'liveSummary', 'session'],
		titleKey: 'nav.livePvp'
	},
	liveStream: {
		path: '/live/stream',
		layout: 'tool',
		namespaces: ['common', 'live', 'liveOverlay'],
		titleKey: 'nav.liveStream'
	},
	liveSummary: {
		path: '/live/summary',
		layout: 'tool',
		namespaces: ['common', 'live', 'session', 'summary', 'liveSummary'],
		titleKey: 'nav.liveSummary'
	},
	maps: { path: '/maps', layout: 'tool', namespaces: ['common', 'crafting', 'maps'], titleKey: 'nav.maps' },
	prices: {
		path: '/prices',
		layout: 'tool',
		namespaces: ['alerts', 'common', 'crafting', 'dashboard', 'nav', 'prices', 'refining'],
		titleKey: 'nav.prices'
	},
	privacy: { path: '/privacy', layout: 'page', namespaces: ['privacy'], titleKey: 'privacy.title' },
	production: {
		path: '/production',
		layout: 'tool',
		namespaces: ['common', 'crafting', 'summary', 'production'],
		titleKey: 'nav.production'
	},
	profile: {
		path: '/profile',
		layout: 'tool',
		namespaces: ['battles', 'common', 'crafting', 'dashboard', 'profile'],
		titleKey: 'nav.profile'
	},
	refining: {
		path: '/refining',
		layout: 'tool',
		namespaces: ['common', 'crafting', 'lists', 'refining'],
		titleKey: 'nav.refining'
	},
	settings: {
		path: '/settings',
		layout: 'tool',
		namespaces: [
			'alerts',
			'common',
			'crafting',
			'header',
			'live',
			'nav',
			'onboarding',
			'prices',
			'session',
			'settings'
		],
		titleKey: 'settings.title'
	},
	toolbox: {
		path: '/toolbox',
		layout: 'tool',
		namespaces: ['common', 'crafting', 'gold', 'toolbox'],
		titleKey: 'nav.toolbox'
	}
} as const satisfies Record<string, RouteInfo>;

export type RouteName = keyof typeof ROUTES;
