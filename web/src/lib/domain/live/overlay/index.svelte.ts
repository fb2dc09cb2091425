/** The page's one stream overlay client, wired to the live capture, the prices and the desktop shell. */
import { invoke, isDesktop } from '$lib/platform/bridge';
import { DOWNLOAD_ORIGIN } from '$lib/platform/build-settings';
import { loadItemLocale, localizedItemName, rawItemName } from '$lib/domain/game-data/item-names.svelte';
import { itemLocale } from '$lib/domain/locale/item-locale.svelte';
import { loadNamespaces, localeStore, t } from '$lib/platform/i18n/translate.svelte';
import { liveCapture, liveConnections } from '..';
import { livePrices } from '../market-prices.svelte';
import { liveSessions, sessionStats } from '../sessions';
import { listOf, type Pickup } from '../snapshot';
import { demoContext } from './demo';
import { LiveOverlay } from './overlay.svelte';
import { buildOverlayView, estimateItemIds, translateOverlayView, type OverlayContext, type OverlayView } from './view';
import { marketId } from '$lib/domain/game-data/market-ids';

export { LiveOverlay } from './overlay.svelte';
export * from './config';

/** The product's address on the badge. */
export const BADGE_TEXT = (() => {
	try {
		return new URL(DOWNLOAD_ORIGIN).host;
	} catch {
		return DOWNLOAD_ORIGIN;
	}
})();

// Loot and gear are valued by the live pages' price store, over the live price window.
const price = (id: string) => livePrices.unitPrice(id);
const itemName = (id: string) =>
	rawItemName(id.toUpperCase(), itemLocale.item) ?? localizedItemName(id, itemLocale.item);

/**
 * What the live view shows: the snapshot's group and loot, and the shown session's figures from its start or
 * its last reset, at the page clock (so the overlay's duration runs with the session's, packets or not).
 */
function liveContext(): OverlayContext {
	const shown = liveSessions.shown !== null;
	return {
		snapshot: liveCapture.snapshot,
		stats: shown ? sessionStats.stats : null,
		unitPrice: price,
		estimatePrice: price,
		since: sessionStats.since ?? 0,
		take: shown ? { loot: sessionStats.take } : null,
		itemName
	};
}

export const liveOverlay: LiveOverlay = new LiveOverlay({
	desktop: isDesktop,
	call: (command, args) => invoke(command, args),
	loadSetting: () => liveConnections.overlaySetting.load(),
	saveSetting: (value) => liveConnections.overlaySetting.save(value),
	watchSetting: (listener) => liveConnections.overlaySetting.watch(listener),
	liveSettings: () => liveCapture.settings,
	updateLiveSettings: (partial) => liveCapture.updateSettings(partial),
	initLive: () => liveCapture.init(),
	viewText: (): string => JSON.stringify(overlayViews.live),
	prepare: async () => {
		await loadNamespaces(localeStore.locale, ['liveOverlay']);
		startWatching();
	},
	setTimer: (run, ms) => setTimeout(run, ms)
});

/** The translated live and demo views, recomputed as their inputs change. */
export const overlayViews = {
	get live(): OverlayView {
		return translateOverlayView(buildOverlayView(liveContext(), liveOverlay.config), t, BADGE_TEXT);
	},
	get sample(): OverlayView {
		return translateOverlayView(buildOverlayView(demoContext(itemName), liveOverlay.config), t, BADGE_TEXT);
	}
};

let watching = false;
/** Publishes on every change of the live view, and keeps the prices it needs requested while the server is on. */
function startWatching() {
	if (watching || typeof window === 'undefined') return;
	watching = true;
	livePrices.start();
	$effect.root(() => {
		$effect(() => {
			void JSON.stringify(overlayViews.live);
			void liveOverlay.server.state;
			liveOverlay.viewChanged();
		});
		let asked = '';
		$effect(() => {
			if (liveOverlay.server.state !== 'on') return;
			const snapshot = liveCapture.snapshot;
			const loot = listOf<Pickup>(snapshot?.lootLog)
				.filter((row) => row.silver !== true && typeof row.itemId === 'string' && row.itemId)
				.map((row) => marketId(row.itemId as string));
			const ids = [...new Set([...loot, ...estimateItemIds(snapshot)])].sort();
			const key = ids.join(',');
			if (!ids.length || key === asked) return;
			asked = key;
			livePrices.request(ids);
		});
	});
}

/** Loads the item names of the item language, so the demo shows names. */
export function showSample(): Promise<void> {
	return loadItemLocale(itemLocale.item).catch((error) => console.error('Loading the item names failed:', error));
}
