/**
 * The captcha frame's side of the relay page: its address, and which window messages it accepts. Only
 * messages from its own frame, from the relay's origin and marked as the relay's are read; anything else
 * is ignored.
 */
import { isToken } from '$lib/domain/account/token-keeper';

export const CAPTCHA_SOURCE = 'tq-turnstile';
export const CAPTCHA_ACTION = 'sign-in-code';
export const CAPTCHA_SILENCE_MS = 15000;
export const CAPTCHA_FIRST_HEIGHT = 65;

const REGIONAL = new Set(['PT-BR', 'ZH-CN', 'ZH-TW']);

/** The widget's language: "de" for DE-DE, but "pt-BR", "zh-CN" and "zh-TW" keep their region. */
export function captchaLanguage(locale: string): string {
	const [language, region] = locale.split('-');
	return REGIONAL.has(locale.toUpperCase())
		? `${language.toLowerCase()}-${region.toUpperCase()}`
		: language.toLowerCase();
}

/** A site key the vendor could have issued: letters, digits, "_" and "-", at most 128 characters. */
export const isSiteKey = (key: string) => /^[A-Za-z0-9_-]{1,128}$/.test(key);

export function captchaAddress(relayOrigin: string, siteKey: string, theme: 'light' | 'dark', locale: string): string {
	const query = new URLSearchParams({ sitekey: siteKey, action: CAPTCHA_ACTION, theme, lang: captchaLanguage(locale) });
	return `${relayOrigin}/turnstile.html?${query}`;
}

export type CaptchaMessage =
	| { type: 'token'; token: string }
	| { type: 'expired' }
	| { type: 'error'; code: string }
	| { type: 'height'; height: number };

/** What a window message tells the frame, or null when it is not the relay's. */
export function readCaptchaMessage(
	event: { source: unknown; origin: string; data: unknown },
	frame: unknown,
	relayOrigin: string
): CaptchaMessage | null {
	if (frame === null || frame === undefined || event.source !== frame || event.origin !== relayOrigin) return null;
	const data = event.data as Record<string, unknown> | null;
	if (!data || typeof data !== 'object' || data.source !== CAPTCHA_SOURCE) return null;
	switch (data.type) {
		case 'token':
			return isToken(data.token) ? { type: 'token', token: data.token } : null;
		case 'expired':
			return { type: 'expired' };
		case 'error':
			return typeof data.code === 'string' && /^[A-Za-z0-9_.-]{1,64}$/.test(data.code)
				? { type: 'error', code: data.code }
				: null;
		case 'height':
			return typeof data.height === 'number' && data.height >= 0 && data.height <= 1000
				? { type: 'height', height: Math.ceil(data.height) }
				: null;
		default:
			return null;
	}
}
