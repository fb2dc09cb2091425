import type { ClientInit, HandleClientError } from '@sveltejs/kit';
import { restoreUiLocale } from '$lib/domain/locale/item-locale.svelte';
import { afterFirstRoute } from '$lib/app/shell/first-paint';
import { shellSlots } from '$lib/platform/slots';
import '$lib/app/service-slots';
import '$lib/app/background/status-slot';
import { density } from '$lib/platform/stores/density.svelte';
import { theme } from '$lib/platform/stores/theme.svelte';

/** The longest the whole catalogue waits for the first paint. */
const FIRST_PAINT_CAP_MS = 3000;

/**
 * Runs once the first route has painted and loaded its code and the page is then idle. Idle time comes
 * early, while the first route's chunks are still on their way: starting there, some forty catalogue
 * modules would compete with them and their arrival would land in the middle of the first render.
 */
function afterFirstPaintIdle(start: () => void) {
	void afterFirstRoute(() => {
		if (typeof requestIdleCallback === 'function') requestIdleCallback(start, { timeout: 2000 });
		else setTimeout(start, 200);
	}, FIRST_PAINT_CAP_MS);
}

// Before the first route renders: the crash reporter, the theme and density the boot script applied, and
// the UI locale. The locale's whole catalogue loads once the first route has painted.
export const init: ClientInit = async () => {
	try {
		shellSlots.bootCrashReporter?.();
	} catch (error) {
		console.error('Starting the crash reporter failed:', error);
	}
	theme.boot();
	density.boot();
	await restoreUiLocale(afterFirstPaintIdle);
};

export const handleError: HandleClientError = ({ error, status, message }) => {
	if (status !== 404) shellSlots.reportRouterError?.(error);
	const code =
		error && typeof error === 'object' && 'code' in error ? String((error as { code: unknown }).code) : undefined;
	return { message: error instanceof Error ? error.message : message, code };
};
