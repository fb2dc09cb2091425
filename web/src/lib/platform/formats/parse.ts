/** Reading the numbers users type, in any locale's habits. */
import { cachedFormatter, formattingLocale } from './locale.svelte';

/** Arabic-Indic and Extended Arabic-Indic digits become ASCII digits. */
export function asciiDigits(text: string): string {
	return text.replace(/[\u0660-\u0669\u06F0-\u06F9]/g, (d) => {
		const code = d.charCodeAt(0);
		return String(code >= 0x06f0 ? code - 0x06f0 : code - 0x0660);
	});
}

/**
 * What an East Asian input method types in full width (digits, marks, signs, letters) becomes ASCII; its
 * ideographic full stop and comma are the point and the comma.
 */
function halfWidth(text: string): string {
	return text
		.replace(/[\uFF01-\uFF5E]/g, (c) => String.fromCharCode(c.charCodeAt(0) - 0xfee0))
		.replace(/[\u3002\uFF61]/g, '.')
		.replace(/[\u3001\uFF64]/g, ',');
}

interface Marks {
	group: string;
	decimal: string;
	minus: string;
}

/** The locale's own group mark, decimal mark and minus sign, as its number format writes them. */
function marksOf(locale: string): Marks {
	return cachedFormatter(
		'marks',
		(l) => {
			const parts = new Intl.NumberFormat(l).formatToParts(-11111.5);
			const part = (type: Intl.NumberFormatPartTypes) => parts.find((p) => p.type === type)?.value ?? '';
			return { group: part('group'), decimal: part('decimal'), minus: part('minusSign') };
		},
		locale
	);
}

// Spaces of every width, apostrophes and the Arabic thousands mark group digits; direction marks carry nothing.
const IGNORED = /[\s'\u2018\u2019\u02BC\u066C\u061C\u200B-\u200F\u202A-\u202E\u2066-\u2069]/g;
const MINUS = /^[-\u2212\uFE63]/;
const ARABIC_DECIMAL = '\u066B';
const NUMBER = /^([\d.,\u066B]*\d[\d.,\u066B]*)(?:e([+-]?\d+))?$/i;

const digitsOf = (text: string) => text.replace(/\D/g, '');

/**
 * The mantissa as plain "123.45", or null when its marks cannot be told apart. For a whole number (`whole`)
 * a lone mark before exactly three digits groups whatever the locale.
 */
function plainMantissa(text: string, marks: Marks, whole: boolean): string | null {
	const joined = (whole: string, fraction: string) => `${digitsOf(whole) || '0'}.${digitsOf(fraction) || '0'}`;
	const arabic = text.indexOf(ARABIC_DECIMAL);
	if (arabic >= 0) {
		if (text.indexOf(ARABIC_DECIMAL, arabic + 1) >= 0) return null;
		return joined(text.slice(0, arabic), text.slice(arabic + 1));
	}
	const last = Math.max(text.lastIndexOf('.'), text.lastIndexOf(','));
	if (last < 0) return text;
	const mark = text[last];
	// A repeated mark groups, and so does every other mark with it.
	if (text.indexOf(mark) !== last) return digitsOf(text);
	const before = text.slice(0, last);
	const fraction = text.slice(last + 1);
	// A lone mark before exactly three digits is what the locale makes of it: "12,000" is twelve thousand in
	// English and twelve in German. Where only a whole number can be meant it groups in every locale, since a
	// quantity of "1,000" is a thousand; "0,500" still has no whole to group. Any other lone mark is the
	// decimal mark.
	const lone = !/[.,]/.test(before);
	const grouping = whole || (mark === marks.group && mark !== marks.decimal);
	if (lone && fraction.length === 3 && /[1-9]/.test(before) && grouping) return digitsOf(text);
	return joined(before, fraction);
}

/** How both readers read; `whole` reads a lone mark before three digits as a whole number's grouping. */
function readNumber(text: string, locale: string, whole: boolean): number | null {
	const marks = marksOf(locale);
	let rest = asciiDigits(halfWidth(String(text ?? ''))).replace(IGNORED, '');
	let negative = false;
	if (marks.minus && marks.minus !== '-' && rest.startsWith(marks.minus)) {
		negative = true;
		rest = rest.slice(marks.minus.length);
	} else if (MINUS.test(rest)) {
		negative = true;
		rest = rest.slice(1);
	} else if (rest.startsWith('+')) rest = rest.slice(1);
	const match = NUMBER.exec(rest.replace(/\u2212/g, '-'));
	if (!match) return null;
	const mantissa = plainMantissa(match[1], marks, whole);
	if (mantissa === null) return null;
	const value = Number(`${mantissa}e${match[2] ?? 0}`);
	if (!Number.isFinite(value)) return null;
	return negative && value !== 0 ? -value : value;
}

/**
 * Reads a typed number: full-width and Arabic-Indic digits count as digits, U+066B is the decimal mark,
 * spaces and apostrophes group; a leading minus (ASCII, U+2212 or the locale's) makes it negative and an
 * exponent ("1e6") scales it. Of "." and ",", the last is the decimal mark unless it occurs more than once
 * (then every mark groups); a lone mark before exactly three digits reads as the locale uses it. Anything
 * else in the text (letters, units, a second sign) leaves it unreadable: null.
 */
export function parseDecimal(text: string, locale = formattingLocale()): number | null {
	return readNumber(text, locale, false);
}

/**
 * A typed whole number, rounded; null when unreadable. Read as `parseDecimal` reads, except that a lone "."
 * or "," before exactly three digits groups in every locale ("2.500" and "2,500" are 2500 in English, German
 * and French alike), so a quantity is never taken for a fraction; other lone marks are decimal marks and
 * the fraction rounds ("1,5" is 2).
 */
export function parseInteger(text: string, locale = formattingLocale()): number | null {
	const value = readNumber(text, locale, true);
	// "|| 0": a negative fraction that rounds to nothing is 0, not -0.
	return value === null ? null : Math.round(value) || 0;
}

/** The value, 0 when not a number, clamped into 0 and the maximum. */
export function clampValue(value: unknown, max = Infinity): number {
	const v = typeof value === 'number' && !Number.isNaN(value) ? value : 0;
	return Math.min(max, Math.max(0, v));
}

/** The floor of the value, or the minimum when smaller or not a number. */
export function wholeAtLeast(value: unknown, min = 1): number {
	if (typeof value !== 'number' || Number.isNaN(value)) return min;
	return Math.max(min, Math.floor(value));
}
