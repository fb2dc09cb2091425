/**
 * Settings of the build for the page's outside services. Each is empty unless the build sets its VITE_*
 * variable, and an empty setting turns its service off.
 */
const env = import.meta.env;
const setting = (value: string | undefined) => (value ?? '').trim();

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
