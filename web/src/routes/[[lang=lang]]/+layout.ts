import { hasShell, invoke } from '$lib/platform/bridge/shell/core';
import { setFormattingLocale } from '$lib/platform/formats/locale.svelte';
import { documentLang, formattingTag, textDirection } from '$lib/platform/i18n/locales';
import { itemLocale } from '$lib/domain/locale/item-locale.svelte';
import { loadNamespaces, localeStore, translatorFor } from '$lib/platform/i18n/translate.svelte';
import { BASE_NAMESPACES } from '$lib/app/page/routes';
import { startLocalStore } from '$lib/platform/storage/local-store';
import type { LayoutLoad } from './$types';

export const load: LayoutLoad = async ({ params }) => {
	const lang = localeStore.forRoute(params.lang);
	// In the desktop program what the user keeps is read from the local store before any page reads it.
	const kept = hasShell() ? startLocalStore(invoke) : Promise.resolve();
	await Promise.all([loadNamespaces(lang, BASE_NAMESPACES).catch(() => {}), kept]);
	setFormattingLocale(formattingTag(lang));
	localeStore.set(lang);
	void itemLocale.refreshItemLocale();
	const root = document.documentElement;
	root.lang = documentLang(lang);
	root.dir = textDirection(lang);
	return { lang, t: translatorFor(lang) };
};
