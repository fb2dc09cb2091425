/** Number formats shared by every page: amounts, compact forms, percentages, lists and units. */
import { cachedFormatter, formattingLocale } from './locale.svelte';

const num = (value: unknown): number => (typeof value === 'number' && !Number.isNaN(value) ? value : 0);

function numberFormat(purpose: string, options: Intl.NumberFormatOptions, locale = formattingLocale()) {
	return cachedFormatter(purpose, (l) => new Intl.NumberFormat(l, options), locale);
}

/** At most `decimals` decimals (2 by default). */
export function formatMaxDecimals(value: unknown, decimals = 2): string {
	return numberFormat(`max${decimals}`, { maximumFractionDigits: decimals }).format(num(value));
}

/** Exactly `decimals` decimals. */
export function formatFixed(value: unknown, decimals: number): string {
	return numberFormat(`fixed${decimals}`, { minimumFractionDigits: decimals, maximumFractionDigits: decimals }).format(
		num(value)
	);
}

/** The locale's default number format with digit grouping. */
export function formatGrouped(value: unknown): string {
	return numberFormat('grouped', { useGrouping: true }).format(num(value));
}

function roundTo(value: number, decimals: number): number {
	const factor = 10 ** decimals;
	return Math.round(value * factor) / factor;
}

/** Silver amounts: whole and grouped from 1000 on, else at most 2 decimals (never "-0"). */
export function formatAmount(value: unknown): string {
	const v = num(value);
	if (Math.abs(v) >= 1000) return formatGrouped(Math.round(v));
	const rounded = roundTo(v, 2);
	if (Math.abs(rounded) >= 1000) return formatGrouped(Math.round(rounded));
	return formatMaxDecimals(rounded === 0 ? 0 : rounded, 2);
}

const compactPowers = new Map<string, ReadonlySet<number>>();

/** Which powers of ten (0 to 15) the locale writes in a compact form, found once per locale. */
function compactPowersOf(locale: string): ReadonlySet<number> {
	let powers = compactPowers.get(locale);
	if (!powers) {
		const plain = new Intl.NumberFormat(locale, { useGrouping: false, maximumFractionDigits: 0 });
		const grouped = new Intl.NumberFormat(locale, { maximumFractionDigits: 0 });
		const compact = new Intl.NumberFormat(locale, { notation: 'compact', compactDisplay: 'short' });
		const found = new Set<number>();
		for (let p = 0; p <= 15; p++) {
			const value = 10 ** p;
			// A "compact" text that is only the number written out (German 10.000, Japanese 1000) is none.
			const text = compact.format(value);
			if (text !== plain.format(value) && text !== grouped.format(value)) found.add(p);
		}
		powers = found;
		compactPowers.set(locale, powers);
	}
	return powers;
}

/** Short compact notation with up to 3 significant digits where the locale has one, else the amount. */
export function formatCompact(value: unknown): string {
	const v = num(value);
	if (Math.abs(roundTo(v, 2)) < 1000) return formatAmount(v);
	const locale = formattingLocale();
	const power = Math.min(15, Math.max(3, Math.floor(Math.log10(Math.abs(v)))));
	if (!compactPowersOf(locale).has(power)) return formatAmount(v);
	return numberFormat('compact', { notation: 'compact', compactDisplay: 'short', maximumSignificantDigits: 3 }).format(
		v
	);
}

/** "—" for a missing value or one that is not a number, else the compact form of the rounded value. */
export function formatCompactOrDash(value: unknown): string {
	if (typeof value !== 'number' || Number.isNaN(value)) return '—';
	return formatCompact(Math.round(value));
}

/** The compact text and, when it differs, the grouped full value for a tooltip. */
export function compactWithFull(value: unknown): { text: string; full: string | null } {
	const rounded = Math.round(num(value));
	const text = formatCompact(rounded);
	const full = formatGrouped(rounded);
	return { text, full: full === text ? null : full };
}

/** The rounded value grouped, with the locale's plus or minus sign for every value but zero. */
export function formatSignedGrouped(value: unknown): string {
	return numberFormat('grouped-signed', {
		useGrouping: true,
		maximumFractionDigits: 0,
		signDisplay: 'exceptZero'
	}).format(Math.round(num(value)));
}

/** "+" before a positive value, then the compact form of the rounded value. */
export function formatSignedCompact(value: unknown): string {
	const rounded = Math.round(num(value));
	return `${rounded > 0 ? '+' : ''}${formatCompact(rounded)}`;
}

/**
 * The value divided by 100 in percent style with at most `decimals` decimals; optionally signed. A value
 * that rounds to zero shows no sign ("0%", never "-0%").
 */
export function formatPercent(value: unknown, decimals = 1, signed = false): string {
	const v = num(value);
	const format = numberFormat(`pct${decimals}${signed ? 's' : ''}`, {
		style: 'percent',
		maximumFractionDigits: decimals,
		signDisplay: signed ? 'exceptZero' : 'negative'
	});
	return format.format(v / 100);
}

export function formatPercentChange(value: unknown): string {
	return formatPercent(value, 1, true);
}

/** The locale's narrow "and" list. */
export function formatList(items: readonly string[]): string {
	return cachedFormatter('list', (l) => new Intl.ListFormat(l, { style: 'narrow', type: 'conjunction' })).format(items);
}

export type TimeUnit = 'day' | 'hour' | 'minute' | 'second';

export function formatUnit(value: unknown, unit: TimeUnit): string {
	return numberFormat(`unit-${unit}`, { style: 'unit', unit, unitDisplay: 'narrow' }).format(num(value));
}

/** Optionally lower-cases, turns "_" into spaces, capitalises each word and trims. */
export function prettify(text: string, options: { lower?: boolean } = {}): string {
	const base = options.lower ? text.toLowerCase() : text;
	return base
		.replace(/_/g, ' ')
		.replace(/(^|\s)(\S)/g, (_, space: string, first: string) => space + first.toUpperCase())
		.trim();
}

export type Tone = 'success' | 'danger' | 'muted';

/** Colour tone of a number: positive success, negative danger, zero muted. */
export function toneOf(value: unknown): Tone {
	const v = num(value);
	return v > 0 ? 'success' : v < 0 ? 'danger' : 'muted';
}

export const TONE_CLASS: Readonly<Record<Tone, string>> = {
	success: 'text-success',
	danger: 'text-danger',
	muted: 'text-muted-foreground'
};
