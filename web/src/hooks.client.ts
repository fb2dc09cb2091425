import type { ClientInit } from '@sveltejs/kit';
import { restoreUiLocale } from '$lib/i18n/item-locale.svelte';

// Before the first route renders: the UI locale (its whole catalogue keeps loading in the background).
export const init: ClientInit = async () => {
	await restoreUiLocale();
};
