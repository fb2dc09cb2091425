/** Feeds the dashboard with the saved Live sessions and the finished launches of the production tools. */
import { liveSessions } from '$lib/live/sessions';
import { launches } from '$lib/tools/production/launches.svelte';
import { sessionRecords } from './live-records';
import { dashboardSources } from './store.svelte';

dashboardSources.liveHistory = {
	// Hydrating also follows the capture, which the header does anyway; a failure is logged there and retried on the next need.
	load: () => liveSessions.hydrate(),
	get list() {
		return sessionRecords(liveSessions.history);
	}
};

dashboardSources.launches = {
	load: async () => launches.load(),
	get list() {
		return launches.finished;
	}
};
