/** The page's Live sessions and their statistics, wired to the capture store, the device and the tab. */
import { onAccountRefresh } from '$lib/domain/account';
import { pendingRecords } from '$lib/domain/account/pending-records';
import { cloudClient, dataSource, savingToast } from '$lib/domain/account/cloud';
import { readListPageOrEmpty } from '$lib/domain/account/answers';
import { ingestBudgetEnd, listAllPages, queryString, type CloudClient } from '$lib/domain/account/client';
import { keptOnServer } from '$lib/domain/account/resource-collection';
import {
	onTabDataForgotten,
	readTabJson,
	removeTabKey,
	tabDataKey,
	writeTabJsonMakingRoom
} from '$lib/platform/storage/tab-store';
import { loadNamespaces, localeStore, t } from '$lib/platform/i18n/translate.svelte';
import { toasts } from '$lib/platform/stores/toasts.svelte';
import { loadValue, saveValue } from '$lib/platform/storage/device';
import { localStore } from '$lib/platform/storage/local-store';
import { loadedZoneCatalogue, zoneTierOf, type ZoneCatalogue } from '$lib/domain/maps/catalogue';
import { dungeonRuns } from '../dungeons';
import { livePrices } from '../market-prices.svelte';
import { liveCapture, liveConnections } from '../index';
import { matchesTarget, normaliseName } from '../viewer';
import { SessionStatistics } from './session-stats.svelte';
import type { SessionApi } from './history.svelte';
import { recordShelf } from './record-shelf';
import { LiveSessions, type SavedSession } from './store.svelte';

export const ACTIVE_SESSION_KEY = 'tq-manager:live-session-active';
/** The tab's copy of the saved sessions (the `live-sessions` collection of the account's resource). */
const RECORDS_KEY = tabDataKey('live-sessions', 'live-sessions');

function sessionApiOf(client: CloudClient | null): SessionApi | null {
	if (!client) return null;
	return {
		post: (path, body) => client.call('POST', path, { body }),
		list: (path, query) =>
			listAllPages((params) =>
				client.call('GET', `${path}${queryString({ ...query, ...params })}`, { reader: readListPageOrEmpty })
			),
		get: (path) => client.call('GET', path, { reader: (b) => b }),
		patch: (path, body) => client.call('PATCH', path, { body }),
		delete: (path) => client.remove(path)
	};
}
const sessionApi = sessionApiOf(cloudClient);

async function refusedSessionToast() {
	await loadNamespaces(localeStore.locale, ['live']).catch((error) =>
		console.error('Loading the live messages failed:', error)
	);
	toasts.show({ title: t('live.sessions.refused'), tone: 'accent' });
}

/** Zone tiers from the world map's catalogue once it has loaded; until then a zone's tier is unknown. */
let tiersOf: { catalogue: ZoneCatalogue; tierOf: (zone: string) => number | null } | null = null;
function zoneTier(zone: string): number | null {
	const catalogue = loadedZoneCatalogue();
	if (!catalogue) return null;
	if (tiersOf?.catalogue !== catalogue) tiersOf = { catalogue, tierOf: zoneTierOf(catalogue) };
	return tiersOf.tierOf(zone);
}

function readTabRecords(): unknown[] {
	const stored = readTabJson<unknown>(RECORDS_KEY, []);
	return Array.isArray(stored) ? stored : [];
}

/** In the desktop program the records are kept one a key in the local store; as a web site in the tab's one key. */
let shelf: ReturnType<typeof recordShelf> | null = null;
function desktopShelf() {
	const store = localStore();
	if (store && !shelf)
		shelf = recordShelf({
			store,
			legacy: { read: readTabRecords, remove: () => removeTabKey(RECORDS_KEY) },
			now: () => Date.now()
		});
	return shelf;
}

// The account's copy dropped from the tab (signed out, another account, the server back after a down time)
// takes the account's copies of the kept sessions with it; a session no account has accepted yet stays
// until it is sent.
onTabDataForgotten((resource) => {
	if (resource('live-sessions'))
		desktopShelf()
			?.clear()
			.catch((error) => console.error('Dropping the saved Live sessions failed:', error));
});

export const liveSessions = new LiveSessions({
	capture: liveCapture,
	runs: dungeonRuns,
	loadActive: () => loadValue(ACTIVE_SESSION_KEY),
	saveActive: (session) => saveValue(ACTIVE_SESSION_KEY, session),
	historyOnDemand: () => localStore() !== null,
	loadRecords: () => desktopShelf()?.load() ?? readTabRecords(),
	saveRecords: (records: SavedSession[], previous) =>
		desktopShelf()?.save(records, previous) ?? writeTabJsonMakingRoom(RECORDS_KEY, records),
	saveFilters: () => liveCapture.synced.saveFilters,
	filter: () => {
		const viewer = liveCapture.viewer;
		const targets = liveCapture.synced.targets;
		return {
			meter: (row) => matchesTarget(viewer, targets.dps, row),
			loot: (pickup) =>
				(viewer.me !== '' && normaliseName(pickup.looter) === viewer.me) ||
				matchesTarget(viewer, targets.loot, {
					name: pickup.looter,
					guild: pickup.looterGuild,
					alliance: pickup.looterAlliance
				}),
			instanced: (zone) => typeof zone === 'string' && dungeonRuns.isDungeon(zone),
			hideDuels: liveCapture.synced.hideDuels
		};
	},
	now: () => Date.now(),
	survey: (ids) => livePrices.survey(ids),
	tierOf: zoneTier,
	recordUsage: (event) => liveConnections.recordUsage?.(event, {}),
	account: {
		pending: pendingRecords,
		api: sessionApi,
		account: () => (dataSource?.signedIn ? dataSource.account : null),
		keptOnServer: () => keptOnServer('live-sessions'),
		budgetSpent: () => dataSource?.budgetSpent() ?? false,
		budgetReached: (error) => dataSource?.reportIngestBudget(ingestBudgetEnd(error)) ?? false,
		toast: (key) => (key === 'sessionRefused' ? void refusedSessionToast() : savingToast(key)),
		keepSent: () => localStore() !== null
	}
});

// A server that comes back, or an account that signs in, gets the sessions that waited; the listed
// period then comes from where the account's data now lives.
dataSource?.onServerBack(() => liveSessions.sendEnded());
onAccountRefresh(async () => {
	if (!liveSessions.hydrated) return;
	await liveSessions.sendEnded();
	await liveSessions.records.reloadServer();
});

export const sessionStats = new SessionStatistics({
	shown: () => liveSessions.shown,
	active: () => liveSessions.active,
	now: () => liveCapture.now,
	resetSegments: () => liveSessions.resetSegments()
});
