/**
 * The statistics of the shown Live session at the page clock: its segments added up with the one in
 * progress, measured from the last reset when it was taken in this session.
 */
import { summaryOf, type ActiveSession, type SavedSession } from './store.svelte';
import { closeSegment } from './segment';
import { sessionStatistics, statsFor, type ResetBaseline, type SessionStats } from './stats';
import { emptySummary, summarySum, type SessionSummary } from './summary';
import { mergePickups, type DetailPickup } from './detail';
import { readZoneLists } from './zone-lists';

export interface StatsPorts {
	shown(): ActiveSession | SavedSession | null;
	active(): ActiveSession | null;
	now(): number;
	resetSegments(): void;
}

/**
 * The segment in progress closed at `now` as the totals count it: its counters and its by-zone lists kept as
 * a finished segment keeps them. The rest of its detail (meter, pickups, fights) counts in no total, so it is
 * not bounded and copied on every snapshot.
 */
function currentSummary(session: ActiveSession, now: number): SessionSummary {
	const summary = closeSegment(session.current, now, session.pausedAt);
	return { ...summary, ...readZoneLists(summary) };
}

/** The session's totals over its segments, the one in progress closed at `now`. */
export function sessionTotals(session: ActiveSession | SavedSession | null, now: number): SessionSummary {
	if (!session) return emptySummary();
	const summaries: SessionSummary[] = session.segments.map(summaryOf);
	if ('current' in session) summaries.push(currentSummary(session, now));
	return summaries.reduce<SessionSummary | null>((sum, summary) => summarySum(sum, summary), null) ?? emptySummary();
}

export class SessionStatistics {
	#ports: StatsPorts;
	#baseline = $state.raw<ResetBaseline | null>(null);
	#resetAt = $state<number | null>(null);

	constructor(ports: StatsPorts) {
		this.#ports = ports;
	}

	/**
	 * The baseline that applies to the shown session: the one taken at a reset in this page's life, else, for
	 * an active session reset before the page (re)loaded, an empty one (its segments were cut at the reset, so
	 * nothing before it is left to subtract) that still marks the figures as counted since the reset.
	 */
	#applying(shown: ActiveSession | SavedSession | null): { baseline: ResetBaseline; at: number } | null {
		if (!shown) return null;
		if (this.#baseline?.sessionId === shown.id && this.#resetAt !== null)
			return { baseline: this.#baseline, at: this.#resetAt };
		if ('current' in shown && typeof shown.resetAt === 'number')
			return { baseline: { sessionId: shown.id, totals: emptySummary() }, at: shown.resetAt };
		return null;
	}

	// Every tile, the header and the pages read these at each snapshot and each second: added up once then.
	#stats: SessionStats = $derived.by(() => {
		const shown = this.#ports.shown();
		const applying = this.#applying(shown);
		return sessionStatistics(shown?.id ?? '', sessionTotals(shown, this.#ports.now()), applying?.baseline ?? null);
	});

	get stats(): SessionStats {
		return this.#stats;
	}

	statsFor(activity: string): SessionStats {
		return statsFor(this.stats, activity);
	}

	/** The shown session's loot over all its segments. */
	get take(): DetailPickup[] {
		const shown = this.#ports.shown();
		if (!shown) return [];
		const segments = 'current' in shown ? [...shown.segments, { detail: shown.current.detail }] : shown.segments;
		return segments.reduce<DetailPickup[]>((all, segment) => mergePickups(all, segment.detail.loot), []);
	}

	/** Where the statistics start counting: the reset in this session, else the session start. */
	get since(): number | null {
		const shown = this.#ports.shown();
		if (!shown) return null;
		const applying = this.#applying(shown);
		return applying ? Math.max(applying.at, shown.startedAt) : shown.startedAt;
	}

	/** Starts the active session's counting over from now. */
	reset() {
		this.#ports.resetSegments();
		const active = this.#ports.active();
		if (!active) return;
		const now = this.#ports.now();
		this.#resetAt = now;
		this.#baseline = { sessionId: active.id, totals: sessionTotals(active, now) };
	}
}
