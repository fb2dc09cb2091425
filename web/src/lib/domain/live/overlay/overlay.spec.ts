import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { gameItemName, loadItemLocale } from '$lib/domain/game-data/item-names.svelte';
import { ShellError } from '$lib/platform/bridge/shell-error';
import { LOCALE_IDS } from '$lib/platform/i18n/locales';
import { defaultOverlayConfig, fitFactor, normaliseOverlayConfig, sourceSize, type OverlayConfig } from './config';
import { demoContext, DEMO_SINCE } from './demo';
import { LiveOverlay, PUBLISH_DELAY_MS, type OverlayPorts } from './overlay.svelte';
import {
	buildOverlayView,
	estimateItemIds,
	gearAndLosses,
	lootValue,
	translateOverlayView,
	type OverlayContext,
	type SectionView
} from './view';

describe('overlay configuration', () => {
	it.each([
		[
			'sections with duplicates and unknown names',
			{ sections: ['meter', 'meter', 'x'] },
			(c: OverlayConfig) => c.sections,
			['meter', 'stats', 'loot']
		],
		[
			'kills and deaths as one figure',
			{ stats: { fields: ['kills', 'deaths', 'fame'] } },
			(c: OverlayConfig) => c.stats.fields,
			['kd', 'fame']
		],
		['an empty figure list stays empty', { stats: { fields: [] } }, (c: OverlayConfig) => c.stats.fields, []],
		['a scale above the range', { look: { scale: 5 } }, (c: OverlayConfig) => c.look.scale, 1.6],
		['a fractional radius', { look: { radius: 3.5 } }, (c: OverlayConfig) => c.look.radius, 10],
		['players clamped', { meter: { players: 40 } }, (c: OverlayConfig) => c.meter.players, 10],
		['an unknown tier', { loot: { minTier: 3 } }, (c: OverlayConfig) => c.loot.minTier, 4],
		['a block that is not an object', { loot: 'big' }, (c: OverlayConfig) => c.loot, defaultOverlayConfig().loot],
		['a configuration that is not an object', 'x', (c: OverlayConfig) => c, defaultOverlayConfig()]
	])('reads %s', (_name, raw, pick, expected) => {
		expect(pick(normaliseOverlayConfig(raw))).toEqual(expected);
	});

	it('sizes the OBS source and fits the preview', () => {
		expect(sourceSize({ layout: 'vertical', scale: 1.05 })).toEqual({ width: 370, height: 798 });
		expect(sourceSize({ layout: 'horizontal', scale: 1 })).toEqual({ width: 928, height: 440 });
		// The largest column is 564 × 1216: a 500 px wide area fits it at (500 - 24) / 564; the height counts on wide screens only.
		expect(fitFactor({ layout: 'vertical', areaWidth: 500, areaHeight: 100, wide: false })).toBeCloseTo(476 / 564);
		expect(fitFactor({ layout: 'vertical', areaWidth: 900, areaHeight: 5000, wide: true })).toBe(1);
		expect(fitFactor({ layout: 'vertical', areaWidth: 2000, areaHeight: 632, wide: true })).toBeCloseTo(608 / 1216);
		expect(fitFactor({ layout: 'vertical', areaWidth: 0, areaHeight: 0, wide: true })).toBe(1);
	});
});

const names = (id: string) => ({ T7_RELIC: 'Relic' })[id] ?? null;
const section = <K extends SectionView['kind']>(view: { sections: SectionView[] }, kind: K) =>
	view.sections.find((s) => s.kind === kind) as Extract<SectionView, { kind: K }> | undefined;

describe('overlay view', () => {
	const demo = demoContext(names);

	it('ranks the group by the chosen metric with shares and the player highlighted', () => {
		const config = normaliseOverlayConfig({ meter: { enabled: true, metric: 'heal', players: 2 } });
		const meter = section(buildOverlayView(demo, config), 'meter');
		expect(meter).toMatchObject({
			titleKey: 'liveOverlay.metric.heal',
			rows: [
				{ name: 'Sennet', percent: '96%', bar: 1 },
				{ name: 'Torvald', percent: '4%' }
			]
		});
		const dps = section(buildOverlayView(demo, normaliseOverlayConfig({ meter: { enabled: true } })), 'meter');
		expect(dps && 'rows' in dps && dps.rows.find((r) => r.me)?.name).toBe('Mirabeth');
	});

	it('counts every player row as the group when nobody is known', () => {
		const context: OverlayContext = {
			...demo,
			snapshot: {
				damageMeter: [
					{ source: { kind: 'player', name: 'Lone' }, dps: 5 },
					{ source: { kind: 'mob', name: 'Wolf' }, dps: 9 }
				]
			}
		};
		const meter = section(buildOverlayView(context, normaliseOverlayConfig({ meter: { enabled: true } })), 'meter');
		expect(meter && 'rows' in meter && meter.rows.map((r) => r.name)).toEqual(['Lone']);
	});

	it('lists the player own loot newest first above the tier and value floors', () => {
		const loot = section(
			buildOverlayView(demo, normaliseOverlayConfig({ loot: { minTier: 6, minValue: 20000 } })),
			'loot'
		);
		// The first member's relic, the silver row and the tier-5 hides are left out; 12 runes make 24000.
		expect(loot && 'rows' in loot && loot.rows.map((r) => [r.key, r.name, r.tier, r.quantity])).toEqual([
			['l:1790002100000:7', 'Relic', 'T7', null],
			['l:1790001800000:6', 'T6_MAIN_FIRESTAFF', 'T6', null],
			['l:1790001200000:4', 'T7_RUNE', 'T7', '×12'],
			['l:1790000600000:2', 'T6_SOUL', 'T6', null]
		]);
	});

	it('drops the stats block without figures, and shows a dash for a missing figure', () => {
		expect(section(buildOverlayView(demo, normaliseOverlayConfig({ stats: { fields: [] } })), 'stats')).toBeUndefined();
		const stats = section(
			buildOverlayView(
				{ ...demo, stats: null },
				normaliseOverlayConfig({ stats: { fields: ['silver', 'kd', 'duration'] } })
			),
			'stats'
		);
		expect(stats && 'tiles' in stats && stats.tiles.map((t) => [t.key, t.value, t.tone])).toEqual([
			['silver', '—', 'silver'],
			['kd', '2 / 0', null],
			['duration', '—', null]
		]);
	});

	it('values loot since the start, or the session take when there is one', () => {
		// Souls 45000, runes 12 × 2000, firestaff 70000, relic 120000 and hides 20 × 300: the first member's relic is not the player's.
		expect(lootValue(demo)).toBe(45000 + 24000 + 70000 + 120000 + 6000);
		expect(lootValue({ ...demo, since: DEMO_SINCE + 26 * 60_000 })).toBe(70000 + 120000);
		expect(
			lootValue({
				...demo,
				take: {
					loot: [
						{ looter: 'mirabeth', itemId: 'T6_SOUL', quantity: 2 },
						{ looter: 'Vaskel', itemId: 'T6_SOUL' }
					]
				}
			})
		).toBe(90000);
	});

	it('adds what is carried to the worn gear and prices the gear lost at full deaths', () => {
		const worn = 600000 + 90000 + 150000 + 80000 + 40000 + 30000 + 60000 + 2000 + 8000;
		const carried = 45000 + 24000 + 70000 + 120000 + 6000;
		expect(gearAndLosses(demo, 0)).toEqual({
			gear: { value: worn + carried, source: 'estimate' },
			carried,
			losses: { value: 0, deaths: 0, unpriced: 0, manual: 0 }
		});
		const snapshot = {
			...demo.snapshot,
			myDeaths: [
				{
					at: DEMO_SINCE + 16 * 60_000,
					outcome: 'full',
					equipment: ['T6_BAG', 'T9_UNKNOWN'],
					carriedSince: DEMO_SINCE
				},
				{ at: DEMO_SINCE + 17 * 60_000, outcome: 'inventory', equipment: [] },
				{ at: DEMO_SINCE + 18 * 60_000, outcome: 'full', equipment: ['T9_UNKNOWN'] },
				{ at: DEMO_SINCE + 19 * 60_000, outcome: 'none', equipment: ['T6_BAG'] }
			]
		};
		const after = gearAndLosses({ ...demo, snapshot }, 5000);
		// What was picked up before the deaths was lost with them; the runes, firestaff and last relic are carried.
		expect(after.carried).toBe(24000 + 70000 + 120000);
		expect(after.losses).toEqual({ value: 40000 + 5000, deaths: 3, unpriced: 0, manual: 1 });
		expect(estimateItemIds({ ...demo.snapshot, myDeaths: snapshot.myDeaths })).toEqual(
			expect.arrayContaining(['T6_BAG', 'T9_UNKNOWN', 'T7_MAIN_FIRESTAFF@1', 'T7_RELIC', 'T6_MAIN_FIRESTAFF'])
		);
	});

	it('translates titles, empty texts and labels, and adds the badge', () => {
		const view = buildOverlayView(
			{ ...demo, snapshot: {} },
			normaliseOverlayConfig({ meter: { enabled: true }, stats: { fields: ['fame'] } })
		);
		const translated = translateOverlayView(view, (key) => `<${key}>`, 'tq.example');
		expect(translated.badge).toBe('tq.example');
		expect(section(translated, 'stats')).toMatchObject({ tiles: [{ key: 'fame', label: '<liveOverlay.stat.fame>' }] });
		expect(section(translated, 'loot')).toMatchObject({
			title: '<liveOverlay.view.lastLoot>',
			empty: '<liveOverlay.view.noLoot>'
		});
		expect(JSON.stringify(translated)).not.toMatch(/titleKey|emptyKey|labelKey/);
	});
});

describe('overlay server and publishing', () => {
	let calls: [string, Record<string, unknown> | undefined][];
	let answers: Record<string, (args?: Record<string, unknown>) => unknown>;
	let view: string;
	let live: { overlayEnabled: boolean; overlayPort: number };
	let saved: unknown;

	beforeEach(() => {
		vi.useFakeTimers();
		calls = [];
		view = '{"v":1}';
		live = { overlayEnabled: false, overlayPort: 4777 };
		saved = undefined;
		answers = { overlay_start: (args) => ({ port: args?.port, url: `http://127.0.0.1:${args?.port}/?k=a` }) };
	});
	afterEach(() => vi.useRealTimers());

	const make = (desktop = true, extra: Partial<OverlayPorts> = {}) => {
		const ports: OverlayPorts = {
			desktop,
			call: async (command, args) => {
				calls.push([command, args]);
				const answer = answers[command];
				return answer ? answer(args) : null;
			},
			loadSetting: async () => saved,
			saveSetting: (value) => void (saved = value),
			liveSettings: () => live,
			updateLiveSettings: async (partial) => void Object.assign(live, partial),
			initLive: async () => {},
			viewText: () => view,
			prepare: async () => {},
			setTimer: (run, ms) => setTimeout(run, ms),
			...extra
		};
		return new LiveOverlay(ports);
	};
	const published = () => calls.filter(([c]) => c === 'overlay_publish').map(([, a]) => a?.view);

	it('publishes 400 ms after a start, and again after a restart even when the view did not change', async () => {
		const overlay = make();
		await overlay.setEnabled(true);
		expect(overlay.server).toEqual({ state: 'on', port: 4777, url: 'http://127.0.0.1:4777/?k=a', error: null });
		await vi.advanceTimersByTimeAsync(PUBLISH_DELAY_MS - 1);
		expect(published()).toEqual([]);
		await vi.advanceTimersByTimeAsync(1);
		expect(published()).toEqual(['{"v":1}']);
		overlay.viewChanged();
		await vi.advanceTimersByTimeAsync(PUBLISH_DELAY_MS);
		expect(published()).toHaveLength(1);
		await overlay.setPort(4800);
		await vi.advanceTimersByTimeAsync(PUBLISH_DELAY_MS);
		expect(published()).toEqual(['{"v":1}', '{"v":1}']);
		expect(overlay.server.port).toBe(4800);
	});

	it('sends only the latest text, at most once per 400 ms, and nothing while off', async () => {
		const overlay = make();
		overlay.viewChanged();
		await vi.advanceTimersByTimeAsync(PUBLISH_DELAY_MS * 2);
		expect(published()).toEqual([]);
		await overlay.setEnabled(true);
		view = '{"v":2}';
		overlay.viewChanged();
		view = '{"v":3}';
		overlay.viewChanged();
		await vi.advanceTimersByTimeAsync(PUBLISH_DELAY_MS);
		expect(published()).toEqual(['{"v":3}']);
		await overlay.setEnabled(false);
		view = '{"v":4}';
		overlay.viewChanged();
		await vi.advanceTimersByTimeAsync(PUBLISH_DELAY_MS);
		expect(published()).toEqual(['{"v":3}']);
		expect(overlay.server.state).toBe('off');
	});

	it('sends a failed text again with the next change', async () => {
		const overlay = make();
		let fail = true;
		answers.overlay_publish = () => {
			if (fail) throw new Error('io-error: closed');
		};
		vi.spyOn(console, 'error').mockImplementation(() => {});
		await overlay.setEnabled(true);
		await vi.advanceTimersByTimeAsync(PUBLISH_DELAY_MS);
		fail = false;
		overlay.viewChanged();
		await vi.advanceTimersByTimeAsync(PUBLISH_DELAY_MS);
		expect(published()).toEqual(['{"v":1}', '{"v":1}']);
	});

	it.each([
		['an answer without url', () => ({ port: 4777 }), 'io-error'],
		['a port in use', () => Promise.reject(new ShellError('port-in-use', 'Address already in use')), 'port-in-use'],
		['a too large view', () => Promise.reject(new ShellError('too-large', '')), 'too-large'],
		['another code', () => Promise.reject(new ShellError('internal-error', 'boom')), 'io-error'],
		['a sentence that reads like a code', () => Promise.reject(new ShellError(null, 'port-in-use: x')), 'io-error'],
		['a failure of the page', () => Promise.reject(new Error('port-in-use: x')), 'io-error']
	])('a start with %s ends in the error state', async (_name, answer, code) => {
		answers.overlay_start = answer;
		const overlay = make();
		await overlay.setEnabled(true);
		expect(overlay.server).toEqual({ state: 'error', port: 4777, url: null, error: code });
	});

	it('restores the server only when it was switched on, and never outside the desktop app', async () => {
		live.overlayEnabled = true;
		const web = make(false);
		await web.restore();
		expect(calls).toEqual([]);
		const desktop = make();
		await desktop.restore();
		expect(calls).toEqual([['overlay_start', { port: 4777 }]]);
		await desktop.renewLink();
		expect(calls.at(-1)).toEqual(['overlay_renew_link', { port: 4777 }]);
	});

	it('saves the normalised configuration, removes it when it equals the default, and previews without saving', async () => {
		const overlay = make();
		await overlay.setConfig(normaliseOverlayConfig({ look: { radius: 4 } }));
		expect((saved as OverlayConfig).look.radius).toBe(4);
		overlay.preview(normaliseOverlayConfig({ look: { radius: 12 } }));
		expect(overlay.config.look.radius).toBe(12);
		expect((saved as OverlayConfig).look.radius).toBe(4);
		await overlay.setManualGear(1.5e12);
		expect(overlay.config.stats.manualGear).toBe(100_000_000_000);
		await overlay.reset();
		expect(saved).toBeNull();
	});

	it('shows what the account kept after a refused save, and takes a configuration changed on another device', async () => {
		saved = normaliseOverlayConfig({ look: { radius: 6 } });
		let external: ((value: unknown) => void) | null = null;
		const overlay = make(true, {
			saveSetting: () => Promise.reject(new Error('refused')),
			watchSetting: (listener) => ((external = listener), () => {})
		});
		vi.spyOn(console, 'error').mockImplementation(() => {});
		await overlay.load();
		await overlay.setConfig(normaliseOverlayConfig({ look: { radius: 2 } }));
		expect(overlay.config.look.radius).toBe(6);
		external!({ look: { radius: 14 } });
		expect(overlay.config.look.radius).toBe(14);
	});
});

describe('the demo of the stream designer', () => {
	it('names every item it shows in every locale of the game data', async () => {
		await Promise.all(LOCALE_IDS.map((locale) => loadItemLocale(locale)));
		const shown = new Set<string>();
		const config = defaultOverlayConfig();
		buildOverlayView(
			demoContext((id) => (shown.add(id), null)),
			{ ...config, loot: { ...config.loot, count: 10, minTier: 1, minValue: 0 } }
		);
		expect(shown.size).toBeGreaterThanOrEqual(5);
		const missing = [...shown].flatMap((id) =>
			LOCALE_IDS.filter((locale) => !gameItemName(id, locale)).map((locale) => `${id} in ${locale}`)
		);
		expect(missing).toEqual([]);
	});
});
