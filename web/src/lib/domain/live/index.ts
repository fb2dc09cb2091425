/** The live capture as the pages use it: one store per page life, wired to the desktop shell. */
import { Channel, invoke, isDesktop } from '$lib/platform/bridge';
import { itemLocale } from '$lib/domain/locale/item-locale.svelte';
import { loadValue, saveValue } from '$lib/platform/storage/device';
import { LiveCapture, type DungeonRunFeed } from './capture.svelte';
import { TqdpContribution } from './contribution.svelte';
import { accountLiveSettings } from '$lib/domain/live/live-account-settings';
import { accountOverlaySetting, type OverlaySettingPort } from '$lib/domain/live/overlay-account-setting';
import { LIVE_SETTINGS_KEY, type SyncedSettingsPort } from './settings';

export { LiveCapture } from './capture.svelte';
export { captureErrorKey, parseCaptureFailure } from './errors';
export type { Snapshot } from './snapshot';

export const tqdpContribution = new TqdpContribution();

/**
 * Where the store's account-synced settings and the dungeon runs come from: the settings live with the
 * account's settings (in the tab while signed out).
 */
export const liveConnections: {
	synced: SyncedSettingsPort;
	dungeonRuns: DungeonRunFeed;
	/** The overlay configuration's account setting. */
	overlaySetting: OverlaySettingPort;
	recordUsage?: (event: string, data: Record<string, unknown>) => void;
} = {
	synced: accountLiveSettings(),
	overlaySetting: accountOverlaySetting(),
	// The dungeon-run store loads with the capture's first use of it; the capture store waits for it.
	dungeonRuns: {
		load: async () => {
			const { dungeonRunFeed } = await import('./dungeons');
			liveConnections.dungeonRuns = dungeonRunFeed;
			await dungeonRunFeed.load();
		},
		recordSnapshot: () => {},
		closeCurrentRun: () => {}
	}
};

export const liveCapture = new LiveCapture({
	supported: isDesktop,
	call: (command, args) => invoke(command, args),
	channel: (handler) => new Channel(handler),
	loadLocal: () => loadValue(LIVE_SETTINGS_KEY),
	saveLocal: (value) => saveValue(LIVE_SETTINGS_KEY, value),
	get synced() {
		return liveConnections.synced;
	},
	itemLocale: () => itemLocale.item.toUpperCase(),
	get dungeonRuns() {
		return liveConnections.dungeonRuns;
	},
	recordUploads: (sent) => tqdpContribution.recordUploads(sent),
	recordUsage: (event, data) => liveConnections.recordUsage?.(event, data),
	now: () => Date.now()
});
