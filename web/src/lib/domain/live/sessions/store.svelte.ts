/**
 * The Live sessions: the active session kept on the device while the user plays (cut into segments, each
 * measured against where its capture run stood when it began), turned into a saved record at the end and
 * listed with the sessions saved before.
 */
import { debounce } from '$lib/platform/storage/flush';
import type { Snapshot } from '../snapshot';
import type { SaveFilters } from '../settings';
import { SessionHistory, type HistoryPorts, type Period } from './history.svelte';
import {
	asObject,
	isNumber,
	readFinishedSegment,
	withDerived,
	withoutZoneLists,
	type FinishedSegment,
	type SavedSession
} from './saved';
import { checkedLootShare, storedShare, type StoredShare } from './loot-share';
import {
	applySnapshotDetail,
	boundedDetail,
	emptyDetail,
	freshMarks,
	mergePickups,
	type DetailFilter,
	type DetailMarks,
	type DetailPickup,
	type SegmentDetail
} from './detail';
import { readDetail } from './detail-read';
import { readZoneLists } from './zone-lists';
import {
	applySnapshotSummary,
	closeRun,
	closeSegment,
	isEmptySession,
	newSegment,
	skipReason,
	type SegmentInProgress,
	type SegmentSummary,
	type SkipReason
} from './segment';
import { normaliseSummary, snapshotSummary, type SessionSummary } from './summary';
import { savedRuns, startedInSegments, withSessionRuns } from './session-runs';
import type { DungeonRun } from '../dungeons/runs';
import type { TabRun } from '../dungeons/store.svelte';
import { splitByTier, type ZoneTier } from './tiers';

export {
	readFinishedSegment,
	readSavedSession,
	type DetailRows,
	type FinishedSegment,
	type SavedSession
} from './saved';

export const SNAPSHOT_WRITE_MS = 15000;
export const CHANGE_WRITE_MS = 300;

export interface CurrentSegment extends SegmentInProgress {
	detail: SegmentDetail;
	/** Null until the first snapshot of a segment that began while its capture already ran. */
	marks: DetailMarks | null;
}

export interface ActiveSession {
	id: string;
	startedAt: number;
	segments: FinishedSegment[];
	current: CurrentSegment;
	pausedAt: number | null;
	/**
	 * Who paused it, while it is paused: an auto-start resumes a session whose capture ended (the program
	 * closed, the capture failed) but leaves one the user paused or tried to end. A stored pause without it
	 * was the user's.
	 */
	pausedBy?: PauseCause;
	lootShare?: StoredShare;
	/**
	 * When the totals were last reset, kept with the session so that the pages still say "since reset" after
	 * the page reloads: the reset's segments are stored, and their figures must not read as the whole session's.
	 */
	resetAt?: number;
}

export type SessionStatus = 'idle' | 'running' | 'paused';
export type PauseCause = 'user' | 'capture';

/** The capture as the sessions follow it. */
export interface SessionCapture {
	readonly supported: boolean;
	readonly capturing: boolean;
	readonly snapshot: Snapshot | null;
	readonly reattached: boolean;
	init(): Promise<void>;
	start(): Promise<void>;
	stop(): Promise<{ summary: unknown } | null>;
	setPaused(paused: boolean): Promise<boolean>;
	subscribe(name: 'snapshot', listener: (snapshot: Snapshot | null) => void): () => void;
	subscribe(name: 'capturing', listener: (capturing: boolean) => void): () => void;
	setAutoStarter(starter: (() => unknown) | null): void;
}

/** The dungeon-run store as the sessions use it. */
export interface SessionRuns {
	/** The finished runs, newest first; a tab run names the saved session that holds it. */
	readonly history: readonly TabRun[];
	/** Marks the finished runs that `playedIn` takes by their start as held by the session and answers them. */
	attachToSession(sessionId: string, playedIn: (startedAt: number) => boolean): DungeonRun[];
	/** Drops the runs whose session was saved: the saved record holds them. */
	dropSent(): void;
	forgetSession(sessionId: string): void;
}

export interface LiveSessionPorts {
	capture: SessionCapture;
	/** The dungeon runs a saved session takes; without them a session holds none. */
	runs?: SessionRuns;
	loadActive(): Promise<unknown>;
	saveActive(session: ActiveSession | null): Promise<unknown>;
	loadRecords: HistoryPorts['loadRecords'];
	/** Saves the tab's records; false when the tab could not keep them. */
	saveRecords: HistoryPorts['saveRecords'];
	saveFilters(): SaveFilters;
	filter(): DetailFilter;
	now(): number;
	recordUsage?(event: string): void;
	recordAnalytics?(event: string): void;
	/** Prices the items of a session that ends (a failure or a slow answer leaves prices out, never the session). */
	survey?(ids: string[]): Promise<{ prices: Record<string, number>; pricing: string; pricedAt: number }>;
	/** The tier of a zone, for the split of a saved segment by zone tier. */
	tierOf?: ZoneTier;
	/**
	 * True where the saved sessions are too many to read at start (the desktop's local store): they are read
	 * when the history is first shown (`loadHistory`, `showPeriod`) or sent.
	 */
	historyOnDemand?(): boolean;
	/** Where saved sessions go besides the tab: the account's pending files and service. */
	account?: Omit<HistoryPorts, 'loadRecords' | 'saveRecords'>;
}

const NO_ACCOUNT: Omit<HistoryPorts, 'loadRecords' | 'saveRecords'> = {
	pending: { keep: async () => false, list: async () => [], drop: async () => {}, clear: async () => {} },
	api: null,
	account: () => null,
	keptOnServer: () => false,
	budgetSpent: () => false,
	budgetReached: () => false,
	toast: () => {}
};

function segmentOf(raw: unknown, fallbackStart: number): CurrentSegment {
	const v = asObject(raw) ?? {};
	const summary = (x: unknown) => (asObject(x) ? normaliseSummary(x) : null);
	const start = isNumber(v.startedAt) ? v.startedAt : fallbackStart;
	return {
		...newSegment(start, summary(v.base), summary(v.ended)),
		zones: Array.isArray(v.zones) ? v.zones.filter((z): z is string => typeof z === 'string') : [],
		pausedMs: isNumber(v.pausedMs) && v.pausedMs > 0 ? v.pausedMs : 0,
		carried: summary(v.carried),
		preview: summary(v.preview),
		bestDps: isNumber(v.bestDps) && v.bestDps > 0 ? v.bestDps : 0,
		detail: readDetail(v.detail),
		marks: (asObject(v.marks) as DetailMarks | null) ?? null
	};
}

/**
 * A stored active session, or null when it is not an object with a text id and a numeric start. One stored
 * without a segment in progress gets a fresh one at its last segment's end, paused there.
 */
export function normaliseActive(raw: unknown): ActiveSession | null {
	const v = asObject(raw);
	if (!v || typeof v.id !== 'string' || !isNumber(v.startedAt)) return null;
	const segments = (Array.isArray(v.segments) ? v.segments : [])
		.map(readFinishedSegment)
		.filter((s): s is FinishedSegment => s !== null);
	let pausedAt = isNumber(v.pausedAt) ? v.pausedAt : null;
	let current: CurrentSegment;
	if (asObject(v.current)) current = segmentOf(v.current, v.startedAt);
	else {
		const at = segments.at(-1)?.endedAt ?? v.startedAt;
		current = { ...newSegment(at, null), detail: emptyDetail(), marks: freshMarks() };
		pausedAt = at;
	}
	return {
		id: v.id,
		startedAt: v.startedAt,
		segments,
		current,
		pausedAt,
		...(pausedAt !== null ? { pausedBy: v.pausedBy === 'capture' ? 'capture' : 'user' } : {}),
		...(storedShare(v.lootShare) ? { lootShare: storedShare(v.lootShare) } : {}),
		...(isNumber(v.resetAt) && v.resetAt >= v.startedAt ? { resetAt: v.resetAt } : {})
	};
}

/** The segment in progress closed at `at`, with its detail. */
export function closeCurrent(session: ActiveSession, at: number): FinishedSegment {
	const { current } = session;
	const summary = closeSegment(current, at, session.pausedAt);
	// The by-zone lists of the segment's summary are kept, bounded, with the rest of its detail.
	return withDerived({
		...withoutZoneLists(summary),
		detail: boundedDetail({ ...current.detail, ...readZoneLists(summary) }, summary.player)
	});
}

/** Pickups lost at a death but made before the segment in progress, taken back from the finished segment holding each. */
function takeBackEarlier(segments: FinishedSegment[], lost: readonly DetailPickup[]): FinishedSegment[] {
	return segments.map((segment) => {
		const held = lost.filter((row) => row.at >= segment.startedAt && row.at <= segment.endedAt);
		if (!held.length) return segment;
		return withDerived({ ...segment, detail: { ...segment.detail, loot: mergePickups(segment.detail.loot, held) } });
	});
}

/** A finished segment's counters with its by-zone lists, as summaries are added and compared. */
export function summaryOf(segment: FinishedSegment): SegmentSummary {
	const { conquerorByZone, standingByZone, smugglersStandingByZone, countersByZone } = segment.detail;
	return { ...segment, conquerorByZone, standingByZone, smugglersStandingByZone, countersByZone };
}

/** What the save rules need to know of a segment's detail. */
export function segmentContent(segment: FinishedSegment) {
	return {
		meterRows: segment.detail.meter.length,
		lootRows: segment.detail.loot.length,
		nonSilverPickups: segment.detail.loot.filter((row) => !row.silver).length,
		pvpFights: segment.detail.pvpFights.length,
		harvestUnits: Object.values(segment.harvest).reduce((a, b) => a + b, 0)
	};
}

export class LiveSessions {
	active = $state.raw<ActiveSession | null>(null);
	/** The session that ended last, shown until a new one begins. */
	ended = $state.raw<SavedSession | null>(null);
	busy = $state(false);
	skipped = $state<SkipReason | null>(null);
	hydrated = $state(false);

	#ports: LiveSessionPorts;
	readonly records: SessionHistory;
	#hydrating: Promise<void> | null = null;
	#ending: Promise<boolean> | null = null;
	#stopping = false;
	// Both writes join the close-time flush, so a change made just before the window closes is kept.
	#snapshotWrite = debounce(() => this.#write(), SNAPSHOT_WRITE_MS);
	#changeWrite = debounce(() => this.#write(), CHANGE_WRITE_MS);

	constructor(ports: LiveSessionPorts) {
		this.#ports = ports;
		this.records = new SessionHistory({
			...(ports.account ?? NO_ACCOUNT),
			loadRecords: () => ports.loadRecords(),
			saveRecords: (r, previous) => ports.saveRecords(r, previous)
		});
	}

	readonly #history = $derived.by(() => withSessionRuns(this.records.history, this.#ports.runs?.history ?? []));
	/**
	 * The saved sessions of the tab and, while the account keeps them, of the shown period on its server,
	 * each with its dungeon runs; newest first.
	 */
	get history(): SavedSession[] {
		return this.#history;
	}

	get status(): SessionStatus {
		if (!this.active) return 'idle';
		return this.active.pausedAt !== null ? 'paused' : 'running';
	}

	/** The active session, else the one just ended. */
	get shown(): ActiveSession | SavedSession | null {
		return this.active ?? this.ended;
	}

	hydrate(): Promise<void> {
		this.#hydrating ??= this.#hydrate().catch((error) => {
			this.#hydrating = null;
			console.error('Loading the Live sessions failed:', error);
		});
		return this.#hydrating;
	}

	async #hydrate() {
		const capture = this.#ports.capture;
		if (!this.#ports.historyOnDemand?.()) await this.records.ensureTab();
		this.active = normaliseActive(await this.#ports.loadActive());
		// Whether the user paused the stored session: a session paused below only because its capture ended
		// with the program's last run is resumed by an auto-start.
		const pausedByUser = this.active?.pausedAt != null && this.active.pausedBy !== 'capture';
		capture.subscribe('snapshot', (snapshot) => this.#onSnapshot(snapshot));
		capture.subscribe('capturing', (capturing) => void this.#onCapturing(capturing));
		let autoStart = false;
		capture.setAutoStarter(() => {
			autoStart = true;
		});
		await capture.init();
		capture.setAutoStarter(null);
		this.hydrated = true;
		// Sessions that ended in an earlier page life and still wait are sent now.
		void this.records.sendEnded();
		const session = this.active;
		if (session && !capture.reattached) {
			// The capture did not survive the reload: its run ends where its last snapshot was.
			const last = session.current.preview?.endedAt ?? session.current.startedAt;
			this.#update({
				...session,
				current: { ...session.current, ...closeRun(session.current, null) },
				...(session.pausedAt === null
					? { pausedAt: Math.max(session.current.startedAt, last), pausedBy: 'capture' as const }
					: {})
			});
		}
		// A running capture with no session of its own (or one that did not survive the reload) begins or resumes one.
		if (capture.capturing && (!session || !capture.reattached)) this.#begin();
		// Started here, not through `start`, which waits for this very hydration.
		if (autoStart && !pausedByUser && !capture.capturing) await this.#startHydrated();
	}

	async start(): Promise<void> {
		await this.hydrate();
		await this.#startHydrated();
	}

	async #startHydrated(): Promise<void> {
		const capture = this.#ports.capture;
		if (this.busy || this.status === 'running' || !capture.supported) return;
		this.busy = true;
		try {
			const resumed = capture.capturing ? await capture.setPaused(false) : false;
			if (!resumed && !capture.capturing) await capture.start();
			if (capture.capturing) this.#begin();
		} finally {
			this.busy = false;
		}
	}

	async pause(): Promise<void> {
		const capture = this.#ports.capture;
		if (this.status !== 'running' || this.busy) return;
		this.busy = true;
		try {
			const agreed = capture.capturing ? await capture.setPaused(true) : true;
			if (agreed && this.active) this.#update({ ...this.active, pausedAt: this.#ports.now(), pausedBy: 'user' });
		} finally {
			this.busy = false;
		}
	}

	/** Ends the session; true when a record was saved. Later calls share the running end. */
	end(): Promise<boolean> {
		this.#ending ??= this.#end().finally(() => (this.#ending = null));
		return this.#ending;
	}

	async #end(): Promise<boolean> {
		await this.hydrate();
		if (!this.active || this.busy) return false;
		this.busy = true;
		this.skipped = null;
		try {
			// The run closes here with the stop summary, not in the capture listener without it.
			this.#stopping = true;
			let answer: { summary: unknown } | null = null;
			try {
				answer = await this.#ports.capture.stop();
			} finally {
				this.#stopping = false;
			}
			this.#closeRun(answer && asObject(answer.summary) ? normaliseSummary(answer.summary) : null);
			const session = this.active!;
			const now = this.#ports.now();
			const segments = [...session.segments, closeCurrent(session, now)];
			const judged = segments.map((segment) => ({ summary: summaryOf(segment), content: segmentContent(segment) }));
			if (isEmptySession(judged)) {
				this.#finish(null);
				return false;
			}
			const reason = skipReason(judged, this.#ports.saveFilters());
			if (reason) {
				this.skipped = reason;
				this.#finish(null);
				return false;
			}
			const endedAt = Math.max(segments.at(-1)!.endedAt, session.startedAt);
			// A run the player reset away (begun before the kept segments) is not this record's.
			const runs = this.#ports.runs?.attachToSession(session.id, startedInSegments(segments)) ?? [];
			const record: SavedSession = {
				id: session.id,
				startedAt: session.startedAt,
				endedAt,
				segments: segments.map((segment) => this.#withTiers(segment)),
				...(session.lootShare ? { lootShare: session.lootShare } : {}),
				...savedRuns(runs),
				...(await this.#priced(segments, runs))
			};
			if (!this.records.saveEnded(record)) {
				// Nothing is lost: the session stays, paused, for another try.
				this.#update({ ...session, pausedAt: session.pausedAt ?? now, pausedBy: 'user' });
				return false;
			}
			this.#ports.recordAnalytics?.('live_session_saved');
			this.#finish(record);
			return true;
		} finally {
			this.busy = false;
		}
	}

	/** Drops the session's earlier segments and starts a new one from now; without a session, forgets the last one. */
	resetSegments() {
		const session = this.active;
		if (!session) {
			this.ended = null;
			return;
		}
		const now = this.#ports.now();
		const old = session.current;
		const last = old.zones.at(-1);
		const current: CurrentSegment = {
			...newSegment(now, old.preview, old.ended),
			zones: last ? [last] : [],
			detail: emptyDetail(),
			marks: old.marks
		};
		this.#update({
			...session,
			segments: [],
			current,
			pausedAt: session.pausedAt !== null ? now : null,
			resetAt: now
		});
	}

	/** Sends the finished sessions that wait (files and tab records), or takes them into the tab while the account's data lives there. */
	async sendEnded(): Promise<void> {
		await this.hydrate();
		await this.records.sendEnded();
	}

	/**
	 * Reads the saved sessions (once) for a page that shows them. The hydration starts too, but the history
	 * does not wait for it: that waits for the capture it follows, which a page of history does not need.
	 */
	async loadHistory(): Promise<void> {
		void this.hydrate();
		await this.records.ensureTab();
	}

	async showPeriod(period: Period | null): Promise<void> {
		const listed = this.records.showPeriod(period);
		await Promise.all([listed, this.records.ensureTab()]);
	}

	loadDetails(id: string): Promise<void> {
		return this.records.loadDetails(id);
	}

	removable(id: string): boolean {
		return this.records.removable(id);
	}

	shareable(id: string): boolean {
		return this.active?.id === id || this.records.shareable(id);
	}

	/** Deletes a saved session; its dungeon runs are forgotten with it. */
	async remove(id: string): Promise<boolean> {
		const done = await this.#afterChange(id, this.records.remove(id));
		if (done) this.#ports.runs?.forgetSession(id);
		return done;
	}

	removePage(id: string, page: string): Promise<boolean> {
		return this.#afterChange(id, this.records.removePage(id, page));
	}

	/** Sets how the session's loot is shared: on the active session, a tab record or a server record. Throws for an unknown share. */
	setLootShare(id: string, share: unknown): Promise<boolean> {
		const kept = checkedLootShare(share);
		const session = this.active;
		if (session?.id === id) {
			const { lootShare: _old, ...rest } = session;
			this.#update(kept ? { ...rest, lootShare: kept } : rest);
			return Promise.resolve(true);
		}
		return this.#afterChange(id, this.records.setLootShare(id, share));
	}

	/** The session just ended follows the changes of its saved record. */
	async #afterChange(id: string, change: Promise<boolean>): Promise<boolean> {
		const done = await change;
		if (done && this.ended?.id === id) this.ended = this.records.history.find((r) => r.id === id) ?? null;
		return done;
	}

	/** Test and teardown hook: writes what waits. */
	async flush() {
		await Promise.all([this.#snapshotWrite.flush(), this.#changeWrite.flush()]);
	}

	// ---- internals

	#withTiers(segment: FinishedSegment): FinishedSegment {
		const tierOf = this.#ports.tierOf;
		if (!tierOf) return segment;
		const own = segment.detail.loot.filter(
			(p) => !segment.player || p.looter.trim().toLowerCase() === segment.player.trim().toLowerCase()
		);
		return {
			...segment,
			byTier: splitByTier({ summary: { ...segment, ...segment.detail }, ownPickups: own }, tierOf),
			byTierFromZones: segment.detail.countersByZone.length > 0
		};
	}

	/** The unit prices of what the session and its dungeon runs picked up and harvested, with how and when they were priced. */
	async #priced(
		segments: readonly FinishedSegment[],
		runs: readonly DungeonRun[]
	): Promise<Pick<SavedSession, 'prices' | 'pricing' | 'pricedAt'>> {
		const survey = this.#ports.survey;
		if (!survey) return {};
		const ids = new Set<string>();
		for (const segment of segments) {
			for (const p of segment.detail.loot) if (!p.silver && p.itemId) ids.add(p.itemId);
			for (const id of Object.keys(segment.harvest)) ids.add(id);
		}
		for (const run of runs) for (const p of run.loot) if (!p.silver && p.itemId) ids.add(p.itemId);
		if (!ids.size) return {};
		try {
			const { prices, pricing, pricedAt } = await survey([...ids]);
			return { prices, pricing, pricedAt };
		} catch (error) {
			console.error('Reading the prices of a Live session failed:', error);
			return {};
		}
	}

	#begin() {
		const now = this.#ports.now();
		const session = this.active;
		if (!session) {
			this.ended = null;
			// The runs of the sessions saved before are kept by their records now.
			this.#ports.runs?.dropSent();
			const snapshot = this.#ports.capture.snapshot;
			const base = snapshotSummary(snapshot);
			// What the running capture already holds is the starting line of the meter and the loot.
			const marks =
				base && snapshot
					? applySnapshotDetail(
							{ detail: emptyDetail(), marks: null, segmentStart: now },
							snapshot,
							this.#ports.filter()
						).marks
					: freshMarks();
			const current: CurrentSegment = { ...newSegment(now, base), detail: emptyDetail(), marks };
			this.#update({ id: `s${now}`, startedAt: now, segments: [], current, pausedAt: null });
			this.#ports.recordUsage?.('live_started');
			this.#ports.recordAnalytics?.('live_started');
		} else if (session.pausedAt !== null) {
			const pausedMs = session.current.pausedMs + Math.max(0, now - session.pausedAt);
			const { pausedBy: _resumed, ...running } = session;
			this.#update({ ...running, current: { ...session.current, pausedMs }, pausedAt: null });
		}
	}

	#closeRun(summary: SessionSummary | null) {
		const session = this.active;
		if (!session) return;
		this.#update({ ...session, current: { ...session.current, ...closeRun(session.current, summary) } });
	}

	async #onCapturing(capturing: boolean) {
		if (!this.hydrated) {
			if (capturing) void this.hydrate();
			return;
		}
		if (!capturing && this.active && !this.#stopping) this.#closeRun(null);
		if (this.busy) return;
		if (capturing && this.status !== 'running') this.#begin();
		else if (!capturing && this.status === 'running' && this.active)
			this.#update({ ...this.active, pausedAt: this.#ports.now(), pausedBy: 'capture' });
	}

	#onSnapshot(snapshot: Snapshot | null) {
		const session = this.active;
		if (!session || !snapshot?.session) return;
		const current = session.current;
		const summary = snapshotSummary(snapshot);
		if (current.ended && summary && current.ended.startedAt === summary.startedAt) return;
		const paused = session.pausedAt !== null;
		const next: CurrentSegment = { ...current, ...applySnapshotSummary(current, snapshot, paused) };
		let segments = session.segments;
		if (!paused) {
			const { detail, marks, lostEarlier } = applySnapshotDetail(
				{ detail: current.detail, marks: current.marks, segmentStart: current.startedAt },
				snapshot,
				this.#ports.filter()
			);
			Object.assign(next, { detail, marks });
			if (lostEarlier.length) segments = takeBackEarlier(segments, lostEarlier);
		}
		this.active = { ...session, segments, current: next };
		// Snapshots come often: they are written at most every 15 s, counted from the first unsaved one.
		if (!this.#snapshotWrite.pending() && !this.#changeWrite.pending()) this.#snapshotWrite();
	}

	#update(session: ActiveSession | null) {
		this.active = session;
		this.#snapshotWrite.cancel();
		this.#changeWrite();
	}

	#finish(record: SavedSession | null) {
		this.ended = record;
		this.active = null;
		this.#snapshotWrite.cancel();
		this.#changeWrite.cancel();
		void this.#write();
	}

	async #write() {
		this.#snapshotWrite.cancel();
		this.#changeWrite.cancel();
		await Promise.resolve(this.#ports.saveActive(this.active)).catch((error) =>
			console.error('Saving the Live session failed:', error)
		);
	}
}
