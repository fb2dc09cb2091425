/** The UI locale and the translate functions every component and route uses. */
import { catalogues, type Params, type Translate } from './catalogue.svelte';
import { DEFAULT_LOCALE, isLocaleId, LOCALES, localeOfPrefix, type LocaleId } from './locales';

class LocaleStore {
	locale = $state<LocaleId>(DEFAULT_LOCALE);

	/** Ignored for ids outside the list. */
	set(locale: string) {
		if (isLocaleId(locale)) this.locale = locale;
	}

	/** The locale of a route: its prefix's when it has one (an unknown prefix is EN-US), else the current one. */
	forRoute(lang: string | undefined | null): LocaleId {
		return lang ? localeOfPrefix(lang) : this.locale;
	}
}

export const localeStore = new LocaleStore();

/** Translates with the current UI locale. */
export const t: Translate = (key: string, params?: Params) => catalogues.translate(localeStore.locale, key, params);

/** A translate function bound to one locale (what route loads hand to their pages). */
export function translatorFor(locale: LocaleId): Translate {
	return (key, params) => catalogues.translate(locale, key, params);
}

/** Loads namespaces of a locale (all when the list is absent); resolves once every load settled. */
export function loadNamespaces(locale: LocaleId, namespaces?: readonly string[]) {
	return catalogues.load(locale, namespaces);
}

/**
 * The first locale that matches the browser's languages, in order: an exact id, else the language part
 * (Chinese split into traditional and simplified by script or region), else EN-US.
 */
export function detectLocale(tags: readonly string[] | undefined | null, single?: string | null): LocaleId {
	const list = tags && tags.length ? tags : single ? [single] : [];
	for (const raw of list) {
		const tag = String(raw ?? '')
			.trim()
			.toLowerCase();
		if (!tag) continue;
		const exact = LOCALES.find((l) => l.id.toLowerCase() === tag);
		if (exact) return exact.id;
		const language = tag.split(/[-_]/)[0];
		if (language === 'zh') {
			return /hant|tw|hk|mo/.test(tag) ? 'ZH-TW' : 'ZH-CN';
		}
		const first = LOCALES.find((l) => l.id.toLowerCase().startsWith(`${language}-`));
		if (first) return first.id;
	}
	return DEFAULT_LOCALE;
}
