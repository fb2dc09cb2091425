/**
 * The work that runs behind every page while the interface is open: the live capture's snapshots fanned out
 * to the stores that need them (market quotes to the price cache and the price check, trades and sale mails
 * to the flips), the flips waiting for the maker's server sent again, and the market-data cache kept in the
 * tab. It starts once, with the footer's capture status, and every step's failure leaves the others running.
 */
import { pendingRecords } from '$lib/domain/account/pending-records';
import { keptOnServer } from '$lib/domain/account/resource-collection';
import { dataSource } from '$lib/domain/account/cloud';
import { MARKET_CACHE_KEY, readTabJson, removeTabKey, writeTabJsonMakingRoom } from '$lib/platform/storage/tab-store';
import { loadNamespaces, localeStore, t } from '$lib/platform/i18n/translate.svelte';
import { liveCapture } from '$lib/domain/live';
import { foldLiveQuotes, marketCache, pricePreferences } from '$lib/domain/markets/market-data';
import {
	freshQuotes,
	mergeQuotes,
	quoteLookup,
	quotesFromMarketRows,
	type LiveQuote
} from '$lib/domain/markets/quotes';
import { region, regionHost, REGIONS } from '$lib/domain/markets/region.svelte';
import { loadValue, saveValue } from '$lib/platform/storage/device';
import { debounce } from '$lib/platform/storage/flush';
import { toasts } from '$lib/platform/stores/toasts.svelte';
import { startAccountHooks } from './account-hooks';
import { mergeScansAt, quotesOfHost, type MarketScan } from './scans';

export const SCANS_KEY = 'tq-manager:market-scans';
export const SEND_EVERY_MS = 300_000;
const CACHE_SAVE_DELAY_MS = 30_000;
const SCAN_SAVE_DELAY_MS = 300;
const KEPT_KINDS = new Set(['prices', 'history', 'series']);

const log = (message: string) => (error: unknown) => console.error(message, error);
let started = false;

export function startBackgroundWork(): void {
	if (started) return;
	started = true;
	keepMarketCacheInTab();
	startQuoteSync();
	void connectFlips().catch(log('Starting the flips failed:'));
	void connectFarmSites().catch(log('Loading the farm sites failed:'));
	void liveCapture
		.init()
		.catch(log('Starting the live capture failed:'))
		.then(() => {
			startAccountHooks(liveCapture);
			return sendWaitingWork();
		});
	setInterval(() => void sendWaitingWork(), SEND_EVERY_MS);
	dataSource?.onServerBack(() => sendWaitingWork());
	followFestivities();
	void showFloatingPurchases().catch(log('Showing the purchases to sort failed:'));
}

/** The farm sites each snapshot reports, merged into the kept ones once those are read. */
async function connectFarmSites(): Promise<void> {
	const { farmSites } = await import('$lib/domain/islands/index.svelte');
	await farmSites.load();
	liveCapture.subscribe('snapshot', (snapshot) => farmSites.connect(snapshot?.farmSites));
}

/** Festivities the capture saw in game go to the daily bonus of that server's region. */
function followFestivities(): void {
	let lastAt: unknown = null;
	liveCapture.subscribe('snapshot', (snapshot) => {
		const festivities = (snapshot as { festivities?: { at?: unknown } } | null)?.festivities;
		const server = liveCapture.server;
		if (!festivities || festivities.at === lastAt || !server || !REGIONS.some((r) => r.id === server)) return;
		lastAt = festivities.at;
		void import('$lib/domain/production/festivals.svelte')
			.then(({ festivals }) => festivals.fromCapture(festivities, server))
			.catch(log('Loading the daily bonus failed:'));
	});
}

async function showFloatingPurchases(): Promise<void> {
	if (typeof document === 'undefined') return;
	const [{ mount }, prompt] = await Promise.all([import('svelte'), import('$lib/app/header/FloatingPurchases.svelte')]);
	await loadNamespaces(localeStore.locale, ['flips']);
	mount(prompt.default, { target: document.body });
}

/** Restores the market-data cache from the tab, then saves it at most once per 30 s after a change. */
function keepMarketCacheInTab(): void {
	let stopped = false;
	let saved = false;
	// A registered debounce: leaving the page writes a save still waiting.
	const save = debounce(() => {
		// A cache that vanished since the last save was dropped to make room for other data.
		if (saved && readTabJson<unknown>(MARKET_CACHE_KEY, null) === null) {
			stopped = true;
			return;
		}
		if (writeTabJsonMakingRoom(MARKET_CACHE_KEY, marketCache.snapshot(Date.now()))) saved = true;
		else {
			stopped = true;
			removeTabKey(MARKET_CACHE_KEY);
		}
	}, CACHE_SAVE_DELAY_MS);
	const restore = Promise.resolve().then(() =>
		marketCache.restore(readTabJson<unknown>(MARKET_CACHE_KEY, null), Date.now())
	);
	marketCache.setGate(restore);
	marketCache.onChange((kind) => {
		if (stopped || save.pending() || !KEPT_KINDS.has(kind.split(':')[0])) return;
		save();
	});
}

async function regionToast(regionId: string): Promise<void> {
	await loadNamespaces(localeStore.locale, ['header', 'common']).catch(log('Loading the header messages failed:'));
	const label = REGIONS.find((r) => r.id === regionId)?.labelKey ?? regionId;
	toasts.show({
		title: t('header.server.switchedTitle'),
		body: t('header.server.switchedBody', { region: t(label) }),
		tone: 'accent'
	});
}

/** Market quotes of the capture: into the price cache, the market scans and the price check. */
function startQuoteSync(): void {
	let scans: MarketScan[] = [];
	let all = new Map<string, LiveQuote>();
	let applied = new Map<string, number>();
	const restored = loadValue<unknown>(SCANS_KEY)
		.then((stored) => {
			scans = mergeScansAt(Date.now(), Array.isArray(stored) ? stored : [], scans);
			for (const host of new Set(scans.map((s) => s.host))) foldLiveQuotes(host, quotesOfHost(scans, host));
		})
		.catch(log('Restoring the market scans failed:'));
	const saveScans = debounce(() => saveValue(SCANS_KEY, scans), SCAN_SAVE_DELAY_MS);
	const adopt = (server: string | null) => {
		if (!server || !REGIONS.some((r) => r.id === server) || server === region.current) return;
		region.adopt(server);
		void regionToast(server);
	};
	adopt(liveCapture.server);
	liveCapture.subscribe('server', adopt);
	liveCapture.subscribe('snapshot', (snapshot) => {
		if (!liveCapture.capturing || !snapshot) return;
		const rows = Array.isArray(snapshot.market) ? snapshot.market : [];
		const quotes = quotesFromMarketRows(rows);
		all = mergeQuotes(all, quotes);
		const result = freshQuotes(quotes, applied);
		applied = result.applied;
		if (result.fresh.length === 0) return;
		const host = regionHost(region.current);
		foldLiveQuotes(host, result.fresh);
		void restored.then(() => {
			const now = Date.now();
			scans = mergeScansAt(
				now,
				scans,
				result.fresh.map(({ key: _k, ...q }) => ({ ...q, host }))
			);
			saveScans();
		});
		void priceStores()
			.then((stores) => stores.forEach((store) => store.applyLiveQuotes(result.fresh)))
			.catch((error) => {
				// A failed load is tried again with the next fresh quotes.
				loadingStores = null;
				console.error('Loading the price stores failed:', error);
			});
		// The crafting planner takes the quotes themselves, each at its own city and order type.
		const lookup = quoteLookup([...all.values()], new Set(result.fresh.map((q) => q.key)));
		void import('$lib/features/crafting/planner.svelte')
			.then(({ craftingPlanner }) => {
				craftingPlanner.load();
				craftingPlanner.applyLiveQuotes(lookup);
			})
			.catch(log('Loading the crafting planner failed:'));
	});
}

let loadingStores: Promise<{ applyLiveQuotes(quotes: readonly LiveQuote[]): number }[]> | null = null;

/** The stores that take live quotes, loaded on first need: the sale qualities first, then the stores together. */
function priceStores() {
	loadingStores ??= (async () => {
		await pricePreferences().ready;
		const [{ priceCheck }, { refiningPlanner }] = await Promise.all([
			import('$lib/domain/price-check/store.svelte'),
			import('$lib/features/refining/refining.svelte')
		]);
		refiningPlanner.load();
		await priceCheck.load();
		return [refiningPlanner, priceCheck];
	})();
	return loadingStores;
}

/** The URL-safe base64 text of a source id, the name of its pending record. */
export function pendingName(source: string): string {
	const bytes = new TextEncoder().encode(source);
	let binary = '';
	for (const b of bytes) binary += String.fromCharCode(b);
	return btoa(binary).replaceAll('+', '-').replaceAll('/', '_').replace(/=+$/, '');
}

async function keepPending(kind: 'trade' | 'mail', source: string, data: unknown): Promise<void> {
	const account = dataSource?.account;
	if (!account) return;
	await pendingRecords.keep('flip', pendingName(source), { kind, source, data }, account);
}

/** Trades and sale mails of each snapshot to their engines; the seen market to the flip prices. */
async function connectFlips(): Promise<void> {
	const { flipPrices, mailEngine, tradeEngine } = await import('$lib/domain/flips');
	const { parseMail, mailSource } = await import('$lib/domain/flips/mails');
	tradeEngine.connect(
		(onBatch) =>
			liveCapture.subscribe('snapshot', (snapshot) => {
				const trades = snapshot?.marketTrades;
				if (Array.isArray(trades) && trades.length > 0) onBatch(trades);
			}),
		{ keep: (trades) => trades.forEach((trade) => void keepPending('trade', trade.id, trade)) }
	);
	mailEngine.connect(
		(onBatch) =>
			liveCapture.subscribe('snapshot', (snapshot) => {
				const raw = snapshot?.marketMails;
				if (!Array.isArray(raw) || raw.length === 0) return;
				const now = Date.now();
				const mails = raw.map((m) => parseMail(m, now)).filter((m) => m !== null);
				if (mails.length > 0) onBatch(mails);
			}),
		{ keep: (mails) => mails.forEach((mail) => void keepPending('mail', mailSource(mail), mail)) }
	);
	liveCapture.subscribe('snapshot', (snapshot) =>
		flipPrices.setObservedMarket(Array.isArray(snapshot?.market) ? snapshot.market : null)
	);
	liveCapture.subscribe('capturing', (on) => {
		if (!on) flipPrices.setObservedMarket(null);
	});
}

let sending: Promise<void> | null = null;

/** The flips that could not reach the maker's server, sent again; one run at a time. */
export function sendWaitingWork(): Promise<void> {
	sending ??= sendPendingFlips()
		.catch(log('Sending the waiting flips failed:'))
		.finally(() => (sending = null));
	return sending;
}

async function sendPendingFlips(): Promise<void> {
	if (!dataSource || !keptOnServer('flip-lots') || dataSource.budgetSpent()) return;
	const account = dataSource.account;
	const records = (await pendingRecords.list<{ kind?: unknown; source?: unknown; data?: unknown }>('flip')).filter(
		(r) => r.account === account && typeof r.value?.source === 'string' && r.value.data !== undefined
	);
	if (records.length === 0) return;
	const { mailEngine, tradeEngine } = await import('$lib/domain/flips');
	const { parseMail } = await import('$lib/domain/flips/mails');
	const trades = records.filter((r) => r.value.kind === 'trade').map((r) => r.value.data);
	const now = Date.now();
	const mails = records
		.filter((r) => r.value.kind === 'mail')
		.map((r) => parseMail(r.value.data, now))
		.filter((m) => m !== null);
	const held = new Set([
		...(trades.length ? await tradeEngine.replay(trades) : []),
		...(mails.length ? await mailEngine.replay(mails) : [])
	]);
	for (const r of records) if (!held.has(r.value.source as string)) await pendingRecords.drop('flip', r.name);
}
