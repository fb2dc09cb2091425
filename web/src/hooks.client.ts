import type { ClientInit } from '@sveltejs/kit';
import { restoreUiLocale } from '$lib/i18n/item-locale.svelte';

/** Runs once the page is idle (or after two seconds at the latest). */
function whenIdle(start: () => void) {
	if (typeof requestIdleCallback === 'function') requestIdleCallback(start, { timeout: 2000 });
	else setTimeout(start, 200);
}

// Before the first route renders: the UI locale. Its whole catalogue loads once the first route's own
// texts have had the network to themselves.
export const init: ClientInit = async () => {
	await restoreUiLocale(whenIdle);
};
