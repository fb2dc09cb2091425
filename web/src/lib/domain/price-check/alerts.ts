/**
 * Price alerts on watched items: their normal form and id, the targets measured against a checkpoint, the
 * status of an alert from current prices, which met alerts notify, and when the schedule runs next.
 */
import { CITY_IDS } from '$lib/domain/markets/places';
import { formatPercent } from '$lib/platform/formats/numbers';

export type AlertField = 'sell' | 'buy' | 'avg';
export type AlertDirection = 'below' | 'above' | 'watch';

export interface PriceAlert {
	id: string;
	itemKey: string;
	qualities: number[];
	field: AlertField;
	direction: AlertDirection;
	cityIds: string[];
	pct: number;
	threshold: number;
	days: number | null;
	index: boolean;
	updatedAt?: number;
}

export const MAX_ALERTS = 100;
const DAY_WINDOWS = new Set([3, 7, 14, 30, 60, 90]);

/** Qualities 1..5, each once, ascending; [1] when none. */
/** The move of a relative alert as the locale writes a signed percentage: negative for "below". */
export function moveText(direction: AlertDirection, pct: number): string {
	return formatPercent(direction === 'below' ? -pct : pct, 1, true);
}

export function normalQualities(qualities: readonly unknown[]): number[] {
	const set = new Set<number>();
	for (const q of qualities) if (typeof q === 'number' && Number.isInteger(q) && q >= 1 && q <= 5) set.add(q);
	return set.size === 0 ? [1] : [...set].sort((a, b) => a - b);
}

export function qualitiesKey(qualities: readonly number[]): string {
	return normalQualities(qualities).join('');
}

export function isQualitiesKey(text: string): boolean {
	return /^[1-5]+$/.test(text) && qualitiesKey([...text].map(Number)) === text;
}

export function alertId(
	a: Pick<PriceAlert, 'itemKey' | 'qualities' | 'field' | 'direction' | 'cityIds' | 'index'>
): string {
	const id = [a.itemKey, qualitiesKey(a.qualities), a.field, a.direction, a.cityIds.join(',')].join('|');
	return a.index ? `${id}|index` : id;
}

const oneDecimal = (v: number) => Math.round(v * 10) / 10;

/** The normal form of an alert, or null when it cannot be one. */
export function normaliseAlert(input: Record<string, unknown>): PriceAlert | null {
	const itemKey = typeof input.itemKey === 'string' ? input.itemKey : '';
	if (itemKey === '') return null;
	const direction = input.direction;
	if (direction !== 'below' && direction !== 'above' && direction !== 'watch') return null;
	let field = input.field;
	if (field === undefined && direction === 'watch') field = 'sell';
	if (field !== 'sell' && field !== 'buy' && field !== 'avg') return null;
	const wanted = new Set(Array.isArray(input.cityIds) ? input.cityIds : []);
	const cityIds = CITY_IDS.filter((c) => wanted.has(c));
	if (cityIds.length === 0) return null;
	const rawPct = typeof input.pct === 'number' && Number.isFinite(input.pct) ? input.pct : 0;
	const pct = direction === 'watch' ? 0 : Math.min(direction === 'below' ? 99 : 1000, oneDecimal(Math.max(0, rawPct)));
	const rawThreshold =
		typeof input.threshold === 'number' && Number.isFinite(input.threshold) ? Math.round(input.threshold) : 0;
	const threshold = direction === 'watch' || pct > 0 ? 0 : Math.max(0, rawThreshold);
	if (direction !== 'watch' && pct <= 0 && threshold <= 0) return null;
	const days = field === 'avg' && typeof input.days === 'number' && DAY_WINDOWS.has(input.days) ? input.days : null;
	const index = input.index === true && cityIds.length > 1;
	const qualities = normalQualities(Array.isArray(input.qualities) ? input.qualities : []);
	const alert = { itemKey, qualities, field, direction, cityIds, pct, threshold, days, index } as const;
	return { ...alert, qualities: [...qualities], cityIds: [...cityIds], id: alertId(alert) };
}

/** Puts an alert in the list, replacing an equal id (and `replaceId`), newest 100 kept. */
export function withAlert(alerts: readonly PriceAlert[], alert: PriceAlert, replaceId?: string): PriceAlert[] {
	const rest = alerts.filter((a) => a.id !== alert.id && a.id !== replaceId);
	return [...rest, alert].slice(-MAX_ALERTS);
}

export interface CityPrices {
	avg?: number;
	buy?: number;
	sell?: number;
}

export interface Target {
	cityId: string;
	reference: number;
	trigger: number;
	price: number;
	movePct: number | null;
	met: boolean;
}

/** Targets with a current positive price, one per city of the alert. */
export function alertTargets(
	alert: PriceAlert,
	checkpoint: Readonly<Record<string, CityPrices>> | null,
	current: Readonly<Record<string, CityPrices>>
): Target[] {
	const targets: Target[] = [];
	for (const cityId of alert.index ? ['index'] : alert.cityIds) {
		const price = current[cityId]?.[alert.field] ?? 0;
		if (!(price > 0)) continue;
		let reference = checkpoint?.[cityId]?.[alert.field] ?? 0;
		let trigger = 0;
		if (alert.threshold > 0) reference = trigger = alert.threshold;
		else if (alert.direction !== 'watch' && reference > 0) {
			trigger = Math.round(reference * (alert.direction === 'below' ? 1 - alert.pct / 100 : 1 + alert.pct / 100));
		}
		const movePct = reference > 0 ? Math.round((price / reference - 1) * 10000) / 100 : null;
		const met =
			trigger > 0 && (alert.direction === 'below' ? price < trigger : alert.direction === 'above' && price > trigger);
		targets.push({ cityId, reference, trigger, price, movePct, met });
	}
	return targets;
}

/** The target that leads: closest to or furthest past its trigger, else the extreme price. */
export function leadTarget(alert: PriceAlert, targets: readonly Target[]): Target | null {
	if (targets.length === 0) return null;
	const armed = alert.direction !== 'watch' ? targets.filter((t) => t.trigger > 0) : [];
	const score = (t: Target) => (alert.direction === 'below' ? t.trigger / t.price : t.price / t.trigger);
	if (armed.length > 0) return armed.reduce((best, t) => (score(t) > score(best) ? t : best));
	const higher = alert.direction === 'above';
	return targets.reduce((best, t) => ((higher ? t.price > best.price : t.price < best.price) ? t : best));
}

export interface Memory {
	at: number;
	price: number;
	/** The trigger the alert crossed; it fires again only after the price went back past it. */
	trigger: number;
}

/** How far back past the trigger the price must go before a new crossing counts. */
export const REARM_PCT = 1;

/**
 * Decides which met alerts notify. An alert notifies when it crosses its trigger, and again only when the
 * price moved 5 % further; it is re-armed once the price went back past the trigger by a margin, so a price
 * hovering at the threshold does not repeat the notification on every quote.
 */
export function checkAlerts(
	entries: readonly { alert: PriceAlert; targets: Target[] }[],
	memory: ReadonlyMap<string, Memory>,
	now: number
): { notify: { alert: PriceAlert; target: Target }[]; memory: Map<string, Memory> } {
	const next = new Map(memory);
	const notify: { alert: PriceAlert; target: Target }[] = [];
	for (const { alert, targets } of entries) {
		if (alert.direction === 'watch') continue;
		const below = alert.direction === 'below';
		const met = targets.filter((t) => t.met);
		const known = next.get(alert.id);
		if (met.length === 0) {
			if (targets.length === 0 || !known) continue;
			// Not met while priced: forget the crossing once the price is clearly back on the other side.
			const lead = leadTarget(alert, targets);
			const margin = known.trigger * (REARM_PCT / 100);
			if (lead && (below ? lead.price >= known.trigger + margin : lead.price <= known.trigger - margin))
				next.delete(alert.id);
			continue;
		}
		const lead = leadTarget(alert, met)!;
		const further =
			known !== undefined && (below ? lead.price <= known.price * 0.95 : lead.price >= known.price * 1.05);
		if (!known || further) {
			next.set(alert.id, { at: now, price: lead.price, trigger: lead.trigger });
			notify.push({ alert, target: lead });
		}
	}
	return { notify, memory: next };
}

export const MIN_INTERVAL_HOURS = 4;
export const MAX_INTERVAL_HOURS = 168;

export function intervalHours(value: unknown): number {
	const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
	if (!Number.isFinite(n)) return MIN_INTERVAL_HOURS;
	return Math.min(MAX_INTERVAL_HOURS, Math.max(MIN_INTERVAL_HOURS, Math.round(n)));
}

/**
 * The next scheduled run. Runs missed while the page was closed collapse into one run now: the next run is
 * never before now and never more than one.
 */
export function nextRunAt(options: {
	requestedAt: number | null;
	lastRunAt: number | null;
	pageLastRunAt: number | null;
	hours: number;
	now: number;
}): number {
	if (options.requestedAt !== null) return options.requestedAt;
	const last = Math.max(options.lastRunAt ?? -Infinity, options.pageLastRunAt ?? -Infinity);
	const base = Number.isFinite(last) ? last : options.now;
	return Math.max(options.now, base + intervalHours(options.hours) * 3_600_000);
}

/** Whether this window may take the run: asked for, or no run stored for at least one interval. */
export function claimSucceeds(options: {
	requested: boolean;
	stored: { at: number } | null;
	hours: number;
	now: number;
}): boolean {
	if (options.requested) return true;
	return options.stored === null || options.now - options.stored.at >= intervalHours(options.hours) * 3_600_000;
}
