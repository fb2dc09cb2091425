import { afterEach, describe, expect, it } from 'vitest';
import { setFormattingLocale } from '$lib/platform/formats/locale.svelte';
import { parseDecimal } from '$lib/platform/formats/parse';
import { formattingTag, LOCALES } from '$lib/platform/i18n/locales';
import { keptDigits, shownNumber } from './typed';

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
