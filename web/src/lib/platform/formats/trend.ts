/** Trends of price series and the age of a captured price. */
import type { Translate } from '$lib/platform/i18n/catalogue.svelte';
import { formatPercentChange, formatUnit } from './numbers';
import { HOUR_MS } from './time';

export interface PricePoint {
	at: number;
	avg: number;
	quantity?: number;
}

export type TrendDirection = 'up' | 'down' | 'flat';

export interface Trend {
	change: number;
	direction: TrendDirection;
	days: number;
}

/** A least-squares line over the points with a positive average; none for fewer than two or a start ≤ 0. */
export function priceTrend(points: readonly PricePoint[]): Trend | null {
	const used = points.filter((p) => p.avg > 0);
	if (used.length < 2) return null;
	const n = used.length;
	const meanX = used.reduce((s, p) => s + p.at, 0) / n;
	const meanY = used.reduce((s, p) => s + p.avg, 0) / n;
	let sxx = 0;
	let sxy = 0;
	for (const p of used) {
		sxx += (p.at - meanX) ** 2;
		sxy += (p.at - meanX) * (p.avg - meanY);
	}
	if (sxx === 0) return null;
	const slope = sxy / sxx;
	const fitted = (x: number) => meanY + slope * (x - meanX);
	const first = Math.min(...used.map((p) => p.at));
	const last = Math.max(...used.map((p) => p.at));
	const start = fitted(first);
	if (start <= 0) return null;
	const change = ((fitted(last) - start) / start) * 100;
	return { change, direction: change > 1 ? 'up' : change < -1 ? 'down' : 'flat', days: n };
}

/**
 * Merges series by time: per time the plain mean of the positive averages, or with quantities their
 * quantity-weighted average (the plain mean when no point of that time has one), quantities summed.
 */
export function mergeSeries(series: readonly (readonly PricePoint[])[], weighted = false): PricePoint[] {
	const byTime = new Map<number, PricePoint[]>();
	for (const list of series) {
		for (const p of list) {
			if (!(p.avg > 0)) continue;
			const group = byTime.get(p.at) ?? [];
			group.push(p);
			byTime.set(p.at, group);
		}
	}
	return [...byTime.entries()]
		.sort(([a], [b]) => a - b)
		.map(([at, group]) => {
			const plain = group.reduce((s, p) => s + p.avg, 0) / group.length;
			if (!weighted) return { at, avg: plain };
			const quantity = group.reduce((s, p) => s + (p.quantity ?? 0), 0);
			if (quantity <= 0) return { at, avg: plain, quantity: 0 };
			return { at, avg: group.reduce((s, p) => s + p.avg * (p.quantity ?? 0), 0) / quantity, quantity };
		});
}

export interface TrendBadge {
	arrow: '↑' | '↓' | '→' | '';
	tone: 'success' | 'danger' | 'muted';
	text: string;
}

export function trendBadge(trend: Trend | null): TrendBadge {
	if (!trend) return { arrow: '', tone: 'muted', text: '—' };
	const text = formatPercentChange(trend.change);
	if (trend.direction === 'up') return { arrow: '↑', tone: 'success', text };
	if (trend.direction === 'down') return { arrow: '↓', tone: 'danger', text };
	return { arrow: '→', tone: 'muted', text };
}

export type AgeTone = 'success' | 'info' | 'warning' | 'danger' | 'muted';

export interface PriceAge {
	label: string;
	tone: AgeTone;
	title: string;
}

/** The age of a captured price: colour by hours, label in minutes, hours or days. */
export function priceAge(t: Translate, capturedAt: number | null | undefined, now = Date.now()): PriceAge {
	if (typeof capturedAt !== 'number' || !Number.isFinite(capturedAt) || capturedAt <= 0) {
		return { label: '—', tone: 'muted', title: t('common.priceAge.unknown') };
	}
	const hours = Math.max(0, now - capturedAt) / HOUR_MS;
	const tone: AgeTone = hours < 12 ? 'success' : hours < 24 ? 'info' : hours < 48 ? 'warning' : 'danger';
	const label =
		hours < 1
			? formatUnit(Math.max(1, Math.floor(hours * 60)), 'minute')
			: hours < 48
				? formatUnit(Math.floor(hours), 'hour')
				: formatUnit(Math.floor(hours / 24), 'day');
	return { label, tone, title: t('common.priceAge.captured', { age: label }) };
}
