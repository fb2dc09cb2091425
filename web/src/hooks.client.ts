import type { ClientInit, HandleClientError } from '@sveltejs/kit';
import { restoreUiLocale } from '$lib/i18n/item-locale.svelte';
import { shellSlots } from '$lib/shell/slots';
import { density } from '$lib/stores/density.svelte';
import { theme } from '$lib/stores/theme.svelte';

/** Runs once before the first route renders. */
export const init: ClientInit = async () => {
	try {
		shellSlots.bootCrashReporter?.();
	} catch (error) {
		console.error('Starting the crash reporter failed:', error);
	}
	theme.boot();
	density.boot();
	await restoreUiLocale().catch(() => {});
};

export const handleError: HandleClientError = ({ error, status, message }) => {
	if (status !== 404) shellSlots.reportRouterError?.(error);
	const code = error && typeof error === 'object' && 'code' in error ? String((error as { code: unknown }).code) : undefined;
	return { message: error instanceof Error ? error.message : message, code };
};
