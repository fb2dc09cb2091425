/**
 * The dungeon-run store: follows the capture's snapshots, opens a run when the player enters an instance,
 * adds floors, closes the run at the exit, keeps the finished runs in the tab until their session is sent,
 * and lists the runs the account holds for the shown period.
 */
import { debounce } from '$lib/platform/storage/flush';
import { asRecord, type Snapshot } from '../snapshot';
import {
	atZoneEntry,
	continuesAsFloor,
	finishRun,
	manualFloor,
	mergeRuns,
	nextFloor,
	openRun,
	updateRun,
	type DungeonRun,
	type Entrance
} from './runs';
import { readStoredRun, storedRun } from './stored';
import { isInstanced } from './zones';

export const HISTORY_RUNS = 200;
export const TAB_WRITE_MS = 2000;

/** The zone catalogue as the runs read it: whether an id is a map, once it has loaded. */
export interface ZoneCatalogue {
	/** True once the catalogue holds the maps; false when there is none to read. */
	load(): Promise<boolean>;
	/** Null until loaded. */
	isMap(zone: string): boolean | null;
	describe(zone: string): Omit<Entrance, 'zone'> | null;
}

export interface DungeonRunPorts {
	/** The tab's copy: {open, runs} as last written. */
	loadTab(): unknown;
	saveTab(value: { open: DungeonRun | null; runs: Record<string, unknown>[] }): boolean;
	/** The account's runs of a period, in the stored form; null when the account keeps none on the server. */
	listSaved(period: { from: number; to: number } | null): Promise<unknown[] | null>;
	catalogue: ZoneCatalogue;
}

/** A finished run in the tab, with the session that holds it once that session was saved. */
export type TabRun = DungeonRun & { sessionId?: string };

export class DungeonRuns {
	/** The run being played or the open-world stretch before it; `currentRun` shows it only inside an instance. */
	open = $state.raw<DungeonRun | null>(null);
	/** Finished runs kept in the tab, newest first. */
	ended = $state.raw<TabRun[]>([]);
	/** The account's runs of the shown period. */
	saved = $state.raw<DungeonRun[]>([]);
	period = $state.raw<{ from: number; to: number } | null>(null);
	catalogueLoaded = $state(false);

	#ports: DungeonRunPorts;
	#loading: Promise<void> | null = null;
	#write = debounce(() => this.#writeTab(), TAB_WRITE_MS);

	constructor(ports: DungeonRunPorts) {
		this.#ports = ports;
	}

	get currentRun(): DungeonRun | null {
		const run = this.open;
		return run && this.isDungeon(run.zone) ? run : null;
	}

	/** Tab runs, then the account's runs the tab does not hold; newest first. */
	get history(): DungeonRun[] {
		const ids = new Set(this.ended.map((r) => r.id));
		return [...this.ended, ...this.saved.filter((r) => !ids.has(r.id))].sort((a, b) => b.startedAt - a.startedAt);
	}

	isDungeon = (zone: string): boolean => {
		const catalogue = this.#ports.catalogue;
		return isInstanced(zone, this.catalogueLoaded ? (id) => catalogue.isMap(id) === true : null);
	};

	/** The open-world map a run entered from a zone starts at; without the catalogue, named as the game named it. */
	openedFrom(zone: string, name: string | null = null): Entrance {
		return this.entranceOf({ zone, ...(name && name !== zone ? { name } : {}) })!;
	}

	/**
	 * A run's entrance as the page names it: the zone catalogue's name, tier and kind of map once it has
	 * loaded, since a run read back from the tab or the account keeps only the zone id.
	 */
	entranceOf(entrance: Entrance | null): Entrance | null {
		if (!entrance) return null;
		const described = this.catalogueLoaded ? this.#ports.catalogue.describe(entrance.zone) : null;
		return described ? { ...entrance, ...described } : entrance;
	}

	/** Loads the tab's runs, the account's runs and the zone catalogue; once. */
	load(): Promise<void> {
		this.#loading ??= this.#load();
		return this.#loading;
	}

	async #load() {
		const stored = asRecord(this.#ports.loadTab());
		const runs = Array.isArray(stored?.runs) ? stored.runs : [];
		this.ended = runs
			.map((raw) => {
				const run = readStoredRun(raw);
				const sessionId = asRecord(raw)?.sessionId;
				return run && typeof sessionId === 'string' ? { ...run, sessionId } : run;
			})
			.filter((r): r is TabRun => r !== null)
			.sort((a, b) => b.startedAt - a.startedAt);
		const open = asRecord(stored?.open) as DungeonRun | null;
		this.open =
			open && typeof open.zone === 'string' && typeof open.startedAt === 'number' && asRecord(open.base) ? open : null;
		// The capture waits for this load before it subscribes: the zone catalogue and the account's runs come
		// later, so neither a large table nor a slow server holds the capture back.
		void this.#ports.catalogue
			.load()
			.then((loaded) => (this.catalogueLoaded = loaded))
			.catch((error) => console.error('The zone catalogue did not load:', error));
		void this.reloadSaved();
	}

	async reloadSaved(): Promise<void> {
		try {
			const rows = await this.#ports.listSaved(this.period);
			this.saved = (rows ?? []).map(readStoredRun).filter((r): r is DungeonRun => r !== null);
		} catch (error) {
			console.error('Listing the saved dungeon runs failed:', error);
		}
	}

	showPeriod(period: { from: number; to: number } | null): Promise<void> {
		this.period = period;
		return this.reloadSaved();
	}

	recordSnapshot(snapshot: Snapshot | null, mergeInstances = true, meterKept = false): void {
		const session = asRecord(snapshot?.session);
		if (!snapshot || !session) return;
		const zone = typeof session.zone === 'string' ? session.zone : '';
		const run = this.open;
		const sameCapture = !!run && run.sessionStartedAt === session.startedAt;
		if (run && sameCapture && run.zone === zone) {
			this.open = updateRun(run, snapshot);
		} else if (run && sameCapture && zone && continuesAsFloor(run.zone, zone, mergeInstances, this.isDungeon)) {
			this.open = nextFloor(run, snapshot);
		} else {
			let entrance: Entrance | null = null;
			if (run) {
				// Its last update sees the session as it stood at the exit, when the new zone was entered.
				this.#finish(updateRun(run, sameCapture ? atZoneEntry(snapshot, meterKept) : snapshot));
				if (sameCapture) entrance = this.isDungeon(run.zone) ? run.openedFrom : this.openedFrom(run.zone, run.zoneName);
			}
			this.open = zone ? openRun(snapshot, entrance, meterKept) : null;
		}
		this.#write();
	}

	/** Starts the next floor of the current run by hand. */
	newFloor(at = Date.now()): void {
		const run = this.currentRun;
		if (!run) return;
		this.open = manualFloor(run, at);
		this.#write();
	}

	/** The capture stopped: the open run ends where it stands. */
	closeCurrentRun(): void {
		const run = this.open;
		if (!run) return;
		this.#finish(run);
		this.open = null;
		this.#write();
	}

	/** The finished run that started last before this one, among those started at or after `since`. */
	previousEnded(id: string, since: number): DungeonRun | null {
		const runs = this.history;
		const run = runs.find((r) => r.id === id);
		if (!run) return null;
		return (
			runs
				.filter((r) => r.id !== id && r.startedAt <= run.startedAt && r.startedAt >= since)
				.sort((a, b) => b.startedAt - a.startedAt)[0] ?? null
		);
	}

	/** Folds a tab run into the one played before it; false when there is none to merge with. */
	mergeWithPrevious(id: string, since: number): boolean {
		const run = this.ended.find((r) => r.id === id);
		const previous = this.previousEnded(id, since);
		if (!run || !previous || !this.ended.some((r) => r.id === previous.id)) return false;
		const merged: TabRun = { ...mergeRuns(previous, run), ...(run.sessionId ? { sessionId: run.sessionId } : {}) };
		this.ended = this.ended.filter((r) => r.id !== id).map((r) => (r.id === previous.id ? merged : r));
		this.#write();
		return true;
	}

	keepEnded(runs: readonly DungeonRun[]): void {
		const ids = new Set(runs.map((r) => r.id));
		this.ended = [...runs, ...this.ended.filter((r) => !ids.has(r.id))]
			.sort((a, b) => b.startedAt - a.startedAt)
			.slice(0, HISTORY_RUNS);
		this.#write();
	}

	removeEnded(ids: readonly string[]): void {
		const gone = new Set(ids);
		this.ended = this.ended.filter((r) => !gone.has(r.id));
		this.#write();
	}

	/**
	 * Marks the tab runs played within a saved session as held by it, and answers them; those it already holds
	 * too, so that a save tried again takes the same runs.
	 */
	attachToSession(sessionId: string, playedIn: (startedAt: number) => boolean): DungeonRun[] {
		const held: DungeonRun[] = [];
		this.ended = this.ended.map((r) => {
			if ((r.sessionId && r.sessionId !== sessionId) || !playedIn(r.startedAt)) return r;
			held.push(r);
			return r.sessionId ? r : { ...r, sessionId };
		});
		if (held.length) this.#write();
		return held;
	}

	/** Drops the tab runs whose session was already saved. */
	dropSent(): void {
		if (!this.ended.some((r) => r.sessionId)) return;
		this.ended = this.ended.filter((r) => !r.sessionId);
		this.#write();
	}

	/** Forgets the runs of a deleted session, in the tab and in the account's list. */
	forgetSession(sessionId: string): void {
		this.ended = this.ended.filter((r) => r.sessionId !== sessionId);
		this.saved = this.saved.filter((r) => (r as TabRun).sessionId !== sessionId);
		this.#write();
	}

	/** Test and teardown hook: writes what waits. */
	flush(): Promise<unknown> {
		return this.#write.flush();
	}

	#finish(run: DungeonRun) {
		const done = finishRun(run);
		if (!this.isDungeon(done.zone) || done.durationS <= 0) return;
		this.ended = [done, ...this.ended.filter((r) => r.id !== done.id)].slice(0, HISTORY_RUNS);
	}

	#writeTab() {
		this.#ports.saveTab({
			open: this.open,
			runs: this.ended.map((r) => ({ ...storedRun(r), ...(r.sessionId ? { sessionId: r.sessionId } : {}) }))
		});
	}
}
