/**
 * Price alerts and their checkpoints as account resources: the status of each alert from the price check's
 * data, the notifications of met alerts (once per crossing), and the schedule that fetches the watched
 * items every few hours with a claim so that one window or device runs it.
 */
import { desktopNotificationsAllowed, isDesktop, sendDesktopNotification } from '$lib/platform/bridge';
import { resourceCollection } from '$lib/domain/account/resource-collection';
import type { SyncedCollection } from '$lib/domain/account/synced-collection.svelte';
import { syncedSetting, readBoolean, type SyncedSetting } from '$lib/domain/account/synced-setting.svelte';
import { itemLabel } from '$lib/domain/game-data/item/tier-label';
import { formatGrouped, formatList, formatPercent } from '$lib/platform/formats/numbers';
import { loadNamespaces, localeStore, t } from '$lib/platform/i18n/translate.svelte';
import { BLACK_MARKET, cityName, CITY_IDS, ROYAL_CITIES } from '$lib/domain/markets/places';
import { region } from '$lib/domain/markets/region.svelte';
import { anyObject, readOrNull } from '$lib/platform/schemas';
import { shellSlots } from '$lib/platform/slots';
import { toasts } from '$lib/platform/stores/toasts.svelte';
import { normalizeLastRun, type LastRun } from './price-alert-settings.svelte';
import {
	alertTargets,
	checkAlerts,
	claimSucceeds,
	intervalHours,
	isQualitiesKey,
	leadTarget,
	moveText,
	nextRunAt,
	normaliseAlert,
	qualitiesKey,
	withAlert,
	type CityPrices,
	type Memory,
	type PriceAlert,
	type Target
} from './alerts';
import { indexRow, type CityRow } from './figures';
import type { PriceCheck } from './store.svelte';

export const RETRY_MS = 300_000;

export interface Checkpoint {
	at: number;
	cities: Record<string, CityPrices>;
}

export function readCheckpoint(raw: unknown): Checkpoint | null {
	const r = raw as Partial<Checkpoint> | null;
	if (!r || typeof r.at !== 'number' || !(r.at > 0) || !r.cities || typeof r.cities !== 'object') return null;
	const cities: Record<string, CityPrices> = {};
	for (const [city, v] of Object.entries(r.cities)) {
		const prices: CityPrices = {};
		for (const f of ['avg', 'buy', 'sell'] as const) {
			const n = (v as CityPrices | null)?.[f];
			if (typeof n === 'number' && Number.isInteger(n) && n > 0) prices[f] = n;
		}
		if (Object.keys(prices).length > 0) cities[city] = prices;
	}
	return Object.keys(cities).length > 0 ? { at: r.at, cities } : null;
}

/** Checkpoint prices of city rows: whole and positive only; null when no city has any. */
export function checkpointOf(
	rows: readonly Pick<CityRow, 'cityId' | 'avg' | 'buy' | 'sell'>[],
	at: number
): Checkpoint | null {
	return readCheckpoint({
		at,
		cities: Object.fromEntries(
			rows.map((r) => [r.cityId, { avg: Math.round(r.avg), buy: Math.round(r.buy), sell: Math.round(r.sell) }])
		)
	});
}

export const checkpointId = (regionId: string, itemKey: string, qualities: readonly number[]) =>
	`${regionId}|${itemKey}|${qualitiesKey(qualities)}`;

export type AlertStatus = 'watching' | 'triggered' | 'waiting' | 'noCheckpoint' | 'noQuote';

export interface AlertRow {
	alert: PriceAlert;
	targets: Target[];
	lead: Target | null;
	mover: Target | null;
	status: AlertStatus;
}

export interface AlertsDeps {
	alerts: SyncedCollection<Omit<PriceAlert, 'id'>>;
	checkpoints: SyncedCollection<Checkpoint>;
	enabled: SyncedSetting<boolean>;
	interval: SyncedSetting<number>;
	lastRun: SyncedSetting<LastRun | null>;
	priceCheck: () => Promise<PriceCheck>;
	regionId: () => string;
	notify: (title: string, body: string) => void;
	permission: (ask: boolean) => Promise<'default' | 'granted' | 'denied' | 'unsupported'>;
	recordUsage?: (event: string) => void;
	/** Loads the texts of the notifications. */
	loadMessages?: () => Promise<unknown>;
	now?: () => number;
	setTimer?: (run: () => void, ms: number) => unknown;
	clearTimer?: (timer: unknown) => void;
}

function readAlert(raw: unknown): Omit<PriceAlert, 'id'> | null {
	const input = readOrNull(anyObject, raw);
	const alert = input && normaliseAlert(input);
	if (!alert) return null;
	const { id: _id, ...rest } = alert;
	return rest;
}

async function browserPermission(ask: boolean): Promise<'default' | 'granted' | 'denied' | 'unsupported'> {
	if (isDesktop) {
		try {
			return (await desktopNotificationsAllowed(ask)) ? 'granted' : ask ? 'denied' : 'default';
		} catch {
			return 'unsupported';
		}
	}
	if (typeof Notification === 'undefined') return 'unsupported';
	if (ask && Notification.permission === 'default')
		return (await Notification.requestPermission()) as 'default' | 'granted' | 'denied';
	return Notification.permission;
}

function defaultDeps(): AlertsDeps {
	return {
		alerts: resourceCollection('price-alerts', { path: ['price-alerts'], read: readAlert }),
		checkpoints: resourceCollection('price-checkpoints', { path: ['price-checkpoints'], read: readCheckpoint }),
		enabled: syncedSetting('price-alerts.enabled', false, readBoolean),
		interval: syncedSetting('price-alerts.interval-hours', 4, (raw) => intervalHours(raw)),
		lastRun: syncedSetting('price-alerts.last-run', null, normalizeLastRun),
		priceCheck: () => import('./store.svelte').then((m) => m.priceCheck),
		regionId: () => region.current,
		notify: (title, body) => {
			toasts.show({ title, body, tone: 'accent' });
			if (isDesktop) void sendDesktopNotification(title, body).catch(() => {});
			else if (typeof Notification !== 'undefined' && Notification.permission === 'granted')
				new Notification(title, { body });
		},
		permission: browserPermission,
		recordUsage: (event) => shellSlots.recordUsage?.(event, {})
	};
}

export class PriceAlerts {
	permission = $state<'default' | 'granted' | 'denied' | 'unsupported'>('default');
	nextRunAt = $state<number | null>(null);
	#memory = new Map<string, Memory>();
	#requestedAt: number | null = null;
	#pageLastRunAt: number | null = null;
	#timer: unknown = null;
	#running = false;
	#initing: Promise<void> | null = null;
	#inited = false;
	#check: PriceCheck | null = null;
	readonly #writerId = typeof crypto !== 'undefined' && crypto.randomUUID ? crypto.randomUUID() : String(Math.random());
	readonly #deps: AlertsDeps;

	constructor(deps: AlertsDeps = defaultDeps()) {
		this.#deps = deps;
	}

	#now(): number {
		return (this.#deps.now ?? Date.now)();
	}

	get enabled(): boolean {
		return this.#deps.enabled.value;
	}

	get intervalHours(): number {
		return intervalHours(this.#deps.interval.value);
	}

	get alerts(): PriceAlert[] {
		return this.#deps.alerts.list
			.filter((r) => r.data)
			.map((r) => ({ ...r.data, id: r.id, updatedAt: r.updatedAt }))
			.sort((a, b) => (a.updatedAt ?? 0) - (b.updatedAt ?? 0) || (a.id < b.id ? -1 : 1));
	}

	alertsFor(itemKey: string): PriceAlert[] {
		return this.alerts.filter((a) => a.itemKey === itemKey);
	}

	checkpointAlertsFor(itemKey: string, qualities: readonly number[]): PriceAlert[] {
		const key = qualitiesKey(qualities);
		return this.alertsFor(itemKey).filter(
			(a) => qualitiesKey(a.qualities) === key && (a.pct > 0 || a.direction === 'watch')
		);
	}

	checkpointFor(itemKey: string, qualities: readonly number[]): Checkpoint | null {
		return this.#deps.checkpoints.get(checkpointId(this.#deps.regionId(), itemKey, qualities)) ?? null;
	}

	load(): Promise<void> {
		const d = this.#deps;
		return Promise.all([
			d.alerts.load(),
			d.checkpoints.load(),
			d.enabled.load(),
			d.interval.load(),
			d.lastRun.load()
		]).then(() => undefined);
	}

	/** Once: loads, follows the price check's quotes and removals, arms the schedule. */
	init(): Promise<void> {
		this.#initing ??= (async () => {
			const [check] = await Promise.all([this.#deps.priceCheck(), this.load()]);
			this.#check = check;
			check.subscribe('quotes', () => this.check());
			check.subscribe('removed', (key) => void this.#removeItem(String(key)));
			this.permission = await this.#deps.permission(false);
			// A setting changed elsewhere (the settings page, another window or device) moves the next run.
			for (const setting of [this.#deps.enabled, this.#deps.interval, this.#deps.lastRun])
				setting.onChange(() => this.#arm());
			this.#inited = true;
			this.#arm();
		})();
		return this.#initing;
	}

	/** The price check's rows of an alert's cities, with the alert's window when it has one. */
	#rows(alert: PriceAlert): CityRow[] {
		const check = this.#check;
		if (!check?.fetched) return [];
		return check
			.rowsAt(alert.itemKey, alert.qualities, alert.days ?? check.settings.days)
			.filter((r) => alert.cityIds.includes(r.cityId));
	}

	/** Current prices per city, or of the one "index" of an index alert. */
	#current(alert: PriceAlert, rows: readonly CityRow[]): Record<string, CityPrices> {
		if (alert.index) {
			const index = indexRow(rows);
			return { index: { sell: index.sell, buy: index.buy, avg: index.avg } };
		}
		return Object.fromEntries(rows.map((r) => [r.cityId, { sell: r.sell, buy: r.buy, avg: r.avg }]));
	}

	/** The checkpoint's prices; an index alert merges its cities weighted by their current quantities. */
	#checkpointCities(alert: PriceAlert, rows: readonly CityRow[]): Record<string, CityPrices> | null {
		const cp = this.checkpointFor(alert.itemKey, alert.qualities);
		if (!cp || !alert.index) return cp?.cities ?? null;
		const qty = new Map(rows.map((r) => [r.cityId, r.qty]));
		const merged = indexRow(
			alert.cityIds.map(
				(c) =>
					({
						sell: cp.cities[c]?.sell ?? 0,
						buy: cp.cities[c]?.buy ?? 0,
						avg: cp.cities[c]?.avg ?? 0,
						qty: qty.get(c as CityRow['cityId']) ?? 0,
						at: 0
					}) as CityRow
			)
		);
		return { index: { sell: merged.sell, buy: merged.buy, avg: merged.avg } };
	}

	rowOf(alert: PriceAlert): AlertRow {
		const rows = this.#rows(alert);
		const targets = alertTargets(alert, this.#checkpointCities(alert, rows), this.#current(alert, rows));
		const lead = leadTarget(alert, targets);
		const relative = alert.pct > 0 || alert.direction === 'watch';
		const mover = relative
			? (targets.reduce<Target | null>(
					(best, t) => (t.movePct !== null && (!best || Math.abs(t.movePct) > Math.abs(best.movePct ?? 0)) ? t : best),
					null
				) ?? lead)
			: lead;
		const armed = targets.some((t) => t.trigger > 0);
		const status: AlertStatus =
			targets.length === 0
				? 'noQuote'
				: alert.direction === 'watch'
					? 'watching'
					: armed && targets.some((t) => t.met)
						? 'triggered'
						: armed
							? 'waiting'
							: 'noCheckpoint';
		return { alert, targets, lead, mover, status };
	}

	/**
	 * The targets of an alert being edited: against its checkpoint, else against the checkpoint that saving
	 * would take from the current prices; none for invalid input or without prices.
	 */
	previewTargets(input: Record<string, unknown>): Target[] {
		const alert = normaliseAlert(input);
		if (!alert) return [];
		const rows = this.#rows(alert);
		const current = this.#current(alert, rows);
		return alertTargets(alert, this.#checkpointCities(alert, rows) ?? current, current);
	}

	get alertRows(): AlertRow[] {
		return this.alerts.map((a) => this.rowOf(a));
	}

	get activeCount(): number {
		return this.alertRows.filter((r) => r.status === 'triggered').length;
	}

	/** Tests the alerts against the price check's data and shows what crossed its trigger. */
	check(): void {
		const check = this.#check;
		if (!this.enabled || !check?.fetched) return;
		const rows = this.alertRows;
		if (rows.length === 0) return;
		const { notify, memory } = checkAlerts(rows, this.#memory, this.#now());
		this.#memory = memory;
		if (notify.length > 0) void this.#show(notify);
	}

	async #show(items: { alert: PriceAlert; target: Target }[]): Promise<void> {
		const load = this.#deps.loadMessages ?? (() => loadNamespaces(localeStore.locale, ['alerts', 'prices']));
		await load().catch((error) => console.error('The alerts catalog could not be loaded:', error));
		for (const { alert, target } of items) {
			const field =
				alert.field === 'avg' && alert.days
					? t('alerts.fields.avgDays', { days: alert.days })
					: t(`alerts.fields.${alert.field}`);
			const condition = t(`alerts.condition.${alert.direction === 'above' ? 'above' : 'below'}`, {
				field,
				price: formatGrouped(target.trigger)
			});
			// The item with its level, so that two tiers or enchantments of one item tell apart.
			const name = this.#check?.items.some((i) => i.key === alert.itemKey) ? itemLabel(alert.itemKey) : alert.itemKey;
			const title = t('alerts.notify.title', { item: name, condition });
			const city = target.cityId === 'index' ? t('alerts.indexName') : cityName(target.cityId);
			const move = target.movePct === null ? '—' : formatPercent(target.movePct, 2, true);
			const body = t(alert.pct > 0 ? 'alerts.notify.body' : 'alerts.notify.absoluteBody', {
				city,
				price: formatGrouped(target.price),
				move
			});
			this.#deps.notify(title, body);
		}
	}

	async setEnabled(on: boolean): Promise<void> {
		await this.#deps.enabled.set(on);
		this.#memory.clear();
		if (on) {
			this.permission = await this.#deps.permission(true);
			this.#requestedAt = this.#now();
		}
		this.#arm();
	}

	async setIntervalHours(hours: number): Promise<void> {
		await this.#deps.interval.set(intervalHours(hours));
		this.#arm();
	}

	/** Saves an alert (invalid input saves nothing), replacing `replaceId`; at most the newest 100 kept. */
	async saveAlert(input: Record<string, unknown>, replaceId?: string): Promise<PriceAlert | null> {
		const alert = normaliseAlert(input);
		if (!alert) return null;
		await this.load();
		if (!replaceId) this.#deps.recordUsage?.('price_alert_created');
		const before = this.alerts;
		const after = withAlert(before, alert, replaceId);
		const kept = new Set(after.map((a) => a.id));
		const { id, updatedAt: _u, ...data } = alert;
		await this.#deps.alerts.put(id, data);
		for (const a of before) if (!kept.has(a.id)) await this.#deps.alerts.remove(a.id);
		this.#arm();
		this.check();
		return alert;
	}

	/** Removes an alert; the checkpoint goes too once no alert of that item and qualities measures from it. */
	async deleteAlert(id: string): Promise<void> {
		const alert = this.alerts.find((a) => a.id === id);
		await this.#deps.alerts.remove(id);
		this.#memory.delete(id);
		if (alert && this.checkpointAlertsFor(alert.itemKey, alert.qualities).length === 0)
			await this.clearCheckpoint(alert.itemKey, alert.qualities);
		this.#arm();
	}

	async saveCheckpoint(
		itemKey: string,
		qualities: readonly number[],
		rows: readonly CityRow[]
	): Promise<Checkpoint | null> {
		const cp = checkpointOf(rows, this.#now());
		if (!cp) return null;
		await this.#deps.checkpoints.put(checkpointId(this.#deps.regionId(), itemKey, qualities), cp);
		return cp;
	}

	async clearCheckpoint(itemKey: string, qualities: readonly number[]): Promise<void> {
		for (const regionId of ['america', 'asia', 'europe']) {
			const id = checkpointId(regionId, itemKey, qualities);
			if (this.#deps.checkpoints.get(id)) await this.#deps.checkpoints.remove(id);
		}
	}

	async #removeItem(itemKey: string): Promise<void> {
		for (const a of this.alerts) if (a.id.startsWith(`${itemKey}|`)) await this.#deps.alerts.remove(a.id);
		for (const id of [...this.#deps.checkpoints.rows.keys()]) {
			const [, key, q] = [
				id.slice(0, id.indexOf('|')),
				id.slice(id.indexOf('|') + 1, id.lastIndexOf('|')),
				id.slice(id.lastIndexOf('|') + 1)
			];
			if (key === itemKey && isQualitiesKey(q)) await this.#deps.checkpoints.remove(id);
		}
		this.#arm();
	}

	/** Arms the timer of the next run: after `init`, while alerts are on and exist, not during a run. */
	#arm(): void {
		const clear = this.#deps.clearTimer ?? ((timer) => clearTimeout(timer as ReturnType<typeof setTimeout>));
		if (this.#timer !== null) clear(this.#timer);
		this.#timer = null;
		if (!this.#inited || !this.enabled || this.alerts.length === 0 || this.#running) {
			this.nextRunAt = null;
			return;
		}
		const now = this.#now();
		const at = nextRunAt({
			requestedAt: this.#requestedAt,
			lastRunAt: this.#deps.lastRun.value?.at ?? null,
			pageLastRunAt: this.#pageLastRunAt,
			hours: this.intervalHours,
			now
		});
		this.nextRunAt = at;
		const set = this.#deps.setTimer ?? ((run, ms) => setTimeout(run, ms));
		this.#timer = set(() => void this.run(), Math.max(0, at - now));
	}

	/** One scheduled run: claim it (when notifications may show), sync the price check, re-arm. */
	async run(): Promise<void> {
		if (this.#running || !this.#check) return;
		this.#running = true;
		try {
			const now = this.#now();
			const requested = this.#requestedAt !== null && this.#requestedAt <= now;
			if (this.permission === 'granted') {
				await this.#deps.lastRun.load();
				if (!claimSucceeds({ requested, stored: this.#deps.lastRun.value, hours: this.intervalHours, now })) {
					// Another window or device ran it; the next interval counts from its run.
					this.#requestedAt = null;
					return;
				}
				await this.#deps.lastRun.set({ at: now, writerId: this.#writerId });
			}
			const before = this.#check.lastSync;
			await this.#check.sync();
			if (this.#check.lastSync !== null && this.#check.lastSync !== before) {
				this.#pageLastRunAt = this.#check.lastSync;
				this.#requestedAt = null;
			} else this.#requestedAt = this.#now() + RETRY_MS;
		} finally {
			this.#running = false;
			this.#arm();
		}
	}

	/** The cities of an alert in words: a named group, up to three names, or two names and "+" the rest. */
	describeCities(ids: readonly string[], index: boolean): string {
		const set = new Set(ids);
		const same = (list: readonly string[]) => list.length === set.size && list.every((c) => set.has(c));
		let text: string;
		if (same(ROYAL_CITIES)) text = t('prices.filter.royal');
		else if (same([BLACK_MARKET])) text = t('prices.filter.blackMarket');
		else if (same(CITY_IDS.filter((c) => c !== BLACK_MARKET))) text = t('alerts.dialog.anyCity');
		else if (same(CITY_IDS)) text = t('prices.filter.all');
		else if (ids.length <= 3) text = formatList(ids.map(cityName));
		else text = `${formatList(ids.slice(0, 2).map(cityName))} +${ids.length - 2}`;
		return index ? t('alerts.indexOf', { cities: text }) : text;
	}

	describeAlert(alert: PriceAlert): string {
		const field =
			alert.field === 'avg' && alert.days
				? t('alerts.fields.avgDays', { days: alert.days })
				: t(`alerts.fields.${alert.field}`);
		if (alert.direction === 'watch') return t('alerts.condition.watch', { field });
		if (alert.threshold > 0)
			return t(`alerts.condition.${alert.direction}`, { field, price: formatGrouped(alert.threshold) });
		return t('alerts.condition.relative', {
			field,
			move: moveText(alert.direction, alert.pct)
		});
	}
}

export const priceAlerts = new PriceAlerts();
