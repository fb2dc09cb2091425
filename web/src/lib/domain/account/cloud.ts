/**
 * The page's one client of the maker's API and its account data source, for the API origin of the build.
 * Both are null when the build names no account API: every collection then lives in the tab alone.
 */
import { account, onAccountRefresh, tokenKeeper } from '$lib/domain/account';
import { loadNamespaces, localeStore, t } from '$lib/platform/i18n/translate.svelte';
import { ACCOUNT_API_ORIGIN } from '$lib/platform/build-settings';
import { loadValue, removeValue, saveValue } from '$lib/platform/storage';
import { toasts } from '$lib/platform/stores/toasts.svelte';
import { CloudClient } from './client';
import { DataSource, LAST_ACCOUNT_KEY } from './data-source.svelte';
import { tabSide } from './tab-side';

async function toast(key: string, params?: Record<string, number>) {
	await loadNamespaces(localeStore.locale, ['account']).catch((error) =>
		console.error('Loading the account messages failed:', error)
	);
	toasts.show({ title: t(`account.${key}`, params), tone: 'accent' });
}

let lastAccount: string | null = null;

function createSource(client: CloudClient): DataSource {
	void loadValue<string>(LAST_ACCOUNT_KEY).then((value) => (lastAccount ??= typeof value === 'string' ? value : null));
	return new DataSource({
		health: () => client.health(),
		session: () => client.session(),
		hasToken: tokenKeeper ? async () => (await tokenKeeper!.get()) !== null : undefined,
		tab: tabSide(client, (key, count) => void toast(`carry.${key}`, { count })),
		device: {
			get: () => lastAccount,
			set: (_key, value) => {
				lastAccount = value;
				void saveValue(LAST_ACCOUNT_KEY, value);
			},
			remove: () => {
				lastAccount = null;
				void removeValue(LAST_ACCOUNT_KEY);
			}
		},
		setTimer: (run, ms) => setTimeout(run, ms),
		clearTimer: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>),
		onOnline: (listener) => {
			window.addEventListener('online', listener);
			return () => window.removeEventListener('online', listener);
		}
	});
}

let source: DataSource | null = null;

export const cloudClient: CloudClient | null =
	ACCOUNT_API_ORIGIN && account
		? new CloudClient({
				origin: ACCOUNT_API_ORIGIN,
				auth: tokenKeeper ? { mode: 'bearer', token: () => tokenKeeper!.get() } : { mode: 'cookie' },
				hooks: {
					onUnreachable: () => void source?.reportFailure(),
					onUnauthorized: () => void source?.reportUnauthorized(),
					onAccountChanged: () => void source?.refresh(),
					accountId: () => source?.account ?? null
				}
			})
		: null;

export const dataSource: DataSource | null = cloudClient ? (source = createSource(cloudClient)) : null;

if (dataSource) {
	onAccountRefresh(() => dataSource.refresh());
	if (typeof window !== 'undefined') void dataSource.ready();
}

/** Texts of the saving toasts of the synced collections. */
export const savingToast = (which: 'refused' | 'conflict' | 'budget') => void toast(`saving.${which}`);
