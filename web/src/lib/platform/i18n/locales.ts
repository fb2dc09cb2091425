/** The fifteen interface locales, in the order the language menus show them. */
export const LOCALES = [
	{ id: 'EN-US', label: 'English', prefix: '' },
	{ id: 'FR-FR', label: 'Français', prefix: 'fr' },
	{ id: 'DE-DE', label: 'Deutsch', prefix: 'de' },
	{ id: 'ES-ES', label: 'Español', prefix: 'es' },
	{ id: 'IT-IT', label: 'Italiano', prefix: 'it' },
	{ id: 'RU-RU', label: 'Русский', prefix: 'ru' },
	{ id: 'PL-PL', label: 'Polski', prefix: 'pl' },
	{ id: 'PT-BR', label: 'Português (BR)', prefix: 'pt-br' },
	{ id: 'ZH-CN', label: '简体中文', prefix: 'zh-cn' },
	{ id: 'ZH-TW', label: '繁體中文', prefix: 'zh-tw' },
	{ id: 'JA-JP', label: '日本語', prefix: 'ja' },
	{ id: 'KO-KR', label: '한국어', prefix: 'ko' },
	{ id: 'TR-TR', label: 'Türkçe', prefix: 'tr' },
	{ id: 'AR-SA', label: 'العربية', prefix: 'ar' },
	{ id: 'ID-ID', label: 'Bahasa Indonesia', prefix: 'id' }
] as const;

export type LocaleId = (typeof LOCALES)[number]['id'];

export const DEFAULT_LOCALE: LocaleId = 'EN-US';
export const LOCALE_IDS: readonly LocaleId[] = LOCALES.map((l) => l.id);

const byPrefix = new Map<string, LocaleId>(LOCALES.filter((l) => l.prefix).map((l) => [l.prefix, l.id]));
const prefixById = new Map<LocaleId, string>(LOCALES.map((l) => [l.id, l.prefix]));

export function isLocaleId(value: unknown): value is LocaleId {
	return typeof value === 'string' && (LOCALE_IDS as readonly string[]).includes(value);
}

/** True for the fourteen URL prefixes (EN-US has none). */
export function isLocalePrefix(value: string): boolean {
	return byPrefix.has(value);
}

/** The locale of a URL prefix; an unknown or missing prefix is EN-US. */
export function localeOfPrefix(prefix: string | undefined | null): LocaleId {
	return (prefix && byPrefix.get(prefix)) || DEFAULT_LOCALE;
}

/** "/fr" for FR-FR, "" for EN-US. */
export function localePrefix(locale: LocaleId): string {
	const prefix = prefixById.get(locale);
	return prefix ? `/${prefix}` : '';
}

/** Strips a leading locale prefix from a path; an empty result is "/". */
export function stripLocalePrefix(path: string): string {
	const match = /^\/([^/]+)(\/.*)?$/.exec(path);
	if (match && byPrefix.has(match[1])) return match[2] || '/';
	return path || '/';
}

/** The path as it reads under a locale: the prefix alone for "/", prefix plus path otherwise. */
export function localizedPath(path: string, locale: LocaleId): string {
	const prefix = localePrefix(locale);
	if (path === '/' || path === '') return prefix || '/';
	return prefix + path;
}

/** "ar-SA-u-nu-latn": Latin digits everywhere; ids outside the list count as EN-US. */
export function formattingTag(locale: string): string {
	const id = isLocaleId(locale) ? locale : DEFAULT_LOCALE;
	const [language, country] = id.split('-');
	return `${language.toLowerCase()}-${country}-u-nu-latn`;
}

/** The document language: the formatting tag without its extension (PT-BR gives pt-BR). */
export function documentLang(locale: string): string {
	return formattingTag(locale).replace(/-u-.*$/, '');
}

export function textDirection(locale: string): 'rtl' | 'ltr' {
	return locale === 'AR-SA' ? 'rtl' : 'ltr';
}
