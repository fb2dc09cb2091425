/**
 * The dashboard store: the chosen preset (kept for the tab), the records it sums, and the summary of the
 * period recomputed whenever they change. The saved Live sessions and the finished launches come from
 * their own stores, which register here; until one does, its part of the summary is empty.
 */
import { readTabJson, writeTabJson } from '$lib/cloud/tab-store';
import { flips } from '$lib/tools/flips';
import { browserTimeZone, presetPeriod, readPreset, type Preset } from './periods';
import type { SessionRecord } from './sessions';
import { dashboardSummary, type DashboardSummary, type FinishedLaunch } from './summary';

export const PRESET_KEY = 'tq-manager/summary-period';

export interface RecordSource<T> {
	load(): Promise<void>;
	readonly list: readonly T[];
}

export const dashboardSources: { liveHistory: RecordSource<SessionRecord> | null; launches: RecordSource<FinishedLaunch> | null } = {
	liveHistory: null,
	launches: null
};

export class DashboardStore {
	preset = $state<Preset>(readPreset(readTabJson<unknown>(PRESET_KEY, null)));
	now = $state(Date.now());
	status = $state<'loading' | 'ready'>('loading');

	get summary(): DashboardSummary | null {
		if (this.status !== 'ready') return null;
		return dashboardSummary({
			period: presetPeriod(this.preset, this.now, browserTimeZone()),
			sessions: dashboardSources.liveHistory?.list ?? [],
			lots: flips.list,
			premium: flips.premium,
			launches: dashboardSources.launches?.list ?? []
		});
	}

	/** Follows a preset from a time on; the preset is remembered for the tab. */
	follow(preset: Preset, now: number): void {
		this.preset = preset;
		this.now = now;
		writeTabJson(PRESET_KEY, preset);
	}

	async revalidate(): Promise<void> {
		const loads = [flips.load(), dashboardSources.liveHistory?.load(), dashboardSources.launches?.load()];
		const results = await Promise.allSettled(loads);
		if (results[1]?.status === 'rejected') console.error('Loading the Live sessions failed:', results[1].reason);
		this.status = 'ready';
	}
}

export const dashboard = new DashboardStore();
