import { afterEach, describe, expect, it } from 'vitest';
import { setFormattingLocale } from '$lib/platform/formats/locale.svelte';
import { parseDecimal, parseInteger } from '$lib/platform/formats/parse';
import { formattingTag, LOCALES } from '$lib/platform/i18n/locales';
import { keptDigits, readTyped, shownNumber } from './typed';

afterEach(() => setFormattingLocale('en-US'));

describe('what a number field shows', () => {
	// Whatever the locale, a field that is left again reads back the value it shows, never another one.
	it.each(LOCALES.map((l) => formattingTag(l.id)))('reads back its own text in %s', (tag) => {
		setFormattingLocale(tag);
		for (const value of [0, 0.5, 1.234, 12.5, 999.99, 1234, 1234.5, 12000, 1234567.89, 1e21]) {
			for (const decimals of [0, 2, 3]) {
				const kept = keptDigits(value, decimals);
				expect(parseDecimal(shownNumber(kept, decimals)), `${value} at ${decimals}`).toBe(kept);
			}
		}
		expect(parseDecimal(shownNumber(27015, 0, false))).toBe(27015);
		// A whole-number field reads its own grouped text back too.
		for (const value of [0, 1, 999, 1000, 2500, 12000, 1234567]) {
			expect(parseInteger(shownNumber(value, 0)), `${value} whole`).toBe(value);
			expect(parseInteger(shownNumber(value, 0, false)), `${value} whole, not grouped`).toBe(value);
		}
	});

	it('writes the locale’s own form', () => {
		setFormattingLocale(formattingTag('DE-DE'));
		expect(shownNumber(1234.5, 2)).toBe('1.234,5');
		expect(shownNumber(1.234, 3)).toBe('1,234');
		expect(shownNumber(1e-7, 2)).toBe('0');
		expect(shownNumber(27015, 0, false)).toBe('27015');
		expect(keptDigits(1.0001, 3)).toBe(1);
	});
});

describe('what a number field reads', () => {
	it('tells a number from an empty text and from one it cannot read', () => {
		expect(readTyped('40', false)).toBe(40);
		expect(readTyped(' 12,5 ', false)).toBe(12.5);
		expect(readTyped('2.500', false)).toBe(2.5);
		expect(readTyped('2.500', true)).toBe(2500);
		expect(readTyped('2,6', true)).toBe(3);
		// Nothing but spaces is empty, never unreadable; text with anything else it cannot read is null.
		for (const empty of ['', '   ', '\u00a0', '\u3000']) {
			expect(readTyped(empty, false), JSON.stringify(empty)).toBe('empty');
			expect(readTyped(empty, true), JSON.stringify(empty)).toBe('empty');
		}
		for (const unreadable of ['25%', 'abc', '5 silver', '--5', '٫']) {
			expect(readTyped(unreadable, false), unreadable).toBeNull();
			expect(readTyped(unreadable, true), unreadable).toBeNull();
		}
	});

	it('reads whole numbers in the locale with the whole-number rule', () => {
		setFormattingLocale(formattingTag('DE-DE'));
		expect(readTyped('1,000', true)).toBe(1000);
		expect(readTyped('1,000', false)).toBe(1);
		setFormattingLocale(formattingTag('FR-FR'));
		expect(readTyped('3,000', true)).toBe(3000);
		expect(readTyped('0,500', true)).toBe(1);
	});
});
