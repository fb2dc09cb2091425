/** The page's usage events and analytics, wired to the device storage, the shell and the build's settings. */
import { isDesktop } from '$lib/platform/bridge';
import { loadValue, saveValue } from '$lib/platform/storage/device';
import {
	ACCOUNT_API_ORIGIN,
	ANALYTICS_ORIGIN,
	ANALYTICS_WEBSITE_ID,
	DEV_TOOLS_BUILD,
	PAGE_VERSION,
	RELEASE_CHANNEL
} from '$lib/platform/build-settings';
import { localeStore } from '$lib/platform/i18n/translate.svelte';
import { analyticsConfig, trackEvent as send } from './analytics';
import { createTelemetry, SEND_TIMEOUT_MS, TELEMETRY_KEY, USAGE_EVENTS, type UsageEvent } from './usage-events';

function post(url: string, body: string, keepalive = false): Promise<{ status: number }> {
	return fetch(url, {
		method: 'POST',
		headers: { 'Content-Type': 'application/json' },
		body,
		credentials: 'omit',
		keepalive,
		signal: AbortSignal.timeout(SEND_TIMEOUT_MS)
	});
}

export const telemetry = createTelemetry({
	eligible: () => isDesktop && !DEV_TOOLS_BUILD,
	load: () => loadValue(TELEMETRY_KEY),
	save: (record) => saveValue(TELEMETRY_KEY, record),
	apiBase: ACCOUNT_API_ORIGIN,
	post: (url, body) => post(url, body),
	userAgent: () => (typeof navigator === 'undefined' ? '' : navigator.userAgent),
	randomUUID: () => crypto.randomUUID(),
	version: PAGE_VERSION,
	channel: RELEASE_CHANNEL
});

// A wrong setting stops the start with the reason, as any broken build setting should.
const config = analyticsConfig(ANALYTICS_ORIGIN, ANALYTICS_WEBSITE_ID);

let context: () => { signedIn?: boolean } | undefined = () => undefined;

/** The account module tells whether someone is signed in. */
export function setAnalyticsContext(provider: () => { signedIn?: boolean } | undefined): void {
	context = provider;
}

export function trackEvent(event: string, properties: Record<string, unknown> = {}): Promise<boolean> {
	return send(
		{
			config,
			analyticsId: () => telemetry.analyticsId(),
			common: () => {
				const signedIn = context()?.signedIn;
				return {
					app: 'desktop',
					version: PAGE_VERSION,
					channel: RELEASE_CHANNEL,
					locale: localeStore.locale,
					...(signedIn === undefined ? {} : { signed_in: signedIn })
				};
			},
			page: () => ({
				path: typeof location === 'undefined' ? '/' : location.pathname,
				language: typeof navigator === 'undefined' ? undefined : navigator.language,
				screen: typeof screen === 'undefined' ? undefined : `${screen.width}x${screen.height}`
			}),
			post: (url, body) => post(url, body, true)
		},
		event,
		properties
	);
}

/** One call for both kinds: a usage-event kind is counted for the day, any known event goes to analytics. */
export function recordUsage(event: string, data: Record<string, unknown> = {}): void {
	if ((USAGE_EVENTS as readonly string[]).includes(event)) void telemetry.record(event as UsageEvent);
	void trackEvent(event, data);
}
