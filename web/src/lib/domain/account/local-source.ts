/**
 * The data source of a build that names no account API: nobody can sign in, so every collection lives in
 * the tab and the account epoch never moves.
 */
import type { SourceView } from './synced-collection.svelte';

export function localSource(): SourceView {
	return {
		epoch: 0,
		degraded: false,
		adopted: false,
		whenAdopted: null,
		modeFor: () => 'session',
		holds: () => false,
		ready: () => Promise.resolve(),
		reportFailure: () => Promise.resolve(),
		reportIngestBudget: () => false
	};
}
