import { describe, expect, it } from 'vitest';
import { captchaAddress, captchaLanguage, readCaptchaMessage } from './captcha';

const relay = 'https://site.example';
const frame = { name: 'the frame window' };
const from = (data: unknown, overrides: Partial<{ source: unknown; origin: string }> = {}) =>
	readCaptchaMessage({ source: frame, origin: relay, data, ...overrides }, frame, relay);

describe('the captcha frame', () => {
	it('asks the relay in the widget language of the interface', () => {
		expect(['EN-US', 'DE-DE', 'PT-BR', 'ZH-CN', 'ZH-TW', 'AR-SA'].map(captchaLanguage)).toEqual([
			'en',
			'de',
			'pt-BR',
			'zh-CN',
			'zh-TW',
			'ar'
		]);
		const url = new URL(captchaAddress(relay, 'key_1', 'dark', 'ZH-TW'));
		expect(url.origin + url.pathname).toBe('https://site.example/turnstile.html');
		expect(Object.fromEntries(url.searchParams)).toEqual({
			sitekey: 'key_1',
			action: 'sign-in-code',
			theme: 'dark',
			lang: 'zh-TW'
		});
	});

	it.each([
		[
			'a token',
			{ source: 'tq-turnstile', type: 'token', token: 'abc.DEF-1' },
			{},
			{ type: 'token', token: 'abc.DEF-1' }
		],
		['an expiry', { source: 'tq-turnstile', type: 'expired' }, {}, { type: 'expired' }],
		['an error', { source: 'tq-turnstile', type: 'error', code: '300030' }, {}, { type: 'error', code: '300030' }],
		[
			'a height, rounded up',
			{ source: 'tq-turnstile', type: 'height', height: 64.2 },
			{},
			{ type: 'height', height: 65 }
		],
		[
			'another origin',
			{ source: 'tq-turnstile', type: 'token', token: 'abc' },
			{ origin: 'https://evil.example' },
			null
		],
		['another window', { source: 'tq-turnstile', type: 'token', token: 'abc' }, { source: {} }, null],
		["another page's messages", { source: 'other-widget', type: 'token', token: 'abc' }, {}, null],
		['a height of 1001', { source: 'tq-turnstile', type: 'height', height: 1001 }, {}, null],
		['a token with a blank', { source: 'tq-turnstile', type: 'token', token: 'a b' }, {}, null],
		['an error code with a slash', { source: 'tq-turnstile', type: 'error', code: 'a/b' }, {}, null],
		['an unknown type', { source: 'tq-turnstile', type: 'reset' }, {}, null],
		['no object', 'token', {}, null]
	])('reads %s', (_what, data, overrides, expected) => {
		expect(from(data, overrides)).toEqual(expected);
	});

	it('hears nothing before its frame exists', () => {
		expect(
			readCaptchaMessage(
				{ source: undefined, origin: relay, data: { source: 'tq-turnstile', type: 'expired' } },
				undefined,
				relay
			)
		).toBeNull();
	});
});
