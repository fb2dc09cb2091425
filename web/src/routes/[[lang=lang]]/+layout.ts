import { setFormattingLocale } from '$lib/formats/locale';
import { documentLang, formattingTag, textDirection } from '$lib/i18n/locales';
import { itemLocale } from '$lib/i18n/item-locale.svelte';
import { loadNamespaces, localeStore, translatorFor } from '$lib/i18n/translate.svelte';
import { BASE_NAMESPACES } from '$lib/page/routes';
import type { LayoutLoad } from './$types';

export const load: LayoutLoad = async ({ params }) => {
	const lang = localeStore.forRoute(params.lang);
	await loadNamespaces(lang, BASE_NAMESPACES).catch(() => {});
	setFormattingLocale(formattingTag(lang));
	localeStore.set(lang);
	void itemLocale.refreshItemLocale();
	const root = document.documentElement;
	root.lang = documentLang(lang);
	root.dir = textDirection(lang);
	return { lang, t: translatorFor(lang) };
};
