/** Times and durations in the formatting locale. */
import { cachedFormatter, formattingLocale } from './locale.svelte';
import { formatUnit } from './numbers';

export const MINUTE_MS = 60_000;
export const HOUR_MS = 3_600_000;
export const DAY_MS = 86_400_000;

function toDate(value: unknown): Date | null {
	if (value === null || value === undefined || value === '') return null;
	const date = value instanceof Date ? value : new Date(value as number | string);
	return Number.isNaN(date.getTime()) ? null : date;
}

/** The locale's short time. */
export function formatClock(value: unknown): string {
	const date = toDate(value);
	if (!date) return '';
	return cachedFormatter('clock', (l) => new Intl.DateTimeFormat(l, { timeStyle: 'short' })).format(date);
}

const DATE_TIME: Intl.DateTimeFormatOptions = {
	month: 'short',
	day: 'numeric',
	hour: '2-digit',
	minute: '2-digit',
	hourCycle: 'h23'
};

/** Short month, day, and 24-hour time in local time. */
export function formatDateTime(value: unknown): string {
	const date = toDate(value);
	if (!date) return '';
	return cachedFormatter('datetime', (l) => new Intl.DateTimeFormat(l, DATE_TIME)).format(date);
}

/** The locale's medium date and short time. */
export function formatMediumDateTime(value: unknown): string {
	const date = toDate(value);
	if (!date) return '';
	return cachedFormatter(
		'medium',
		(l) => new Intl.DateTimeFormat(l, { dateStyle: 'medium', timeStyle: 'short' })
	).format(date);
}

/** "now" below a minute, then whole minutes, hours or days ago. */
export function formatRelative(
	since: unknown,
	now = Date.now(),
	{ seconds = false }: { seconds?: boolean } = {}
): string {
	const date = toDate(since);
	if (!date) return '';
	const locale = formattingLocale();
	const style = locale.toLowerCase().startsWith('en') ? 'narrow' : 'short';
	const rtf = cachedFormatter(`relative-${style}`, (l) => new Intl.RelativeTimeFormat(l, { style, numeric: 'always' }));
	const elapsed = Math.max(0, now - date.getTime());
	// What ticks by the second (the last packet) counts seconds, so that a silence shows before a minute.
	if (seconds && elapsed >= 1000 && elapsed < MINUTE_MS) return rtf.format(-Math.floor(elapsed / 1000), 'second');
	if (elapsed < MINUTE_MS) {
		return cachedFormatter(
			`relative-now-${style}`,
			(l) => new Intl.RelativeTimeFormat(l, { style, numeric: 'auto' })
		).format(0, 'second');
	}
	if (elapsed < HOUR_MS) return rtf.format(-Math.floor(elapsed / MINUTE_MS), 'minute');
	if (elapsed < DAY_MS) return rtf.format(-Math.floor(elapsed / HOUR_MS), 'hour');
	return rtf.format(-Math.floor(elapsed / DAY_MS), 'day');
}

function wholeSeconds(seconds: unknown): number {
	const s = typeof seconds === 'number' && Number.isFinite(seconds) ? Math.round(seconds) : 0;
	return Math.max(0, s);
}

/** "—" for 0; days, hours and minutes that are not zero (minutes only without days); else the seconds. */
export function formatDuration(seconds: unknown): string {
	const total = wholeSeconds(seconds);
	if (total === 0) return '—';
	const days = Math.floor(total / 86400);
	const hours = Math.floor((total % 86400) / 3600);
	const minutes = Math.floor((total % 3600) / 60);
	const parts: string[] = [];
	if (days) parts.push(formatUnit(days, 'day'));
	if (hours) parts.push(formatUnit(hours, 'hour'));
	if (minutes && !days) parts.push(formatUnit(minutes, 'minute'));
	if (parts.length === 0) parts.push(formatUnit(total % 60, 'second'));
	return parts.join(' ');
}

/** Hours when not zero, minutes when hours or minutes are not zero, seconds always. */
export function formatHms(seconds: unknown): string {
	const total = wholeSeconds(seconds);
	const hours = Math.floor(total / 3600);
	const minutes = Math.floor((total % 3600) / 60);
	const parts: string[] = [];
	if (hours) parts.push(formatUnit(hours, 'hour'));
	if (hours || minutes) parts.push(formatUnit(minutes, 'minute'));
	parts.push(formatUnit(total % 60, 'second'));
	return parts.join(' ');
}

/** The name of an exported file: "tq-manager-" + kind + "-YYYY-MM-DD-HHMM." + extension, in local time. */
export function exportFileName(kind: string, extension: string, at: Date = new Date()): string {
	const two = (n: number) => String(n).padStart(2, '0');
	const stamp = `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())}-${two(at.getHours())}${two(at.getMinutes())}`;
	return `tq-manager-${kind}-${stamp}.${extension}`;
}
