import { describe, expect, it, vi } from 'vitest';
import { analyticsConfig, eventData, trackEvent, type AnalyticsDeps } from './analytics';
import { createTelemetry, normalizeRecord, platformOf, type TelemetryDeps } from './usage-events';

const LINUX = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15';
const ID = '3b241101-e2bb-4255-8caf-4136c566a962';

function setup(stored: unknown, extra: Partial<TelemetryDeps> = {}) {
	const posts: { url: string; body: unknown }[] = [];
	const saved: unknown[] = [];
	let status = 200;
	const deps: TelemetryDeps = {
		eligible: () => true,
		load: async () => stored,
		save: async (r) => void saved.push(structuredClone(r)),
		apiBase: 'https://api.example',
		post: async (url, body) => (posts.push({ url, body: JSON.parse(body) }), { status }),
		userAgent: () => LINUX,
		randomUUID: () => ID,
		version: '1.0.0',
		channel: 'stable',
		...extra
	};
	return { t: createTelemetry(deps), posts, saved, fail: (s: number) => (status = s) };
}

describe('usage events', () => {
	it('sends once per kind and UTC day, and again on the next day', async () => {
		const { t, posts, saved } = setup({ enabled: true });
		const late = Date.parse('2026-12-16T23:59:00Z');
		expect(await t.record('app_open', late)).toBe(true);
		expect(await t.record('app_open', late + 30000)).toBe(false);
		expect(await t.record('app_open', late + 120000)).toBe(true);
		expect(posts[0]).toEqual({
			url: 'https://api.example/telemetry',
			body: { installId: ID, event: 'app_open', version: '1.0.0', platform: 'linux', channel: 'stable' }
		});
		expect(Object.keys(posts[0].body as object)).toEqual(['installId', 'event', 'version', 'platform', 'channel']);
		expect(saved.at(-1)).toEqual({ installId: ID, enabled: true, sent: { app_open: '2026-12-17' } });
		expect(await t.record('other_event', late)).toBe(false);
	});

	it('sends nothing and makes no id while off (the default), outside the shell or without an API', async () => {
		for (const [stored, extra] of [
			[undefined, {}],
			[{ enabled: 'yes' }, {}],
			[{ enabled: true }, { eligible: () => false }],
			[{ enabled: true }, { apiBase: '' }]
		] as const) {
			const { t, posts, saved } = setup(stored, extra);
			expect(await t.record('app_open')).toBe(false);
			expect(posts).toEqual([]);
			expect(saved).toEqual([]);
		}
		const off = setup(undefined);
		expect(await off.t.analyticsId()).toBeNull();
	});

	it('waits 300 s after a failed send, however often the event comes', async () => {
		const { t, posts, fail } = setup({ enabled: true, installId: ID });
		fail(503);
		const at = Date.parse('2026-12-16T10:00:00Z');
		expect(await t.record('live_captured', at)).toBe(false);
		fail(200);
		for (const later of [1000, 100000, 299999]) expect(await t.record('live_captured', at + later)).toBe(false);
		expect(posts).toHaveLength(1);
		expect(await t.record('live_captured', at + 300000)).toBe(true);
	});

	it('reads stored records and user agents', () => {
		expect(
			normalizeRecord({
				installId: 'nope',
				enabled: true,
				sent: { app_open: '2026-1-1', live_started: '2026-01-01', other: '2026-01-01' }
			})
		).toEqual({
			installId: null,
			enabled: true,
			sent: { live_started: '2026-01-01' }
		});
		expect(
			['Windows NT 10.0', 'Macintosh; Intel Mac OS X', LINUX, 'Linux; Android 14', 'FreeBSD'].map(platformOf)
		).toEqual(['windows', 'macos', 'linux', null, null]);
	});
});

describe('analytics', () => {
	const config = analyticsConfig('https://stats.example', ID.toUpperCase());

	it('accepts only an https origin and a UUID', () => {
		expect(config).toEqual({ origin: 'https://stats.example', websiteId: ID });
		expect(analyticsConfig('', ID)).toBeNull();
		expect(() => analyticsConfig('http://stats.example', ID)).toThrow('https origin');
		expect(() => analyticsConfig('https://stats.example/x', ID)).toThrow('https origin');
		expect(() => analyticsConfig('https://stats.example', 'abc')).toThrow('UUID');
	});

	it('keeps only allowed keys with safe values', () => {
		expect(
			eventData(
				'prices_loaded',
				{ app: 'desktop', locale: 'EN-US' },
				{ page: 'a b', region: 'x'.repeat(41), extra: 'y' }
			)
		).toEqual({
			app: 'desktop',
			locale: 'EN-US'
		});
		expect(eventData('craft_item_added', {}, { page: 'crafting', tier: 'T4', count: 3, bad: NaN })).toEqual({
			page: 'crafting',
			tier: 'T4',
			count: 3
		});
		expect(eventData('unknown', {}, {})).toBeNull();
	});

	it('sends the event with the installation id, and nothing without consent', async () => {
		const post = vi.fn(async () => ({}));
		const deps: AnalyticsDeps = {
			config,
			analyticsId: async () => ID,
			common: () => ({ app: 'desktop', signed_in: false }),
			page: () => ({ path: '/prices', language: 'de', screen: '1440x900' }),
			post
		};
		expect(await trackEvent(deps, 'sign_in_start', { method: 'email' })).toBe(true);
		expect(post).toHaveBeenCalledWith(
			'https://stats.example/api/send',
			JSON.stringify({
				type: 'event',
				payload: {
					website: ID,
					hostname: 'desktop',
					url: '/prices',
					name: 'sign_in_start',
					data: { app: 'desktop', signed_in: false, method: 'email' },
					language: 'de',
					screen: '1440x900',
					id: ID
				}
			})
		);
		expect(await trackEvent({ ...deps, analyticsId: async () => null }, 'sign_in_start')).toBe(false);
		expect(await trackEvent({ ...deps, config: null }, 'sign_in_start')).toBe(false);
		expect(await trackEvent({ ...deps, post: async () => Promise.reject(new Error('x')) }, 'flip_created')).toBe(false);
		expect(post).toHaveBeenCalledTimes(1);
	});
});
