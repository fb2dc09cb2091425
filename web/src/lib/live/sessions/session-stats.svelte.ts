/**
 * The statistics of the shown Live session at the page clock: its segments added up with the one in
 * progress, measured from the last reset when it was taken in this session.
 */
import { closeCurrent, summaryOf, type ActiveSession, type SavedSession } from './store.svelte';
import { sessionStatistics, statsFor, type ResetBaseline, type SessionStats } from './stats';
import { emptySummary, summarySum, type SessionSummary } from './summary';
import { mergePickups, type DetailPickup } from './detail';

export interface StatsPorts {
	shown(): ActiveSession | SavedSession | null;
	active(): ActiveSession | null;
	now(): number;
	resetSegments(): void;
}

/** The session's totals over its segments, the one in progress closed at `now`. */
export function sessionTotals(session: ActiveSession | SavedSession | null, now: number): SessionSummary {
	if (!session) return emptySummary();
	const segments = 'current' in session ? [...session.segments, closeCurrent(session, now)] : session.segments;
	return segments.reduce<SessionSummary | null>((sum, segment) => summarySum(sum, summaryOf(segment)), null) ?? emptySummary();
}

export class SessionStatistics {
	#ports: StatsPorts;
	#baseline = $state.raw<ResetBaseline | null>(null);
	#resetAt = $state<number | null>(null);

	constructor(ports: StatsPorts) {
		this.#ports = ports;
	}

	get stats(): SessionStats {
		const shown = this.#ports.shown();
		return sessionStatistics(shown?.id ?? '', sessionTotals(shown, this.#ports.now()), this.#baseline);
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
		return this.#baseline?.sessionId === shown.id && this.#resetAt !== null ? Math.max(this.#resetAt, shown.startedAt) : shown.startedAt;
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
