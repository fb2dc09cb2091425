/**
 * What the number fields share: how a value is shown in the locale's own form, the digits it keeps, and how
 * what is typed is read.
 */
import { cachedFormatter } from '$lib/platform/formats/locale.svelte';
import { parseDecimal, parseInteger } from '$lib/platform/formats/parse';

/**
 * The value as the locale writes it, with at most `decimals` decimals and, unless told not to, its grouping
 * (so a German player sees "1.234,5"); reading this text again gives the value back.
 */
export function shownNumber(value: number, decimals: number, grouping = true): string {
	const format = cachedFormatter(
		`field${decimals}${grouping ? '' : '-plain'}`,
		(l) => new Intl.NumberFormat(l, { maximumFractionDigits: decimals, ...(grouping ? {} : { useGrouping: false }) })
	);
	return format.format(Number.isFinite(value) ? value : 0);
}

/** The value rounded to the decimals a field shows, so what it shows is what it hands on. */
export function keptDigits(value: number, decimals: number): number {
	if (Number.isInteger(value)) return value;
	const factor = 10 ** decimals;
	return Math.round(value * factor) / factor;
}

/**
 * What a field reads in the text it is left with: the number (whole numbers read as `parseInteger` reads
 * them, rounded), `'empty'` when the text is nothing but spaces, or null when it cannot be read. An
 * unreadable text is never a value: the field refuses it or goes back to the value it held.
 */
export function readTyped(text: string, whole: boolean): number | 'empty' | null {
	if (!/\S/.test(text)) return 'empty';
	return whole ? parseInteger(text) : parseDecimal(text);
}
