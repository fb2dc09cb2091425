/**
 * The page's one live-capture store: starts, stops and re-attaches to the native capture session, owns the
 * capture channel, applies its messages and exposes the snapshot, the feed, the status and the health to
 * every live page. Pages never call the capture commands themselves. No operation throws to its caller:
 * a failed command lands in `message` (or, for a start, in `error`).
 */
import { failureText, ShellError } from '$lib/platform/bridge/shell-error';
import { parseCaptureFailure, parseStopFailure, type CaptureFailure } from './errors';
import {
	feedEntries,
	appendJoined,
	prependBatch,
	trackCharacter,
	feedShows,
	type FeedEntry,
	type GameEvent
} from './feed';
import { emptySequence, lastSeq, mergeSequence, readSequenceAnswer, type FightSequence } from './fight-sequence';
import { captureHealth, captureState, updateMisread, type MisreadTracker } from './health';
import {
	LOCAL_DEFAULTS,
	SYNCED_DEFINITIONS,
	SYNCED_NAMES,
	isLocalKey,
	isSyncedName,
	normaliseLocal,
	normaliseSynced,
	normaliseTarget,
	syncedDefaults,
	type LiveSettings,
	type LocalLiveSettings,
	type SyncedLiveSettings,
	type SyncedSettingsPort,
	type TargetPage
} from './settings';
import {
	RESET_SCOPES,
	asRecord,
	cleanSnapshot,
	keepLists,
	resetSnapshotScope,
	shareUnchanged,
	type ResetScope,
	type Snapshot
} from './snapshot';
import { buildViewer, sameViewer, type Viewer } from './viewer';

export const FEED_BATCH_MS = 250;
export const WATCHDOG_MS = 1000;
export const SILENCE_MS = 5000;

/** The dungeon-run store as this store feeds it. */
export interface DungeonRunFeed {
	load(): Promise<void>;
	recordSnapshot(snapshot: Snapshot | null, mergeInstances: boolean, meterKept: boolean): void;
	closeCurrentRun(): void;
}

export interface LiveCapturePorts {
	supported: boolean;
	/** Calls a native command; a failure rejects with the native text. */
	call<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
	/** A new channel argument whose messages go to the handler. */
	channel(handler: (message: unknown) => void): unknown;
	loadLocal(): Promise<unknown>;
	saveLocal(value: LocalLiveSettings): Promise<unknown>;
	synced: SyncedSettingsPort;
	itemLocale(): string;
	dungeonRuns: DungeonRunFeed;
	recordUploads(sent: number): void;
	recordUsage?(event: string, data: Record<string, unknown>): void;
	now(): number;
}

export interface TqdpStats {
	sent: number;
	failed: number;
	dropped: number;
	lastError: string | null;
}

export type TqdpCheck =
	| { status: 'pending' }
	| { status: 'none' }
	| { status: 'found' | 'missing'; item: string; at: number }
	| { status: 'error'; error: string };

export interface CaptureDevice {
	name: string;
	description?: unknown;
	addresses?: unknown;
}

type Listeners = {
	snapshot: (snapshot: Snapshot | null) => void;
	capturing: (capturing: boolean) => void;
	server: (server: string) => void;
};

const ZERO_TQDP: TqdpStats = { sent: 0, failed: 0, dropped: 0, lastError: null };

export class LiveCapture {
	readonly supported: boolean;
	capturing = $state(false);
	starting = $state(false);
	device = $state<string | null>(null);
	packets = $state(0);
	/** Game packets of this run lost before they were analysed: refused by the full queue, or dropped by the
	 * system while the program could not read them in time. */
	dropped = $state(0);
	/** The run's network device went away; the capture waits for it and goes on once it is back. */
	deviceLost = $state(false);
	/** The device came back after being away this long: the game's traffic of that time, up to the moment
	 * the capture had the device again, was not seen. Told until dismissed or the next start. */
	deviceAway = $state<{ device: string; seconds: number } | null>(null);
	lastPacketAt = $state<number | null>(null);
	server = $state<string | null>(null);
	tqdp = $state<TqdpStats>(ZERO_TQDP);
	tqdpCheck = $state<TqdpCheck | null>(null);
	error = $state<CaptureFailure | null>(null);
	message = $state<({ kind: 'error' } & CaptureFailure) | null>(null);
	snapshot = $state.raw<Snapshot | null>(null);
	pvpSequence = $state.raw<FightSequence>(emptySequence(null));
	devices = $state.raw<CaptureDevice[]>([]);
	now = $state(0);
	reattached = $state(false);
	local = $state<LocalLiveSettings>({ ...LOCAL_DEFAULTS });
	synced = $state<SyncedLiveSettings>(syncedDefaults());

	#allFeed = $state.raw<FeedEntry[]>([]);
	#joined = $state.raw<GameEvent[]>([]);
	#startedAt = $state<number | null>(null);
	#decoded = $state({ count: 0, at: 0 });
	#misread = $state.raw<MisreadTracker | null>(null);

	#ports: LiveCapturePorts;
	#batch: FeedEntry[] = [];
	#batchTimer: ReturnType<typeof setTimeout> | null = null;
	#lastMessageAt = 0;
	#resubscribing = false;
	#stopping = false;
	#generation = 0;
	#errorAt = 0;
	/** The failed call that `message` tells, while it tells one: a later success takes it back. */
	#failedCall: { command: string; code: string } | null = null;
	/** When the device was first seen gone. */
	#lostAt = 0;
	#droppedDismissed = $state(0);
	#sequenceGeneration = 0;
	#wantedFight: number | null = null;
	#sequenceInFlight = false;
	#checkPending = false;
	#interval: ReturnType<typeof setInterval> | null = null;
	#initPromise: Promise<void> | null = null;
	#autoStarter: (() => unknown) | null = null;
	#listeners: { [K in keyof Listeners]: Set<Listeners[K]> } = {
		snapshot: new Set(),
		capturing: new Set(),
		server: new Set()
	};

	constructor(ports: LiveCapturePorts) {
		this.#ports = ports;
		this.supported = ports.supported;
		this.now = ports.now();
	}

	// Read by every row, pickup and price of a live page: each is made once per change of what it is made
	// of, not once per reader.
	readonly settings: LiveSettings = $derived({ ...this.local, ...this.synced });
	// The same viewer while it follows the same rows, so that what is made of it is not made again.
	#lastViewer: Viewer | null = null;
	readonly viewer: Viewer = $derived.by(() => {
		const viewer = buildViewer(this.snapshot, this.synced.trackedCharacter);
		if (this.#lastViewer && sameViewer(this.#lastViewer, viewer)) return this.#lastViewer;
		return (this.#lastViewer = viewer);
	});
	readonly tracked = $derived(trackCharacter(this.synced.trackedCharacter, this.#joined, this.snapshot));
	/** The feed, newest first, limited to the tracked character's entries when one is tracked. */
	readonly feed: FeedEntry[] = $derived.by(() => {
		const tracked = this.tracked;
		return tracked.name ? this.#allFeed.filter((entry) => feedShows(entry, tracked)) : this.#allFeed;
	});

	get state() {
		return captureState({
			supported: this.supported,
			error: this.error,
			capturing: this.capturing,
			lastPacketAt: this.lastPacketAt,
			now: this.now
		});
	}

	get health() {
		return captureHealth({
			capturing: this.capturing,
			startedAt: this.#startedAt,
			lastPacketAt: this.lastPacketAt,
			decodedAt: this.#decoded.at,
			misread: this.#misread,
			now: this.now
		});
	}

	subscribe<K extends keyof Listeners>(name: K, listener: Listeners[K]): () => void {
		const set = this.#listeners[name] as Set<Listeners[K]>;
		set.add(listener);
		return () => void set.delete(listener);
	}

	setAutoStarter(starter: (() => unknown) | null) {
		this.#autoStarter = starter;
	}

	dismissMessage() {
		this.#tell(null);
	}

	/** Packets lost since the notice about them was last dismissed: 0 when nothing is to be told. */
	get droppedUntold(): number {
		return Math.max(0, this.dropped - this.#droppedDismissed);
	}

	dismissDropped() {
		this.#droppedDismissed = this.dropped;
	}

	dismissDeviceAway() {
		this.deviceAway = null;
	}

	init(): Promise<void> {
		this.#initPromise ??= this.#init();
		return this.#initPromise;
	}

	async #init() {
		await Promise.all([this.#loadLocal(), this.#loadSynced()]);
		this.#ports.synced.onExternalChange?.((name, value) => this.#externalChange(name, value));
		if (!this.supported) return;
		this.#interval = setInterval(() => this.#tick(), WATCHDOG_MS);
		await this.#ports.dungeonRuns.load().catch((error) => console.error('Dungeon runs not loaded:', error));
		try {
			const answer = asRecord(await this.#call('subscribe_capture', { onEvent: this.#newChannel() }));
			if (answer?.running === true) {
				this.reattached = true;
				this.device = typeof answer.device === 'string' ? answer.device : null;
				this.#lastMessageAt = this.#ports.now();
				this.#setCapturing(true);
				await Promise.all([this.#pushPrivateMode(), this.#pushKeepMeter(), this.#pushPvp()]);
				return;
			}
		} catch (error) {
			this.#fail('subscribe_capture', error);
		}
		if (this.local.autoStart) {
			if (this.#autoStarter) await this.#autoStarter();
			else await this.start();
		}
	}

	/** Test and page-teardown hook: stops the clock and forgets pending work. */
	dispose() {
		if (this.#interval) clearInterval(this.#interval);
		if (this.#batchTimer) clearTimeout(this.#batchTimer);
		this.#interval = this.#batchTimer = null;
		this.#generation++;
	}

	async start(): Promise<void> {
		if (!this.supported || this.capturing || this.starting) return;
		this.starting = true;
		this.#clearBatch();
		this.#setSnapshot(null);
		this.#sequenceGeneration++;
		this.pvpSequence = emptySequence(null);
		this.#allFeed = [];
		this.#joined = [];
		this.#tell(null);
		this.dropped = this.#droppedDismissed = 0;
		this.deviceAway = null;
		this.#ports.dungeonRuns.closeCurrentRun();
		this.error = null;
		try {
			await this.#pushPvp();
			const answer = asRecord(
				await this.#call('start_capture', {
					device: this.local.device,
					record: false,
					locale: this.#ports.itemLocale(),
					privateMode: this.local.privateMode,
					keepMeterAcrossZones: this.synced.keepMeterAcrossZones,
					onEvent: this.#newChannel()
				})
			);
			this.device = typeof answer?.device === 'string' ? answer.device : null;
			this.#lastMessageAt = this.#ports.now();
			this.#setCapturing(true);
		} catch (error) {
			this.error = parseCaptureFailure(error);
			this.#errorAt = this.#ports.now();
		} finally {
			this.starting = false;
		}
	}

	async stop(): Promise<{ summary: unknown; path: unknown } | null> {
		if (!this.capturing) return null;
		this.#stopping = true;
		let answer: unknown = null;
		try {
			answer = await this.#call('stop_capture');
		} catch (error) {
			this.#tell({ kind: 'error', ...parseStopFailure(error) });
		}
		this.#stopping = false;
		this.#ports.dungeonRuns.closeCurrentRun();
		this.lastPacketAt = null;
		this.error = null;
		this.#setCapturing(false);
		return (asRecord(answer) as { summary: unknown; path: unknown } | null) ?? null;
	}

	async resetScope(scope: ResetScope): Promise<void> {
		if (!RESET_SCOPES.includes(scope)) return;
		if (scope === 'pvp') {
			this.#sequenceGeneration++;
			this.pvpSequence = emptySequence(null);
		}
		if (this.capturing) {
			const took = await this.#command<boolean>('reset_capture_scope', { scope });
			// The page keeps the fights that left the snapshot's cut: a PvP reset empties its list too, so
			// that the next snapshot starts it afresh.
			if (took !== false && scope === 'pvp' && this.snapshot)
				this.#setSnapshot(resetSnapshotScope(this.snapshot, scope, this.#ports.now()));
			if (took !== false) return;
		}
		if (this.snapshot) this.#setSnapshot(resetSnapshotScope(this.snapshot, scope, this.#ports.now()));
	}

	async resetTables(): Promise<void> {
		await Promise.all(RESET_SCOPES.map((scope) => this.resetScope(scope)));
	}

	async setPaused(paused: boolean): Promise<boolean> {
		if (!this.capturing) return false;
		return (await this.#command<boolean>('set_capture_paused', { paused })) === true;
	}

	async endPvpFight(): Promise<void> {
		if (this.capturing) await this.#command('end_pvp_fight');
	}

	async syncPvpSequence(fightId: number | null): Promise<void> {
		if (this.pvpSequence.fightId !== fightId) {
			this.#sequenceGeneration++;
			this.#wantedFight = fightId;
			this.pvpSequence = emptySequence(fightId);
		}
		if (!this.capturing || this.#sequenceInFlight || fightId === null) return;
		const generation = this.#sequenceGeneration;
		this.#sequenceInFlight = true;
		let answer: unknown;
		try {
			answer = await this.#call('pvp_fight_sequence', { fightId, after: lastSeq(this.pvpSequence) });
		} catch (error) {
			this.#fail('pvp_fight_sequence', error);
		} finally {
			this.#sequenceInFlight = false;
		}
		if (generation === this.#sequenceGeneration) {
			const read = readSequenceAnswer(answer);
			if (read) this.pvpSequence = mergeSequence(this.pvpSequence, read);
		} else if (this.#wantedFight !== null) {
			await this.syncPvpSequence(this.#wantedFight);
		}
	}

	async listDevices(): Promise<CaptureDevice[]> {
		if (!this.supported) return [];
		try {
			const answer = await this.#call('list_capture_devices');
			if (Array.isArray(answer)) {
				this.devices = answer.filter(
					(d): d is CaptureDevice => asRecord(d) !== null && typeof (d as CaptureDevice).name === 'string'
				);
			}
		} catch (error) {
			this.#fail('list_capture_devices', error);
		}
		return this.devices;
	}

	async checkTqdpUpload(): Promise<void> {
		if (!this.supported || this.#checkPending) return;
		this.#checkPending = true;
		this.tqdpCheck = { status: 'pending' };
		try {
			const answer = asRecord(await this.#ports.call('check_tqdp_upload'));
			if (typeof answer?.found !== 'boolean' || typeof answer.item !== 'string' || answer.item === '') {
				this.tqdpCheck = { status: 'none' };
			} else {
				const at = typeof answer.at === 'number' && Number.isFinite(answer.at) ? Math.max(0, Math.floor(answer.at)) : 0;
				this.tqdpCheck = { status: answer.found ? 'found' : 'missing', item: answer.item, at };
			}
		} catch (error) {
			this.tqdpCheck = { status: 'error', error: failureText(error) };
		} finally {
			this.#checkPending = false;
		}
	}

	async updateSettings(partial: Partial<LiveSettings>): Promise<void> {
		const keys = Object.keys(partial);
		const localKeys = keys.filter(isLocalKey);
		if (localKeys.length) {
			const merged = normaliseLocal({ ...this.local, ...Object.fromEntries(localKeys.map((k) => [k, partial[k]])) });
			this.local = merged;
			await Promise.resolve(this.#ports.saveLocal(merged)).catch((error) =>
				console.error('Live settings not saved:', error)
			);
		}
		const before = { targets: this.synced.targets, pvpManualEnd: this.synced.pvpManualEnd };
		for (const name of keys.filter(isSyncedName)) {
			const value = normaliseSynced(name, partial[name]);
			this.synced = { ...this.synced, [name]: value };
			await Promise.resolve(this.#ports.synced.set(name, SYNCED_DEFINITIONS[name].key, value)).catch((error) =>
				console.error('Live setting not saved:', error)
			);
		}
		const pushes: Promise<void>[] = [];
		if ('privateMode' in partial) pushes.push(this.#pushPrivateMode());
		if ('keepMeterAcrossZones' in partial) pushes.push(this.#pushKeepMeter());
		if (before.targets.pvp !== this.synced.targets.pvp || before.pvpManualEnd !== this.synced.pvpManualEnd)
			pushes.push(this.#pushPvp());
		await Promise.all(pushes);
	}

	setTarget(page: TargetPage, target: string): Promise<void> {
		return this.updateSettings({ targets: { ...this.synced.targets, [page]: normaliseTarget(target) } });
	}

	// ---- internals

	async #loadLocal() {
		try {
			this.local = normaliseLocal(await this.#ports.loadLocal());
		} catch {
			this.local = { ...LOCAL_DEFAULTS };
		}
	}

	async #loadSynced() {
		let stored: Partial<Record<keyof SyncedLiveSettings, unknown>> = {};
		try {
			stored = await this.#ports.synced.load();
		} catch (error) {
			console.error('Live settings not loaded:', error);
		}
		const next = syncedDefaults() as unknown as Record<string, unknown>;
		for (const name of SYNCED_NAMES) if (name in stored) next[name] = normaliseSynced(name, stored[name]);
		this.synced = next as unknown as SyncedLiveSettings;
	}

	#externalChange(name: keyof SyncedLiveSettings, value: unknown) {
		if (!isSyncedName(name)) return;
		this.synced = { ...this.synced, [name]: normaliseSynced(name, value) };
		if (name === 'keepMeterAcrossZones') void this.#pushKeepMeter();
		if (name === 'pvpManualEnd' || name === 'targets') void this.#pushPvp();
	}

	#pushPrivateMode() {
		return this.#command('set_private_mode', { enabled: this.local.privateMode }).then(() => {});
	}

	#pushKeepMeter() {
		return this.#command('set_keep_meter_across_zones', { enabled: this.synced.keepMeterAcrossZones }).then(() => {});
	}

	#pushPvp() {
		return this.#command('set_pvp_settings', {
			target: this.synced.targets.pvp,
			manualEnd: this.synced.pvpManualEnd
		}).then(() => {});
	}

	/** A command whose failure goes to `message`; answers undefined then. */
	async #command<T>(command: string, args?: Record<string, unknown>): Promise<T | undefined> {
		if (!this.supported) return undefined;
		try {
			return await this.#call<T>(command, args);
		} catch (error) {
			this.#fail(command, error);
			return undefined;
		}
	}

	/** A call to the native side; its success takes back the message of a call that failed before it. */
	async #call<T>(command: string, args?: Record<string, unknown>): Promise<T> {
		const answer = await this.#ports.call<T>(command, args);
		if (this.#failedCall !== null) this.#tell(null);
		return answer;
	}

	#fail(command: string, error: unknown) {
		this.#tell({ kind: 'error', ...parseCaptureFailure(error) });
		this.#failedCall = { command, code: (error instanceof ShellError && error.code) || '' };
	}

	#tell(message: LiveCapture['message']) {
		this.message = message;
		this.#failedCall = null;
	}

	/** Every subscription gets a handler of its own; only the newest one is heard. */
	#newChannel(): unknown {
		const generation = ++this.#generation;
		return this.#ports.channel((message) => {
			if (generation === this.#generation) this.#onMessage(message);
		});
	}

	#onMessage(raw: unknown) {
		const now = this.#ports.now();
		this.#lastMessageAt = now;
		// A subscription the program did not answer in time was made after all once its channel speaks.
		if (this.#failedCall?.command === 'subscribe_capture' && this.#failedCall.code === 'no-reply') this.#tell(null);
		const message = asRecord(raw);
		if (!message) return;
		switch (message.type) {
			case 'snapshot':
				this.#onSnapshot(message.snapshot, now);
				break;
			case 'feed':
				this.#batch.push(...feedEntries(message.events, now));
				if (this.#batch.length && !this.#batchTimer)
					this.#batchTimer = setTimeout(() => this.#flushFeed(), FEED_BATCH_MS);
				break;
			case 'status':
				this.#onStatus(message);
				break;
			case 'error': {
				const failure = parseCaptureFailure({ code: message.code, message: message.message });
				this.#tell({ kind: 'error', ...failure });
				if (this.capturing || this.starting) {
					this.error = failure;
					this.#errorAt = now;
				}
				break;
			}
		}
	}

	#onSnapshot(raw: unknown, now: number) {
		const snapshot = shareUnchanged(this.snapshot, keepLists(this.snapshot, cleanSnapshot(raw)));
		this.#setSnapshot(snapshot);
		this.#ports.dungeonRuns.recordSnapshot(snapshot, this.synced.mergeInstances, this.synced.keepMeterAcrossZones);
		const decoder = asRecord(snapshot?.decoder);
		if (!decoder) return;
		const messages = typeof decoder.messages === 'number' ? decoder.messages : 0;
		const unnamed = typeof decoder.unnamed === 'number' ? decoder.unnamed : 0;
		const count = Math.max(0, messages - unnamed);
		if (count !== this.#decoded.count) this.#decoded = { count, at: now };
		this.#misread = updateMisread(this.#misread, decoder.messages, decoder.events, now);
		if (this.capturing && messages > 0) this.#ports.recordUsage?.('live_captured', {});
	}

	#onStatus(status: Record<string, unknown>) {
		if (this.capturing && status.capturing === false) this.#ports.dungeonRuns.closeCurrentRun();
		const lastPacketAt = typeof status.lastPacketAt === 'number' ? status.lastPacketAt : null;
		if (this.error && lastPacketAt !== null && lastPacketAt > this.#errorAt) this.error = null;
		this.device = typeof status.device === 'string' ? status.device : null;
		this.lastPacketAt = lastPacketAt;
		this.packets = typeof status.packets === 'number' ? status.packets : 0;
		// The closing status's zero leaves the run's figure to be read; a count below the last is another run's.
		if (status.capturing === true && typeof status.dropped === 'number' && status.dropped >= 0) {
			if (status.dropped < this.dropped) this.#droppedDismissed = 0;
			this.dropped = status.dropped;
		}
		const lost = status.capturing === true && status.deviceLost === true;
		if (lost && !this.deviceLost) this.#lostAt = this.#ports.now();
		if (!lost && this.deviceLost && status.capturing === true) {
			const seconds = Math.max(1, Math.round((this.#ports.now() - this.#lostAt) / 1000));
			this.deviceAway = { device: this.device ?? '', seconds };
		}
		this.deviceLost = lost;
		const tqdp = asRecord(status.tqdp);
		const stats = tqdp ? (tqdp as unknown as TqdpStats) : ZERO_TQDP;
		// The status comes every second: figures that stay the same leave their readers alone.
		if (
			stats.sent !== this.tqdp.sent ||
			stats.failed !== this.tqdp.failed ||
			stats.dropped !== this.tqdp.dropped ||
			stats.lastError !== this.tqdp.lastError
		)
			this.tqdp = stats;
		if (typeof status.server === 'string' && status.server !== '' && status.server !== this.server) {
			const server = status.server;
			this.server = server;
			for (const listener of this.#listeners.server) listener(server);
		}
		if (tqdp) this.#ports.recordUploads(Number(tqdp.sent));
		this.#setCapturing(status.capturing === true);
	}

	#setSnapshot(snapshot: Snapshot | null) {
		this.snapshot = snapshot;
		for (const listener of this.#listeners.snapshot) listener(snapshot);
	}

	#setCapturing(capturing: boolean) {
		if (capturing === this.capturing) return;
		this.capturing = capturing;
		this.#startedAt = capturing ? this.#ports.now() : null;
		this.#decoded = { count: 0, at: 0 };
		this.#misread = null;
		for (const listener of this.#listeners.capturing) listener(capturing);
	}

	#clearBatch() {
		this.#batch = [];
		if (this.#batchTimer) clearTimeout(this.#batchTimer);
		this.#batchTimer = null;
	}

	#flushFeed() {
		const batch = this.#batch;
		this.#batch = [];
		this.#batchTimer = null;
		this.#joined = appendJoined(this.#joined, batch);
		this.#allFeed = prependBatch(this.#allFeed, batch);
	}

	#tick() {
		this.now = this.#ports.now();
		void this.#watchdog();
	}

	async #watchdog() {
		if (!this.capturing || this.starting || this.#stopping || this.#resubscribing) return;
		if (this.#ports.now() - this.#lastMessageAt < SILENCE_MS) return;
		this.#resubscribing = true;
		this.#lastMessageAt = this.#ports.now();
		console.warn('The capture events stopped arriving: subscribing again.');
		try {
			const answer = asRecord(await this.#call('subscribe_capture', { onEvent: this.#newChannel() }));
			if (answer?.running === false) {
				this.#ports.dungeonRuns.closeCurrentRun();
				this.#setCapturing(false);
			}
		} catch (error) {
			this.#fail('subscribe_capture', error);
		} finally {
			this.#resubscribing = false;
		}
	}
}
