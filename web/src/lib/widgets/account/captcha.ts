/**
 * The captcha frame's side of the relay page: its address, and which window messages it accepts. Only
 * messages from its own frame, from the relay's origin and marked as the relay's are read; anything else
 * is ignored.
 */
import * as v from 'valibot';
import { readOrNull } from '$lib/platform/schemas';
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

/** A message of the relay's frame: its source names the relay, its type says what it brings. */
const fromRelay = <const E extends v.ObjectEntries>(entries: E) =>
	v.object({ source: v.literal(CAPTCHA_SOURCE), ...entries });
const captchaMessageSchema = v.pipe(
	v.variant('type', [
		fromRelay({ type: v.literal('token'), token: v.custom<string>(isToken) }),
		fromRelay({ type: v.literal('expired') }),
		fromRelay({ type: v.literal('error'), code: v.pipe(v.string(), v.regex(/^[A-Za-z0-9_.-]{1,64}$/)) }),
		fromRelay({
			type: v.literal('height'),
			height: v.pipe(v.number(), v.minValue(0), v.maxValue(1000), v.transform(Math.ceil))
		})
	]),
	v.transform(({ source: _source, ...message }) => message)
);
export type CaptchaMessage = v.InferOutput<typeof captchaMessageSchema>;

/** What a window message tells the frame, or null when it is not the relay's. */
export function readCaptchaMessage(
	event: { source: unknown; origin: string; data: unknown },
	frame: unknown,
	relayOrigin: string
): CaptchaMessage | null {
	if (frame === null || frame === undefined || event.source !== frame || event.origin !== relayOrigin) return null;
	return readOrNull(captchaMessageSchema, event.data);
}
