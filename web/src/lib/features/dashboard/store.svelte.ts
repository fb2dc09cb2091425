/**
 * The dashboard store: the chosen preset (kept for the tab), the records it sums, and the summary of the
 * period. While the account keeps the launched crafts, the Live sessions and the flip lots on its server,
 * the server adds the period up and its answer is asked again whenever one of them changes; otherwise, and
 * whenever the server's answer cannot be had, the summary is worked out here from the records the page
 * holds. The saved Live sessions and the launches come from their own stores, which register here; until
 * one does, its part of the summary is empty.
 */
import { untrack } from 'svelte';
import { cloudClient, dataSource } from '$lib/domain/account/cloud';
import { CloudError } from '$lib/domain/account/client';
import { keptOnServer } from '$lib/domain/account/resource-collection';
import { RevalidatingRequests } from '$lib/domain/account/revalidating';
import { readTabJson, writeTabJson } from '$lib/platform/storage/tab-store';
import type { LaunchedCraft } from '$lib/domain/production';
import { flips } from '$lib/domain/flips';
import { browserTimeZone, presetPeriod, readPreset, type Period, type Preset } from '$lib/domain/live/sessions/periods';
import { readServerSummary, summaryPath } from './server-summary';
import type { SessionRecord } from '$lib/domain/live/sessions/sessions';
import { dashboardSummary, type DashboardSummary, type FinishedLaunch } from './summary';

export const PRESET_KEY = 'tq-manager/summary-period';
/** The collections the server's summary adds up: all three must be kept there for it to be asked. */
export const SUMMED_RESOURCES = ['launched-crafts', 'live-sessions', 'flip-lots'] as const;

export interface RecordSource<T> {
	load(): Promise<void>;
	readonly list: readonly T[];
}

export const dashboardSources: {
	liveHistory: RecordSource<SessionRecord> | null;
	launches: (RecordSource<FinishedLaunch> & { readonly inProgress?: readonly LaunchedCraft[] }) | null;
	/** The active character, whose launches the summary counts. */
	characterId: (() => string | null) | null;
} = {
	liveHistory: null,
	launches: null,
	characterId: null
};

export type DashboardStatus = 'loading' | 'ready' | 'timeout' | 'failed';

export interface SummaryServer {
	/** Whether the server holds every collection the summary adds up. */
	held(): boolean;
	/** The server's summary at a request path; throws when it cannot be had or has the wrong form. */
	fetch(path: string): Promise<DashboardSummary>;
}

const requests = new RevalidatingRequests();

const accountServer: SummaryServer = {
	held: () => cloudClient !== null && SUMMED_RESOURCES.every((r) => keptOnServer(r)),
	fetch: (path) => requests.get(cloudClient!, dataSource?.account ?? null, path, readServerSummary)
};

interface Answer {
	path: string;
	summary: DashboardSummary | null;
	status: Exclude<DashboardStatus, 'loading'>;
}

export class DashboardStore {
	preset = $state<Preset>(readPreset(readTabJson<unknown>(PRESET_KEY, null)));
	now = $state(Date.now());
	#settled = $state(false);
	#answer = $state.raw<Answer | null>(null);
	#asking = 0;
	#following = false;
	readonly #server: SummaryServer;

	constructor(server: SummaryServer = accountServer) {
		this.#server = server;
	}

	get period(): Period {
		return presetPeriod(this.preset, this.now, browserTimeZone());
	}

	get onServer(): boolean {
		return this.#server.held();
	}

	/** The request of the shown period. */
	get path(): string {
		return summaryPath(this.period, dashboardSources.characterId?.() ?? null);
	}

	/** "loading" until the collections are read and, on the server, until its answer for this period came. */
	get status(): DashboardStatus {
		if (!this.#settled) return 'loading';
		if (!this.onServer) return 'ready';
		const answer = this.#answer;
		return answer && answer.path === this.path ? answer.status : 'loading';
	}

	/** The server's answer when it has one; the sum of the page's own records otherwise, or when the server's failed. */
	get summary(): DashboardSummary | null {
		const status = this.status;
		if (status === 'loading') return null;
		if (status === 'ready' && this.onServer && this.#answer?.summary) return this.#answer.summary;
		return this.localSummary();
	}

	localSummary(): DashboardSummary {
		return dashboardSummary({
			period: this.period,
			sessions: dashboardSources.liveHistory?.list ?? [],
			lots: flips.list,
			premium: flips.premium,
			launches: dashboardSources.launches?.list ?? [],
			inProgress: dashboardSources.launches?.inProgress ?? []
		});
	}

	/** Follows a preset from a time on; the preset is remembered for the tab. */
	follow(preset: Preset, now: number): void {
		this.preset = preset;
		this.now = now;
		writeTabJson(PRESET_KEY, preset);
	}

	async revalidate(): Promise<void> {
		this.#followServer();
		const loads = [flips.load(), dashboardSources.liveHistory?.load(), dashboardSources.launches?.load()];
		const results = await Promise.allSettled(loads);
		if (results[1]?.status === 'rejected') console.error('Loading the Live sessions failed:', results[1].reason);
		this.#settled = true;
	}

	/** Asks the server again whenever the period, the account or a summed collection changes. */
	#followServer(): void {
		if (this.#following || typeof window === 'undefined') return;
		this.#following = true;
		$effect.root(() => {
			$effect(() => {
				if (!this.#settled || !this.onServer) return;
				const path = this.path;
				// Read only to be told of their changes: a new lot, launch or session makes the answer stale.
				void [flips.list, dashboardSources.launches?.list, dashboardSources.liveHistory?.list, dataSource?.epoch];
				untrack(() => void this.ask(path));
			});
		});
	}

	/** One request of the server's summary; only the latest request's outcome is kept. */
	async ask(path: string): Promise<void> {
		const ticket = ++this.#asking;
		let answer: Answer;
		try {
			answer = { path, summary: await this.#server.fetch(path), status: 'ready' };
		} catch (error) {
			const timedOut = error instanceof CloudError && (error.code === 'timeout' || error.code === 'query-timeout');
			console.error('Reading the dashboard summary from the server failed:', error);
			answer = { path, summary: null, status: timedOut ? 'timeout' : 'failed' };
		}
		if (ticket === this.#asking) this.#answer = answer;
	}
}

export const dashboard = new DashboardStore();
