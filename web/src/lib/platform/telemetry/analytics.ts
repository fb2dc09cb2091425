/** Named product events with a few whitelisted properties, sent to the maker's statistics server. */
export const ANALYTICS_EVENTS: Record<string, readonly string[]> = {
	download_click: ['platform', 'from'],
	sign_in_start: ['method'],
	sign_in_done: ['method'],
	craft_item_added: ['page', 'tier', 'count'],
	craft_optimizer_run: ['page'],
	prices_loaded: ['page', 'region'],
	price_alert_created: [],
	flip_created: [],
	flip_closed: [],
	farm_site_added: [],
	player_lookup: ['kind', 'server'],
	export_done: [],
	language_changed: ['locale'],
	live_started: [],
	live_session_saved: [],
	share_image: ['kind']
};
const COMMON = ['app', 'version', 'channel', 'locale', 'signed_in'];
const SAFE_TEXT = /^[A-Za-z0-9_.@:-]{1,40}$/;

export interface AnalyticsConfig {
	origin: string;
	websiteId: string;
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/** The statistics server of the build; null when either setting is empty, an error for a wrong form. */
export function analyticsConfig(origin: string, websiteId: string): AnalyticsConfig | null {
	if (!origin || !websiteId) return null;
	let url: URL | null = null;
	try {
		url = new URL(origin);
	} catch {
		// reported below
	}
	if (
		!url ||
		url.protocol !== 'https:' ||
		url.pathname !== '/' ||
		url.search !== '' ||
		url.hash !== '' ||
		/[?#]/.test(origin)
	) {
		throw new Error(`The analytics server must be an https origin such as https://stats.example: "${origin}"`);
	}
	if (!UUID.test(websiteId)) throw new Error(`The analytics website id must be a UUID: "${websiteId}"`);
	return { origin: url.origin, websiteId: websiteId.toLowerCase() };
}

/** The allowed properties of an event whose values are of the safe forms; null for an unknown event. */
export function eventData(
	event: string,
	common: Record<string, unknown>,
	properties: Record<string, unknown>
): Record<string, string | number | boolean> | null {
	const extra = ANALYTICS_EVENTS[event];
	if (!extra) return null;
	const allowed = new Set([...COMMON, ...extra]);
	const data: Record<string, string | number | boolean> = {};
	for (const [key, value] of Object.entries({ ...common, ...properties })) {
		if (!allowed.has(key)) continue;
		if (
			typeof value === 'boolean' ||
			(typeof value === 'number' && Number.isFinite(value)) ||
			(typeof value === 'string' && SAFE_TEXT.test(value))
		) {
			data[key] = value;
		}
	}
	return data;
}

export interface AnalyticsDeps {
	config: AnalyticsConfig | null;
	analyticsId: () => Promise<string | null>;
	common: () => Record<string, unknown>;
	page: () => { path: string; language?: string; screen?: string };
	post: (url: string, body: string) => Promise<unknown>;
}

/** Builds and sends one event; every failure is dropped. Gives whether it was sent. */
export async function trackEvent(
	deps: AnalyticsDeps,
	event: string,
	properties: Record<string, unknown> = {}
): Promise<boolean> {
	const data = eventData(event, deps.common(), properties);
	if (!data || !deps.config) return false;
	try {
		const id = await deps.analyticsId();
		if (id === null) return false;
		const page = deps.page();
		const payload: Record<string, unknown> = {
			website: deps.config.websiteId,
			hostname: 'desktop',
			url: page.path || '/',
			name: event,
			data
		};
		if (page.language) payload.language = page.language;
		if (page.screen) payload.screen = page.screen;
		payload.id = id.slice(0, 50);
		await deps.post(`${deps.config.origin}/api/send`, JSON.stringify({ type: 'event', payload }));
		return true;
	} catch {
		return false;
	}
}
