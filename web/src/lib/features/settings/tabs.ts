/** The settings page's tabs, in order, and which one a `section` query names. */
export const SETTINGS_TABS = [
	{ id: 'general', labelKey: 'settings.categories.general' },
	{ id: 'market', labelKey: 'settings.categories.market' },
	{ id: 'menu', labelKey: 'settings.categories.menu' },
	{ id: 'characters', labelKey: 'settings.categories.characters' },
	{ id: 'saved', labelKey: 'settings.categories.savedSets' },
	{ id: 'live', labelKey: 'settings.categories.live' },
	{ id: 'alerts', labelKey: 'alerts.settings.title' },
	{ id: 'account', labelKey: 'settings.categories.account' },
	{ id: 'data', labelKey: 'settings.categories.data' },
	{ id: 'about', labelKey: 'onboarding.about.title' }
] as const;

export type SettingsTab = (typeof SETTINGS_TABS)[number]['id'];

/** The tab a query value names, or null for anything else. */
export function tabOfSection(section: string | null): SettingsTab | null {
	return SETTINGS_TABS.find((tab) => tab.id === section)?.id ?? null;
}
