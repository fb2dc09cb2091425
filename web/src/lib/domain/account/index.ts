/**
 * The page's one account store, for the API origin of the build. The account's data follows through
 * `onAccountRefresh`: it is told whenever who is signed in may have changed.
 */
import {
	authTokenClear,
	authTokenGet,
	authTokenSet,
	emailSignIn,
	isDesktop,
	openInBrowser
} from '$lib/platform/bridge';
import { loadNamespaces, localeStore, t } from '$lib/platform/i18n/translate.svelte';
import { ACCOUNT_API_ORIGIN } from '$lib/platform/build-settings';
import { shellSlots } from '$lib/platform/slots';
import { toasts } from '$lib/platform/stores/toasts.svelte';
import { createAccountApi } from './account-api';
import { AccountStore, pageLeaving, sessionFlag, sessionVerifying, type AccountToast } from './account-store.svelte';
import { saveJsonFile } from './file-export';
import { pendingRecords } from './pending-records';
import { TokenKeeper } from './token-keeper';

const refreshListeners = new Set<() => void | Promise<void>>();

/** Called whenever a sign-in, sign-out or deletion may have changed who is signed in. */
export function onAccountRefresh(listener: () => void | Promise<void>): () => void {
	refreshListeners.add(listener);
	return () => refreshListeners.delete(listener);
}

async function refresh() {
	for (const listener of refreshListeners) {
		try {
			await listener();
		} catch (error) {
			console.error('Refreshing the account data failed:', error);
		}
	}
}

async function toast(which: AccountToast) {
	await loadNamespaces(localeStore.locale, ['account']).catch(() => {});
	// The warning about a token kept in memory stays until dismissed.
	toasts.show({
		title: t(`account.toasts.${which}`),
		tone: which === 'signedIn' ? 'accent' : 'info',
		ttl: which === 'tokenInMemory' ? 0 : 8000
	});
}

export const tokenKeeper: TokenKeeper | undefined =
	isDesktop && ACCOUNT_API_ORIGIN
		? new TokenKeeper(new URL(ACCOUNT_API_ORIGIN).origin, {
				get: authTokenGet,
				set: authTokenSet,
				clear: authTokenClear
			})
		: undefined;

/** Null when the build names no account API: signing in is then off. */
export const account: AccountStore | null = ACCOUNT_API_ORIGIN
	? new AccountStore({
			api: createAccountApi({
				origin: ACCOUNT_API_ORIGIN,
				tokens: tokenKeeper,
				signIn: tokenKeeper ? emailSignIn : undefined
			}),
			tokens: tokenKeeper,
			openInBrowser,
			refresh,
			toast: (which) => void toast(which),
			recordUsage: (event, data) => shellSlots.recordUsage?.(event, data),
			clearPending: (id) => pendingRecords.clear(id),
			saveJson: saveJsonFile,
			flag: sessionFlag(),
			verifying: sessionVerifying(),
			leaving: pageLeaving()
		})
	: null;

/** What the frame calls: the end of a sign-in begun before a reload, and the sign-in links. */
export default {
	init: async () => {
		await account?.init();
	},
	handleDeepLink: async (url: string) => {
		await account?.handleDeepLink(url);
	}
};
