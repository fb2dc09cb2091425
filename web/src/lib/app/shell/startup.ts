/**
 * The work done once when the page first mounts. Every step catches and logs its own failure so that the
 * others still run.
 */
import { t } from '$lib/platform/i18n/translate.svelte';
import { itemLocale } from '$lib/domain/locale/item-locale.svelte';
import { tellSetAsideFiles } from '$lib/platform/storage/set-aside';
import { LOCAL_STORE_FILE } from '$lib/platform/storage/local-store';
import {
	onUnreadable,
	onSavedAgain,
	removeObsoleteKeys,
	removeRecordDatabase,
	installFlushTriggers,
	flushPendingSaves,
	CLOSE_FLUSH_CAP_MS
} from '$lib/platform/storage';
import { region as regionStore } from '$lib/domain/markets/region.svelte';
import { pageSize } from '$lib/platform/formats/preferences.svelte';
import { navPrefs } from '$lib/platform/navigation/nav-prefs.svelte';
import { onboarding } from '$lib/platform/stores/onboarding.svelte';
import { toasts } from '$lib/platform/stores/toasts.svelte';
import { theme } from '$lib/platform/stores/theme.svelte';
import { afterFirstRoute } from './first-paint';
import { shellSlots } from '$lib/platform/slots';
import { windowClosing } from './window-closing.svelte';

export const SIGNING_IN_KEY = 'tq-manager/signing-in';

function logged(message: string) {
	return (error: unknown) => console.error(message, error);
}

function signingIn(): boolean {
	try {
		return sessionStorage.getItem(SIGNING_IN_KEY) !== null;
	} catch {
		return false;
	}
}

/**
 * Storage warnings become toasts that stay until dismissed; the toast of a failed save goes by itself once a
 * later save of the same key or file has succeeded. The local store holds what the user keeps, so its
 * warnings say so rather than speaking of a setting.
 */
export function watchStorageWarnings(): () => void {
	const unsavedToasts = new Map<string, number>();
	const stopWarnings = onUnreadable((report) => {
		const kept = report.key === LOCAL_STORE_FILE;
		const [title, body] = report.unsaved
			? kept
				? ['common.storage.keptUnsavedTitle', 'common.storage.keptUnsavedBody']
				: ['common.storage.unsavedTitle', 'common.storage.unsavedBody']
			: kept
				? ['common.storage.keptUnreadableTitle', 'common.storage.keptUnreadableBody']
				: [
						'common.storage.unreadableTitle',
						report.backupKey ? 'common.storage.unreadableKept' : 'common.storage.unreadableLost'
					];
		const id = toasts.show({ title: t(title), body: t(body), ttl: 0 });
		if (report.unsaved) unsavedToasts.set(report.key, id);
	});
	const stopSaved = onSavedAgain((key) => {
		const id = unsavedToasts.get(key);
		if (id === undefined) return;
		unsavedToasts.delete(key);
		toasts.dismiss(id);
	});
	return () => {
		stopWarnings();
		stopSaved();
	};
}

export async function startUp(): Promise<void> {
	// A sign-in begun before a reload.
	if (signingIn() && shellSlots.account) {
		shellSlots
			.account()
			.then((m) => m.default.init())
			.catch(logged('Ending the sign-in failed:'));
	}
	// Storage warnings become toasts that stay.
	watchStorageWarnings();
	// Data of earlier versions goes.
	removeRecordDatabase()
		.then(() => removeObsoleteKeys())
		.catch(logged('Removing obsolete saved values failed:'));
	// The stores every page relies on.
	for (const load of [
		() => regionStore.load(),
		() => navPrefs.load(),
		() => onboarding.load(),
		() => itemLocale.load(),
		() => pageSize.load()
	]) {
		Promise.resolve()
			.then(load)
			.catch((error) => console.error(error));
	}
	// The shared price figures count the chosen sale qualities and estimation cities.
	Promise.all([import('$lib/domain/price-check/market-price-settings'), import('$lib/domain/markets/market-data')])
		.then(([{ followPricePreferences }, { setPricePreferences }]) => followPricePreferences(setPricePreferences))
		.catch(logged('Reading the market-price settings failed:'));
	// Jobs with code of their own load theirs after the first paint and route.
	afterFirstRoute(() => shellSlots.checkWhatsNew?.()).catch(logged("Checking what's new failed:"));
	// Pending saves are written when the page hides or unloads.
	installFlushTriggers();
	afterFirstRoute(() => shellSlots.startPriceAlerts?.()).catch(logged('Starting the price alerts failed:'));
	await import('$lib/platform/bridge')
		.then(async (bridge) => {
			await wireDesktop(bridge);
			if (bridge.isDesktop) await tellSetAside(() => bridge.invoke('list_set_aside_files'));
		})
		.catch(logged('Wiring the desktop window failed:'));
}

/** A damaged store file or database that the program moved aside at this start is told once, until dismissed. */
export function tellSetAside(list: () => Promise<unknown>) {
	return tellSetAsideFiles({
		list,
		run: typeof sessionStorage === 'undefined' ? undefined : sessionStorage,
		tell: ({ file }) => void toasts.show({ title: t('common.storage.setAside', { file }), ttl: 0 })
	});
}

/** What the desktop wiring uses of the bridge. */
export type DesktopWiring = Pick<
	typeof import('$lib/platform/bridge'),
	| 'isDesktop'
	| 'logPageError'
	| 'openExternalLinksInBrowser'
	| 'disableNativeContextMenu'
	| 'setNativeTheme'
	| 'onMainWindowClose'
	| 'onDeepLink'
	| 'showWindow'
>;

/**
 * Error log, links, context menu, theme, close handling and sign-in links, then the window is shown. The
 * window is created hidden, so it is shown even when a part of the wiring failed.
 */
export async function wireDesktop(bridge: DesktopWiring): Promise<void> {
	if (!bridge.isDesktop) return;
	try {
		await shellSlots.installPageErrorLog?.((level, message) => bridge.logPageError(level, message));
		bridge.openExternalLinksInBrowser();
		bridge.disableNativeContextMenu();
		theme.connectNative((value) => bridge.setNativeTheme(value));
		await bridge.onMainWindowClose(() => {
			// Shown until the window is gone: the program's own saving at exit follows the page's.
			windowClosing.saving = true;
			return flushPendingSaves(CLOSE_FLUSH_CAP_MS);
		});
		try {
			await bridge.onDeepLink((url) => {
				const account = shellSlots.account;
				if (!account) return;
				account()
					.then((m) => m.default.handleDeepLink(url))
					.catch(logged('Handling the sign-in link failed:'));
			});
		} catch (error) {
			console.error('Listening for sign-in links failed:', error);
		}
	} catch (error) {
		console.error('Wiring the desktop window failed:', error);
	}
	await bridge.showWindow().catch(logged('Wiring the desktop window failed:'));
}
