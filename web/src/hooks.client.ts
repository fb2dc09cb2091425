import type { ClientInit, HandleClientError } from '@sveltejs/kit';
import { restoreUiLocale } from '$lib/i18n/item-locale.svelte';
import { shellSlots } from '$lib/shell/slots';
import '$lib/live/status-slot';
import { density } from '$lib/stores/density.svelte';
import { theme } from '$lib/stores/theme.svelte';

/** Runs once the page is idle (or after two seconds at the latest). */
function whenIdle(start: () => void) {
	if (typeof requestIdleCallback === 'function') requestIdleCallback(start, { timeout: 2000 });
	else setTimeout(start, 200);
}

// Before the first route renders: the crash reporter, the theme and density the boot script applied, and
// the UI locale. The locale's whole catalogue loads once the first route's own texts have had the network
// to themselves.
export const init: ClientInit = async () => {
	try {
		shellSlots.bootCrashReporter?.();
	} catch (error) {
		console.error('Starting the crash reporter failed:', error);
	}
	theme.boot();
	density.boot();
	await restoreUiLocale(whenIdle);
};

export const handleError: HandleClientError = ({ error, status, message }) => {
	if (status !== 404) shellSlots.reportRouterError?.(error);
	const code = error && typeof error === 'object' && 'code' in error ? String((error as { code: unknown }).code) : undefined;
	return { message: error instanceof Error ? error.message : message, code };
};
