/** Feeds the dashboard with the saved Live sessions and the launches of the production tools. */
import { characterStore } from '$lib/domain/account/shared-collections.svelte';
import { liveSessions } from '$lib/domain/live/sessions';
import { launches } from '$lib/domain/planner/launches.svelte';
import { sessionRecords } from './live-records';
import { dashboardSources } from './store.svelte';

dashboardSources.liveHistory = {
	// The saved sessions are read after the hydration, which waits for the capture it follows (the header
	// does it anyway): the summary does not wait for that; a failure is logged there and retried on the next need.
	load: async () => void liveSessions.loadHistory(),
	get list() {
		return sessionRecords(liveSessions.history);
	}
};

dashboardSources.launches = {
	load: async () => launches.load(),
	get list() {
		return launches.finished;
	},
	get inProgress() {
		return launches.inProgress;
	}
};

dashboardSources.characterId = () => characterStore().activeCharacterId;
