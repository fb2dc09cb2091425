import { afterEach, describe, expect, it } from 'vitest';
import { formattingTag } from '$lib/platform/i18n/locales';
import { smoothPath, sparkline, linearScale } from './charts';
import { setFormattingLocale } from './locale.svelte';
import {
	compactWithFull,
	formatAmount,
	formatCompact,
	formatCompactOrDash,
	formatPercent,
	formatPercentChange,
	formatSignedCompact,
	formatSignedGrouped,
	prettify,
	toneOf
} from './numbers';
import { clampPage, pageCount, pageRange } from './paging';
import { clampValue, parseDecimal, parseInteger, wholeAtLeast } from './parse';
import { mergeSeries, priceAge, priceTrend, trendBadge } from './trend';
import { formatDuration, formatHms, formatRelative } from './time';

afterEach(() => setFormattingLocale('en-US'));

const NBSP = /[\u00a0\u202f]/g;
const plain = (text: string) => text.replace(NBSP, ' ');

// Every signed figure takes its sign from the locale's number format: one minus form per locale, wherever
// the page shows it (alerts, saved prices, toasts, planners).
describe('signed figures per locale', () => {
	it.each([
		['EN-US', '-10%', '+5%', '-11.02%', '-1,234'],
		['FR-FR', '-10 %', '+5 %', '-11,02 %', '-1 234'],
		['DE-DE', '-10 %', '+5 %', '-11,02 %', '-1.234'],
		['ES-ES', '-10 %', '+5 %', '-11,02 %', '-1.234'],
		['IT-IT', '-10%', '+5%', '-11,02%', '-1.234'],
		['RU-RU', '-10 %', '+5 %', '-11,02 %', '-1 234'],
		['PL-PL', '-10%', '+5%', '-11,02%', '-1 234'],
		['PT-BR', '-10%', '+5%', '-11,02%', '-1.234'],
		['ZH-CN', '-10%', '+5%', '-11.02%', '-1,234'],
		['ZH-TW', '-10%', '+5%', '-11.02%', '-1,234'],
		['JA-JP', '-10%', '+5%', '-11.02%', '-1,234'],
		['KO-KR', '-10%', '+5%', '-11.02%', '-1,234'],
		['TR-TR', '-%10', '+%5', '-%11,02', '-1.234'],
		['AR-SA', '\u200e-10٪', '\u200e+5٪', '\u200e-11.02٪', '\u200e-1,234'],
		['ID-ID', '-10%', '+5%', '-11,02%', '-1.234']
	])('%s writes %s, %s, %s and %s', (locale, minus, plus, decimals, amount) => {
		setFormattingLocale(formattingTag(locale));
		expect(
			[
				formatPercent(-10, 1, true),
				formatPercent(5, 1, true),
				formatPercent(-11.02, 2, true),
				formatSignedGrouped(-1234)
			].map(plain)
		).toEqual([minus, plus, decimals, amount]);
		expect(formatSignedGrouped(0)).toBe('0');
	});
});

describe('amounts and compact forms', () => {
	it.each([
		[999.996, '1,000'],
		[1234.5, '1,235'],
		[12.345, '12.35'],
		[-0.001, '0'],
		[Number.NaN, '0'],
		['12', '0']
	])('formats the amount %s as %s in en-US', (value, expected) => {
		expect(formatAmount(value)).toBe(expected);
	});

	it('writes compact forms only from 1000 on and keeps three significant digits', () => {
		expect(formatCompact(1500)).toBe('1.5K');
		expect(formatCompact(999.994)).toBe('999.99');
		expect(formatCompact(1_234_567)).toBe('1.23M');
		expect(formatCompactOrDash(undefined)).toBe('—');
		expect(formatCompactOrDash(2499.6)).toBe('2.5K');
		expect(formatSignedCompact(2000)).toBe('+2K');
		expect(formatSignedCompact(-2000)).toBe('-2K');
		expect(compactWithFull(1500)).toEqual({ text: '1.5K', full: '1,500' });
		expect(compactWithFull(150)).toEqual({ text: '150', full: null });
	});

	it('follows the locale with Latin digits everywhere, Arabic included', () => {
		setFormattingLocale(formattingTag('AR-SA'));
		expect(formatAmount(1234.5)).toMatch(/^1[,٬]235$/);
		expect(/[\u0660-\u0669]/.test(formatCompact(1_500_000))).toBe(false);
		setFormattingLocale(formattingTag('DE-DE'));
		expect(formatAmount(1234.5)).toBe('1.235');
		expect(plain(formatCompact(1_500_000))).toBe('1,5 Mio.');
		setFormattingLocale(formattingTag('JA-JP'));
		expect(formatCompact(15_000)).toBe('1.5万');
	});

	it('falls back to the amount where a locale has no compact form for the power', () => {
		// German writes thousands in full: "1.500", not a short form.
		setFormattingLocale(formattingTag('DE-DE'));
		expect(formatCompact(1500)).toBe('1.500');
		// Ten thousands are written out in full too, so the amount keeps every digit.
		expect(formatCompact(12_345)).toBe('12.345');
		expect(formatCompact(123_456)).toBe('123.456');
		setFormattingLocale(formattingTag('JA-JP'));
		expect(formatCompact(1234)).toBe('1,234');
	});

	it('formats percentages with signs where asked', () => {
		expect(formatPercent(12.345)).toBe('12.3%');
		expect(formatPercent(12.345, 2)).toBe('12.35%');
		expect(formatPercent(5, 1, true)).toBe('+5%');
		expect(formatPercentChange(0)).toBe('0%');
		expect(formatPercent(-0.004)).toBe('0%');
		expect(formatPercent(-0.004, 1, true)).toBe('0%');
		expect(formatPercent(-0.06)).toBe('-0.1%');
		expect(formatPercentChange(-3.21)).toBe('-3.2%');
	});

	it('prettifies ids and picks tones', () => {
		expect(prettify('T4_BAG_insight')).toBe('T4 BAG Insight');
		expect(prettify('black_market', { lower: true })).toBe('Black Market');
		expect(prettify('DOUBLE_FAME_weekend', { lower: true })).toBe('Double Fame Weekend');
		expect([toneOf(3), toneOf(-1), toneOf(0), toneOf('x')]).toEqual(['success', 'danger', 'muted', 'muted']);
	});
});

describe('durations and times', () => {
	it.each([
		[0, '—'],
		[59, '59s'],
		[3600, '1h'],
		[86400 + 60, '1d'],
		[90061, '1d 1h'],
		[3661, '1h 1m'],
		[-5, '—']
	])('shows %s seconds as %s', (seconds, expected) => {
		expect(formatDuration(seconds)).toBe(expected);
	});

	it('shows hours, minutes and seconds', () => {
		expect(formatHms(5)).toBe('5s');
		expect(formatHms(65)).toBe('1m 5s');
		expect(formatHms(3605)).toBe('1h 0m 5s');
	});

	it('tells relative times in whole units', () => {
		const now = 1_700_000_000_000;
		expect(formatRelative(now - 30_000, now)).toBe('now');
		expect([500, 12_400, 59_999, 61_000].map((ago) => formatRelative(now - ago, now, { seconds: true }))).toEqual([
			'now',
			'12s ago',
			'59s ago',
			'1m ago'
		]);
		expect(formatRelative(now - 5 * 60_000 - 10, now)).toBe('5m ago');
		expect(formatRelative(now - 3 * 3_600_000, now)).toBe('3h ago');
		expect(formatRelative(now - 2 * 86_400_000, now)).toBe('2d ago');
		expect(formatRelative(null, now)).toBe('');
		expect(formatRelative('not a time', now)).toBe('');
		setFormattingLocale(formattingTag('FR-FR'));
		expect(plain(formatRelative(now - 5 * 60_000, now))).toBe('il y a 5 min');
	});
});

describe('parsing typed numbers', () => {
	const DE = formattingTag('DE-DE');
	const EN = formattingTag('EN-US');
	it.each([
		// Grouping and either decimal mark, in every locale.
		['1.234,5', EN, 1234.5],
		['1.234,5', DE, 1234.5],
		['1,234.5', DE, 1234.5],
		['1,234,567', DE, 1234567],
		['1.234.567', EN, 1234567],
		['12,5', EN, 12.5],
		['12.5', DE, 12.5],
		[',5', EN, 0.5],
		['1 234', EN, 1234],
		['1\u202f234,5', formattingTag('FR-FR'), 1234.5],
		["1'234.5", EN, 1234.5],
		['1\u2019234', DE, 1234],
		// A lone mark before exactly three digits reads as the locale uses it.
		['1.234', DE, 1234],
		['1.234', formattingTag('TR-TR'), 1234],
		['1.234', EN, 1.234],
		['12,000', EN, 12000],
		['12,000', DE, 12],
		['1,235', EN, 1235],
		['1.235', formattingTag('PT-BR'), 1235],
		['1,234', formattingTag('FR-FR'), 1.234],
		['0,500', EN, 0.5],
		['1,5', EN, 1.5],
		// Digits and marks of other scripts.
		['۱۲۳', EN, 123],
		['١٢٫٥', EN, 12.5],
		['٣٫١٤', formattingTag('AR-SA'), 3.14],
		['١٬٢٣٤٫٥', formattingTag('AR-SA'), 1234.5],
		['１２３４', formattingTag('JA-JP'), 1234],
		['１２．５', formattingTag('JA-JP'), 12.5],
		['\u200e-1,234.5', formattingTag('AR-SA'), -1234.5],
		// Signs and exponents.
		['-500', EN, -500],
		['\u2212500', DE, -500],
		['+7', EN, 7],
		['1e6', EN, 1000000],
		['1e3', EN, 1000],
		['2,5e-1', DE, 0.25],
		['0,0000001', DE, 1e-7],
		['1e400', EN, null],
		// Nothing else is read: never a different value.
		['12k', EN, null],
		['abc', EN, null],
		['5 silver', EN, null],
		['--5', EN, null],
		['', EN, null],
		['٫', EN, null]
	])('reads %j in %s as %s', (text, locale, expected) => {
		expect(parseDecimal(text, locale)).toBe(expected);
	});

	// A whole-number field: a lone mark before exactly three digits groups in every locale; other lone marks
	// are decimal marks and the fraction rounds.
	const FR = formattingTag('FR-FR');
	it.each([
		['2.500', EN, 2500],
		['1.000', EN, 1000],
		['2,500', EN, 2500],
		['1,000', DE, 1000],
		['1.000', DE, 1000],
		['3,000', FR, 3000],
		['12,000', DE, 12000],
		['1,234', formattingTag('PT-BR'), 1234],
		['1,5', EN, 2],
		['1,5', DE, 2],
		['2,25', EN, 2],
		['2,25', DE, 2],
		['2.6', FR, 3],
		['1,2345', DE, 1],
		// A whole of only zeros stays a fraction: 0.5 rounds up, 0.4 down, never 500 or 400.
		['0,500', EN, 1],
		['0,500', DE, 1],
		['0.500', EN, 1],
		['0,400', DE, 0],
		['-0,4', DE, 0],
		// Several marks read as parseDecimal reads them.
		['1.234.567', DE, 1234567],
		['1.234,5', DE, 1235],
		['1,000.4', EN, 1000],
		['25%', EN, null],
		['abc', DE, null],
		['', EN, null]
	])('reads %j in %s as the whole number %s', (text, locale, expected) => {
		expect(parseInteger(text, locale)).toBe(expected);
	});

	it('keeps the locale’s reading of a lone mark before three digits in decimal fields', () => {
		expect(parseDecimal('1,000', DE)).toBe(1);
		expect(parseDecimal('3,000', FR)).toBe(3);
		expect(parseDecimal('2.500', EN)).toBe(2.5);
		expect(parseDecimal('1,000', EN)).toBe(1000);
	});

	it('reads whole numbers rounded, and clamps', () => {
		expect(parseInteger('1 234')).toBe(1234);
		expect(parseInteger('٤٢')).toBe(42);
		expect(parseInteger('1,5')).toBe(2);
		expect(parseInteger('12,000')).toBe(12000);
		expect(parseInteger('1 234 x')).toBeNull();
		expect(parseInteger('--')).toBeNull();
		expect(clampValue(Number.NaN)).toBe(0);
		expect(clampValue(150, 100)).toBe(100);
		expect(clampValue(-4)).toBe(0);
		expect(wholeAtLeast(3.9)).toBe(3);
		expect(wholeAtLeast(0.2)).toBe(1);
		expect(wholeAtLeast('5', 2)).toBe(2);
	});
});

describe('paging', () => {
	it('counts and clamps pages', () => {
		expect(pageCount(60, 25)).toBe(3);
		expect(pageCount(0, 25)).toBe(1);
		expect(pageCount(60, 0)).toBe(1);
		expect(clampPage(7, 60, 25)).toBe(3);
		expect(clampPage(0, 60, 25)).toBe(1);
		expect(clampPage(Number.NaN, 60, 25)).toBe(1);
		expect(pageRange(3, 60, 25)).toEqual({ start: 50, end: 60 });
		expect(pageRange(2, 60, -1)).toEqual({ start: 0, end: 60 });
	});
});

describe('chart functions', () => {
	it('maps an empty domain to the middle', () => {
		expect(linearScale([5, 5], [0, 100])(9)).toBe(50);
	});

	it('draws monotone curves that never overshoot a flat step', () => {
		expect(smoothPath([[1.26, 2]])).toBe('M1.3,2');
		expect(
			smoothPath([
				[0, 0],
				[10, 5]
			])
		).toBe('M0,0L10,5');
		const path = smoothPath([
			[0, 0],
			[10, 10],
			[20, 10],
			[30, 0]
		]);
		const ys = [...path.matchAll(/-?\d+(\.\d+)?/g)].map((m) => Number(m[0])).filter((_, i) => i % 2 === 1);
		expect(Math.max(...ys)).toBeLessThanOrEqual(10);
		expect(sparkline([1])).toBeNull();
		expect(sparkline([1, 2, 3])!.last).toEqual([157, 3]);
	});
});

describe('trends and price ages', () => {
	it('fits a line over positive averages', () => {
		const day = 86_400_000;
		const trend = priceTrend([
			{ at: 0, avg: 100 },
			{ at: day, avg: 0 },
			{ at: 2 * day, avg: 110 }
		]);
		expect(trend).toEqual({ change: expect.closeTo(10, 6), direction: 'up', days: 2 });
		expect(
			priceTrend([
				{ at: 0, avg: 10 },
				{ at: 0, avg: 12 }
			])
		).toBeNull();
		expect(
			priceTrend([
				{ at: 0, avg: 10 },
				{ at: 1, avg: -5 }
			])
		).toBeNull();
		expect(trendBadge(null).text).toBe('—');
		expect(trendBadge({ change: -4, direction: 'down', days: 3 })).toEqual({ arrow: '↓', tone: 'danger', text: '-4%' });
	});

	it('gives no trend when the fitted line starts at 0 or below', () => {
		expect(
			priceTrend([
				{ at: 0, avg: 1 },
				{ at: 1, avg: 1 },
				{ at: 2, avg: 100 }
			])
		).toBeNull();
		expect(
			priceTrend([
				{ at: 0, avg: 100 },
				{ at: 1, avg: 101 }
			])
		).toMatchObject({ direction: 'flat', days: 2 });
	});

	it('merges series by time, plain or by quantity', () => {
		const a = [
			{ at: 1, avg: 10, quantity: 1 },
			{ at: 2, avg: 0 }
		];
		const b = [
			{ at: 1, avg: 20, quantity: 3 },
			{ at: 2, avg: 8 }
		];
		expect(mergeSeries([a, b])).toEqual([
			{ at: 1, avg: 15 },
			{ at: 2, avg: 8 }
		]);
		expect(mergeSeries([a, b], true)).toEqual([
			{ at: 1, avg: 17.5, quantity: 4 },
			{ at: 2, avg: 8, quantity: 0 }
		]);
	});

	it('colours and labels the age of a capture', () => {
		const t = (key: string, params?: Record<string, unknown>) => `${key}${params ? ` ${params.age}` : ''}`;
		const now = 1_700_000_000_000;
		const hours = (h: number) => now - h * 3_600_000;
		expect(priceAge(t, hours(47), now)).toEqual({
			label: '47h',
			tone: 'warning',
			title: 'common.priceAge.captured 47h'
		});
		expect(priceAge(t, hours(49), now)).toMatchObject({ label: '2d', tone: 'danger' });
		expect(priceAge(t, hours(0.001), now)).toMatchObject({ label: '1m', tone: 'success' });
		expect(priceAge(t, hours(13), now).tone).toBe('info');
		expect(priceAge(t, null, now)).toEqual({ label: '—', tone: 'muted', title: 'common.priceAge.unknown' });
	});
});
