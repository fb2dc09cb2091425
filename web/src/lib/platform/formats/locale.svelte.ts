/**
 * The formatting locale (a language tag such as "fr-FR-u-nu-latn") and the cache of formatters made for it.
 * Every route load and every locale change sets it from the UI locale. It is reactive: a figure on screen
 * formats again in the new language as soon as the language changes, not only when its own value moves.
 */
const state = $state({ current: 'en-US' });
const cache = new Map<string, unknown>();

export function setFormattingLocale(tag: string) {
	state.current = tag;
}

export function formattingLocale(): string {
	return state.current;
}

/** One formatter per locale and purpose, made on first use and kept. */
export function cachedFormatter<T>(purpose: string, make: (locale: string) => T, locale = formattingLocale()): T {
	const key = `${locale}|${purpose}`;
	let formatter = cache.get(key) as T | undefined;
	if (formatter === undefined) {
		formatter = make(locale);
		cache.set(key, formatter);
	}
	return formatter;
}
