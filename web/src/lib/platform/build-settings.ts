/**
 * The page's build settings: the addresses of the outside services it talks to, links to or loads from.
 * Each is read from its VITE_* variable, and an empty setting turns its service off. Those the program names
 * too (its content security policy and HTTP scope are made from them) come from the program's build settings
 * file (plugins/build-settings.js puts them here); the page's own are set in web/.env, which a build's
 * environment overrides.
 */
const env = import.meta.env;
const setting = (value: string | undefined) => (value ?? '').trim();

/** The market-data statistics API of each price region. */
export const MARKET_DATA_HOSTS = {
	europe: setting(env.VITE_MARKET_DATA_HOST_EUROPE),
	america: setting(env.VITE_MARKET_DATA_HOST_AMERICA),
	asia: setting(env.VITE_MARKET_DATA_HOST_ASIA)
} as const;
/** Where the desktop program's installers are downloaded; the overlay's badge shows its host. */
export const DOWNLOAD_ORIGIN = setting(env.VITE_DOWNLOAD_ORIGIN);
/** The game's item render service: "/v1/item/{market id}.png". */
export const ITEM_RENDER_ORIGIN = setting(env.VITE_ITEM_RENDER_ORIGIN);
export const DISCORD_URL = setting(env.VITE_DISCORD_URL);
/** Where the game's maker states its position on tools that read the game's network traffic. */
export const MAKER_STATEMENT_URL = setting(env.VITE_MAKER_STATEMENT_URL);
/** Where the world map's minimap images lie: "{origin}/{version}/{technical name}.webp". */
export const MAP_ASSETS_ORIGIN = setting(env.VITE_MAP_ASSETS_ORIGIN);
export const MAP_ASSETS_VERSION = setting(env.VITE_MAP_ASSETS_VERSION) || '1';

/** The maker's account API (sign-in, synced data, usage events). */
export const ACCOUNT_API_ORIGIN = setting(env.VITE_ACCOUNT_API_ORIGIN);
/** The maker's web site, which serves the captcha relay page. */
export const WEBSITE_ORIGIN = setting(env.VITE_WEBSITE_ORIGIN);
export const CAPTCHA_SITE_KEY = setting(env.VITE_CAPTCHA_SITE_KEY);
/** The crash-report service's host; the key has the same default as the native side's. */
export const CRASH_REPORT_HOST = setting(env.VITE_CRASH_REPORT_HOST);
export const CRASH_REPORT_KEY = setting(env.VITE_CRASH_REPORT_KEY) || 'e4b19c07d2f86a35b0c7e912f48d6a0b';
export const CRASH_REPORT_PROJECT = '4';
/** The statistics server of the analytics events and its website id. */
export const ANALYTICS_ORIGIN = setting(env.VITE_ANALYTICS_ORIGIN);
export const ANALYTICS_WEBSITE_ID = setting(env.VITE_ANALYTICS_WEBSITE_ID);

/** The release repository's web pages and its API (the release notes of a tag). */
export const RELEASE_REPO_URL = setting(env.VITE_RELEASE_REPO).replace(/\/+$/, '');
export const RELEASE_API_URL = setting(env.VITE_RELEASE_API).replace(/\/+$/, '');

/** The program's version: the native side reports the same one, both read from package.json. */
export const PAGE_VERSION: string = __TQ_VERSION__;
export const RELEASE_CHANNEL: string = setting(env.VITE_RELEASE_CHANNEL) || 'stable';
/** A development-tools build (vite dev) reports and counts nothing. */
export const DEV_TOOLS_BUILD: boolean = env.DEV === true;

/** The crash-report endpoint, or '' when no host is set. */
export function crashReportDsn(host = CRASH_REPORT_HOST, key = CRASH_REPORT_KEY): string {
	if (!host) return '';
	const scheme = /^https?:\/\//.test(host) ? '' : 'https://';
	const url = new URL(scheme + host);
	return `${url.protocol}//${key}@${url.host}/${CRASH_REPORT_PROJECT}`;
}

/** The market-data project's page that explains the game's encrypted market answers ('' hides the link). */
export const MARKET_ENCRYPTION_HELP_URL = setting(env.VITE_MARKET_ENCRYPTION_HELP_URL);
/** The capture driver's download page, linked from a capture error on Windows ('' hides the link). */
export const CAPTURE_DRIVER_URL = setting(env.VITE_CAPTURE_DRIVER_URL);
/** The game's public game-info API hosts and killboard sites, per region (empty: the killboard pages stay idle). */
export const GAME_INFO_HOSTS = {
	Europe: setting(env.VITE_GAME_INFO_HOST_EUROPE),
	Americas: setting(env.VITE_GAME_INFO_HOST_AMERICAS),
	Asia: setting(env.VITE_GAME_INFO_HOST_ASIA)
} as const;
export const KILLBOARD_SITES = {
	Europe: setting(env.VITE_KILLBOARD_SITE_EUROPE),
	Americas: setting(env.VITE_KILLBOARD_SITE_AMERICAS),
	Asia: setting(env.VITE_KILLBOARD_SITE_ASIA)
} as const;
