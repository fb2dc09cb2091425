import { error } from '@sveltejs/kit';
import { localeStore } from '$lib/platform/i18n/translate.svelte';
import { pageLoader } from '$lib/app/page/loaders';
import type { PageLoad } from './$types';

const loadMessages = pageLoader('guide');

export const load: PageLoad = async ({ params }) => {
	const [{ findGuide }] = await Promise.all([import('$lib/features/guides'), loadMessages({ params })]);
	const found = findGuide(params.slug, localeStore.forRoute(params.lang));
	if (!found) error(404, 'Guide not found');
	return { guide: found.guide, guideLocale: found.locale };
};
