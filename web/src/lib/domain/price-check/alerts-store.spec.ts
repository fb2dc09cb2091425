import { beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryStorage } from '$lib/platform/storage/memory-storage';
import { tabCollection } from '$lib/domain/account/resource-collection';
import { useTabStorage } from '$lib/platform/storage/tab-store';
import type { PriceAlert } from './alerts';
import { PriceAlerts, readCheckpoint, type Checkpoint } from './alerts-store.svelte';
import { PriceCheck, type StoredWatch } from './store.svelte';
import { loadNamespaces } from '$lib/platform/i18n/translate.svelte';

const NOW = Date.UTC(2026, 4, 10, 12);
const HOUR = 3_600_000;

function setting<T>(initial: T) {
	const state = { value: initial };
	const listeners = new Set<(value: T) => void>();
	/** A change made elsewhere: another window, device or page. */
	const changeElsewhere = (v: T) => {
		state.value = v;
		for (const listener of listeners) listener(v);
	};
	const onChange = (listener: (value: T) => void) => (listeners.add(listener), () => void listeners.delete(listener));
	return {
		get value() {
			return state.value;
		},
		load: async () => {},
		set: async (v: T) => ((state.value = v), true),
		onChange,
		changeElsewhere,
		state
	};
}

function world(
	options: { sell?: () => number; lastRun?: ReturnType<typeof setting<{ at: number; writerId: string } | null>> } = {}
) {
	let now = NOW;
	const sell = options.sell ?? (() => 2000);
	const fetchPrices = vi.fn(async () => ({
		table: { T4_BAG: { Martlock: [{ q: 4, sellMin: sell(), sellMax: 0, buyMin: 0, buyMax: 0 }] } },
		times: {}
	}));
	const check = new PriceCheck({
		items: tabCollection<StoredWatch>('watch-items', { path: ['watch-items'], read: (r) => r as StoredWatch }),
		host: () => 'h',
		regionId: () => 'europe',
		fetchPrices,
		fetchSeries: async () => ({}),
		loadSettings: async () => null,
		saveSettings: async () => {},
		now: () => now
	});
	const notify = vi.fn();
	const timers: { run: () => void; ms: number }[] = [];
	const enabled = setting(true);
	const alerts = new PriceAlerts({
		alerts: tabCollection<Omit<PriceAlert, 'id'>>('price-alerts', {
			path: ['price-alerts'],
			read: (r) => r as Omit<PriceAlert, 'id'>
		}),
		checkpoints: tabCollection<Checkpoint>('price-checkpoints', { path: ['price-checkpoints'], read: readCheckpoint }),
		enabled,
		interval: setting(4),
		lastRun: options.lastRun ?? setting<{ at: number; writerId: string } | null>(null),
		priceCheck: async () => check,
		regionId: () => 'europe',
		notify,
		loadMessages: () => loadNamespaces('EN-US', ['alerts']),
		permission: async () => 'granted',
		now: () => now,
		setTimer: (run, ms) => timers.push({ run, ms }),
		clearTimer: () => {}
	});
	return { check, alerts, notify, timers, fetchPrices, enabled, at: (t: number) => (now = t) };
}

const below = { itemKey: 'T4_BAG', qualities: [4], field: 'sell', direction: 'below', cityIds: ['martlock'], pct: 10 };

beforeEach(() => {
	const storage = memoryStorage();
	useTabStorage(() => storage);
	vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('price alerts', () => {
	it('stores a below alert of 150 % as 99 % and refuses an above alert without a move', async () => {
		const { alerts } = world();
		await alerts.init();
		expect((await alerts.saveAlert({ ...below, pct: 150 }))?.pct).toBe(99);
		expect(await alerts.saveAlert({ ...below, direction: 'above', pct: 0 })).toBeNull();
		expect(alerts.alerts).toHaveLength(1);
	});

	it('notifies a met alert once per crossing, not on every quote while the price hovers', async () => {
		let price = 2000;
		const w = world({ sell: () => price });
		await w.check.addKeys(['T4_BAG']);
		await w.alerts.init();
		await w.check.sync();
		await w.alerts.saveCheckpoint('T4_BAG', [4], w.check.rowsAt('T4_BAG', [4]));
		await w.alerts.saveAlert(below);
		expect(w.alerts.rowOf(w.alerts.alerts[0])).toMatchObject({ status: 'waiting', lead: { trigger: 1800 } });
		for (const p of [1799, 1799, 1800, 1799]) {
			price = p;
			await w.check.sync();
		}
		await vi.waitFor(() => expect(w.notify).toHaveBeenCalledTimes(1));
		// The item is named with its level: two tiers of one item tell apart.
		expect(w.notify.mock.calls[0]).toEqual([
			expect.stringMatching(/ T4(\.0)?: Cheapest sell below 1,800$/),
			'Martlock: 1,799 (-10.05% since the checkpoint)'
		]);
		expect(w.alerts.activeCount).toBe(1);
		price = 1700;
		await w.check.sync();
		await vi.waitFor(() => expect(w.notify).toHaveBeenCalledTimes(2));
	});

	it('runs a schedule missed while closed once, at once, and only in the window that wins the claim', async () => {
		const lastRun = setting<{ at: number; writerId: string } | null>({ at: NOW - 30 * HOUR, writerId: 'old' });
		const a = world({ lastRun });
		const b = world({ lastRun });
		for (const w of [a, b]) {
			await w.check.addKeys(['T4_BAG']);
			await w.alerts.init();
			await w.alerts.saveAlert(below);
		}
		expect(a.alerts.nextRunAt).toBe(NOW);
		await a.alerts.run();
		await b.alerts.run();
		expect(a.fetchPrices).toHaveBeenCalledTimes(1);
		expect(b.fetchPrices).not.toHaveBeenCalled();
		expect(b.alerts.nextRunAt).toBe(NOW + 4 * HOUR);
	});

	it('moves the next run when the settings change elsewhere, and checks at once when turned on', async () => {
		const lastRun = setting<{ at: number; writerId: string } | null>({ at: NOW - HOUR, writerId: 'other' });
		const w = world({ lastRun });
		await w.check.addKeys(['T4_BAG']);
		await w.alerts.init();
		await w.alerts.saveAlert(below);
		expect(w.alerts.nextRunAt).toBe(NOW + 3 * HOUR);
		w.enabled.changeElsewhere(false);
		expect(w.alerts.nextRunAt).toBeNull();
		w.enabled.changeElsewhere(true);
		expect(w.alerts.nextRunAt).toBe(NOW + 3 * HOUR);
		lastRun.changeElsewhere({ at: NOW, writerId: 'other' });
		expect(w.alerts.nextRunAt).toBe(NOW + 4 * HOUR);
		await w.alerts.setIntervalHours(7.6);
		expect(w.alerts.nextRunAt).toBe(NOW + 8 * HOUR);
		await w.alerts.setEnabled(false);
		await w.alerts.setEnabled(true);
		expect(w.alerts.nextRunAt).toBe(NOW);
	});

	it('previews the tracking of an alert being edited against the checkpoint saving would take, then against the saved one', async () => {
		let price = 2000;
		const w = world({ sell: () => price });
		await w.check.addKeys(['T4_BAG']);
		await w.alerts.init();
		expect(w.alerts.previewTargets(below)).toEqual([]);
		await w.check.sync();
		expect(w.alerts.previewTargets(below)).toEqual([
			{ cityId: 'martlock', reference: 2000, price: 2000, trigger: 1800, movePct: 0, met: false }
		]);
		expect(w.alerts.previewTargets({ ...below, pct: 0 })).toEqual([]);
		await w.alerts.saveCheckpoint('T4_BAG', [4], w.check.rowsAt('T4_BAG', [4]));
		price = 1700;
		await w.check.sync();
		expect(w.alerts.previewTargets({ ...below, pct: 20 })).toEqual([
			{ cityId: 'martlock', reference: 2000, price: 1700, trigger: 1600, movePct: -15, met: false }
		]);
	});

	it('removes the checkpoints with the last alert measured from them, in every region', async () => {
		const w = world();
		await w.check.addKeys(['T4_BAG']);
		await w.alerts.init();
		await w.check.sync();
		await w.alerts.saveCheckpoint('T4_BAG', [4], w.check.rowsAt('T4_BAG', [4]));
		const relative = (await w.alerts.saveAlert(below))!;
		const watch = (await w.alerts.saveAlert({ ...below, direction: 'watch', pct: 0 }))!;
		await w.alerts.deleteAlert(watch.id);
		expect(w.alerts.checkpointFor('T4_BAG', [4])).not.toBeNull();
		await w.alerts.deleteAlert(relative.id);
		expect(w.alerts.checkpointFor('T4_BAG', [4])).toBeNull();
	});

	it('names five cities other than the royal set by two names and the count of the others', () => {
		const { alerts } = world();
		const text = alerts.describeCities(['caerleon', 'bridgewatch', 'lymhurst', 'martlock', 'brecilien'], false);
		expect(text).toMatch(/^Caerleon.*Bridgewatch \+3$/);
	});
});
