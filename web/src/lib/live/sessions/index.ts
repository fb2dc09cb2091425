/** The page's Live sessions and their statistics, wired to the capture store, the device and the tab. */
import { readTabJson, tabDataKey, writeTabJsonMakingRoom } from '$lib/cloud/tab-store';
import { loadValue, saveValue } from '$lib/storage/device';
import { dungeonRuns } from '../dungeons';
import { liveCapture, liveConnections } from '../index';
import { matchesTarget, normaliseName } from '../viewer';
import { SessionStatistics } from './session-stats.svelte';
import { LiveSessions, type SavedSession } from './store.svelte';

export const ACTIVE_SESSION_KEY = 'tq-manager:live-session-active';
/** The tab's copy of the saved sessions (the `live-sessions` collection of the account's resource). */
const RECORDS_KEY = tabDataKey('live-sessions', 'live-sessions');

export const liveSessions = new LiveSessions({
	capture: liveCapture,
	loadActive: () => loadValue(ACTIVE_SESSION_KEY),
	saveActive: (session) => saveValue(ACTIVE_SESSION_KEY, session),
	loadRecords: () => {
		const stored = readTabJson<unknown>(RECORDS_KEY, []);
		return Array.isArray(stored) ? stored : [];
	},
	saveRecords: (records: SavedSession[]) => writeTabJsonMakingRoom(RECORDS_KEY, records),
	saveFilters: () => liveCapture.synced.saveFilters,
	filter: () => {
		const viewer = liveCapture.viewer;
		const targets = liveCapture.synced.targets;
		return {
			meter: (row) => matchesTarget(viewer, targets.dps, row),
			loot: (pickup) =>
				(viewer.me !== '' && normaliseName(pickup.looter) === viewer.me) ||
				matchesTarget(viewer, targets.loot, { name: pickup.looter, guild: pickup.looterGuild, alliance: pickup.looterAlliance }),
			instanced: (zone) => typeof zone === 'string' && dungeonRuns.isDungeon(zone)
		};
	},
	now: () => Date.now(),
	recordUsage: (event) => liveConnections.recordUsage?.(event, {})
});

export const sessionStats = new SessionStatistics({
	shown: () => liveSessions.shown,
	active: () => liveSessions.active,
	now: () => liveCapture.now,
	resetSegments: () => liveSessions.resetSegments()
});
