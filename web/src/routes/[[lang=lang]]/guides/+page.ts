import { localeStore } from '$lib/platform/i18n/translate.svelte';
import { pageLoader } from '$lib/app/page/loaders';
import type { PageLoad } from './$types';

const loadMessages = pageLoader('guides');

export const load: PageLoad = async ({ params }) => {
	const [{ GUIDES, guideLocaleOf }] = await Promise.all([import('$lib/features/guides'), loadMessages({ params })]);
	const guideLocale = guideLocaleOf(localeStore.forRoute(params.lang));
	return {
		guideLocale,
		guides: GUIDES[guideLocale].map(({ slug, title, description }) => ({ slug, title, description }))
	};
};
