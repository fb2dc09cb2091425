/**
 * The active character's launched crafts: batches in progress with their progress counters, and the
 * finished ones. Launches are synced collections; the counters live in the tab as one map of launch id to
 * counters while the launches do, and on the server as each launch's counters resource otherwise.
 */
import { requestPath } from '$lib/platform/net/path';
import {
	finishRecord,
	isValidFinished,
	kindOf,
	readBatchFigures,
	type FinishedLaunch,
	type LaunchedCraft
} from '$lib/domain/production';
import { readListPage, readRow, rowData, rowId } from './answers';
import { isServerDown, listAllPages, queryString } from './client';
import { readTabJson, writeTabJson, writeTabJsonMakingRoom } from '$lib/platform/storage/tab-store';
import { keepUnsentCounters } from './unsent-changes';
import {
	COUNTERS_KEY,
	emptyCounters,
	readCounters,
	readTabCounters,
	type Counters,
	type Side
} from './launch-counters';
import { SyncedCollection, type CollectionDeps, type Endpoint } from './synced-collection.svelte';

export { COUNTERS_KEY, readCounters, readTabCounters, type Counters, type Side } from './launch-counters';

/** A running launch as stored; null when it cannot be one. */
export function readLaunch(id: string, value: unknown): LaunchedCraft | null {
	const v = value as Partial<LaunchedCraft> | null;
	if (
		!v ||
		typeof v !== 'object' ||
		typeof v.characterId !== 'string' ||
		!Array.isArray(v.rows) ||
		v.finishedAt !== null
	)
		return null;
	const batch = readBatchFigures(v.batch);
	return {
		id,
		characterId: v.characterId,
		kind: kindOf(v.kind),
		name: typeof v.name === 'string' ? v.name : '',
		createdAt: typeof v.createdAt === 'number' ? v.createdAt : 0,
		rows: v.rows,
		prices: v.prices && typeof v.prices === 'object' ? v.prices : {},
		settings: v.settings && typeof v.settings === 'object' ? v.settings : {},
		summary: { craftCount: 0, profit: 0, cost: 0, focus: 0, ...(v.summary ?? {}) },
		...(batch ? { batch } : {}),
		progress: emptyCounters(),
		finishedAt: null
	};
}

function launchesEndpoint(finished: boolean): Endpoint<unknown> {
	return {
		list: (client, scope) =>
			listAllPages((params) =>
				client.get(
					`/launched-crafts${queryString({ ...params, characterId: scope, ...(finished ? { state: 'finished' } : {}) })}`,
					readListPage
				)
			),
		put: (client, id, data, version) =>
			client.put(requestPath('launched-crafts', id), data, version, readRow).then((a) => a.row),
		remove: (client, id, version) => client.remove(requestPath('launched-crafts', id), version),
		idOf: rowId,
		dataOf: rowData
	};
}

const byNewestFinish = (a: FinishedLaunch, b: FinishedLaunch) =>
	b.finishedAt - a.finishedAt || (a.id < b.id ? 1 : a.id > b.id ? -1 : 0);

export class LaunchedCrafts {
	readonly active: SyncedCollection<unknown>;
	readonly finished: SyncedCollection<unknown>;
	/** Counters by launch id, as last read or written. */
	counters = $state.raw<Record<string, Counters>>({});
	/** Raised each time a launch is removed. */
	removed = $state(0);
	readonly #deps: CollectionDeps;
	readonly #character: () => string;
	#readMode: string | null = null;
	#asked = new Set<string>();
	#reading = new Map<string, Promise<boolean>>();
	/** Launches whose counters the server answered in this mode. */
	#read = new Set<string>();
	#inFlight = new Map<string, number>();

	constructor(deps: CollectionDeps, character: () => string) {
		this.#deps = deps;
		this.#character = character;
		this.active = new SyncedCollection(
			'launched-crafts',
			{ resource: 'launched-crafts', endpoint: launchesEndpoint(false), scope: character },
			deps
		);
		this.finished = new SyncedCollection(
			'launched-crafts-finished',
			{ resource: 'launched-crafts', endpoint: launchesEndpoint(true), scope: character },
			deps
		);
	}

	/** The character new launches belong to. */
	get character(): string {
		return this.#character();
	}

	get #onServer(): boolean {
		return this.active.mode === 'server';
	}

	/** The active character's launches in progress, with their counters. */
	get running(): LaunchedCraft[] {
		const character = this.#character();
		const out: LaunchedCraft[] = [];
		for (const row of this.active.list) {
			const launch = readLaunch(row.id, row.data);
			if (launch && launch.characterId === character)
				out.push({ ...launch, progress: this.counters[row.id] ?? emptyCounters() });
		}
		return out.sort((a, b) => a.createdAt - b.createdAt || (a.id < b.id ? -1 : 1));
	}

	/** The finished launches of both collections, each once, newest first. */
	get finishedList(): FinishedLaunch[] {
		const character = this.#character();
		const byId = new Map<string, FinishedLaunch>();
		for (const row of [...this.finished.list, ...this.active.list]) {
			const record = { ...(row.data as object), id: row.id };
			if (isValidFinished(record) && record.characterId === character) byId.set(row.id, record);
		}
		return [...byId.values()].sort(byNewestFinish);
	}

	async load(): Promise<void> {
		await this.active.load();
		await this.loadCounters();
	}

	loadFinished(): Promise<void> {
		return this.finished.load();
	}

	/** Reads the counters: the tab's map once per mode, or each running launch's resource once while on the server. */
	async loadCounters(): Promise<void> {
		const mode = `${this.active.mode}|${this.#deps.source.degraded}`;
		if (mode !== this.#readMode) {
			this.#readMode = mode;
			this.#asked.clear();
			this.#reading.clear();
			this.#read.clear();
			if (!this.#onServer) {
				try {
					this.counters = readTabCounters(readTabJson<unknown>(COUNTERS_KEY, null));
				} catch (error) {
					console.error('The craft counters could not be read:', error);
					this.counters = {};
				}
				return;
			}
		}
		if (!this.#onServer) return;
		await Promise.all(this.running.filter((l) => !this.#asked.has(l.id)).map((l) => this.#readServerCounters(l.id)));
	}

	/** One launch's counters from the server, once per mode; true once they are known. A read already running is joined. */
	#readServerCounters(id: string): Promise<boolean> {
		const running = this.#reading.get(id);
		if (running) return running;
		this.#asked.add(id);
		const read = (async () => {
			try {
				const body = await this.#deps.client!.get(requestPath('launched-crafts', id, 'counters'), readRow);
				this.counters = {
					...this.counters,
					[id]: this.#withPending(id, readCounters((body as { counters?: unknown }).counters))
				};
				this.#read.add(id);
				this.#keepFallback();
				return true;
			} catch (error) {
				if ((error as { code?: string }).code === 'not-found') {
					this.counters = { ...this.counters, [id]: this.#withPending(id, emptyCounters()) };
					this.#read.add(id);
					return true;
				}
				this.#asked.delete(id);
				console.error(`Reading the counters of craft ${id} failed:`, error);
				return false;
			} finally {
				this.#reading.delete(id);
			}
		})();
		this.#reading.set(id, read);
		return read;
	}

	/** The server's counters of a launch, with the values of changes still on their way there kept as shown. */
	#withPending(id: string, server: Counters): Counters {
		const shown = this.counters[id];
		if (!shown) return server;
		const out: Counters = { made: { ...server.made }, have: { ...server.have } };
		for (const key of this.#inFlight.keys()) {
			if (!key.startsWith(`${id}|`)) continue;
			const [side, counter] = key.slice(id.length + 1).split(/\/(.*)/s) as [Side, string];
			const value = shown[side]?.[counter];
			if (value === undefined) delete out[side][counter];
			else out[side][counter] = value;
		}
		return out;
	}

	#saveTab(): void {
		writeTabJsonMakingRoom(COUNTERS_KEY, this.counters);
	}

	/**
	 * The server's counters, copied to the tab as they arrive: should the server go away, the tab then holds
	 * what was shown, and the changes made meanwhile are made on it.
	 */
	#keepFallback(): void {
		writeTabJson(COUNTERS_KEY, this.counters);
	}

	/** A change the server could not take: kept in the tab, and, while signed in, for the server once it is back. */
	#keepLocally(id: string): void {
		this.#saveTab();
		if (this.#deps.source.holds('launched-crafts')) keepUnsentCounters(id, this.counters[id] ?? emptyCounters());
	}

	async add(launch: Omit<LaunchedCraft, 'id'> & { id?: string }, id: string): Promise<string> {
		const { progress: _progress, id: _id, ...data } = launch;
		await this.active.put(id, { ...data, characterId: this.#character(), finishedAt: null });
		return id;
	}

	update(
		id: string,
		change: Partial<Pick<LaunchedCraft, 'name' | 'rows' | 'prices' | 'settings' | 'summary'>>
	): Promise<boolean> {
		return this.active.update(id, (current) =>
			readLaunch(id, current) ? { ...(current as object), ...change } : undefined
		);
	}

	async remove(id: string): Promise<boolean> {
		const ok = await this.active.remove(id);
		if (this.finished.get(id) !== undefined) await this.finished.remove(id);
		if (ok) {
			this.#dropCounters(id);
			this.removed++;
		}
		return ok;
	}

	/** Finishes a launch whose made count reached a target above 0: what was made is archived with its figures. */
	async finish(id: string, now: number): Promise<boolean> {
		// On the server the counters come with a read of their own: finishing before it answered (or after it
		// failed) would archive a batch where nothing was made. Their read is awaited, or made again, first.
		if (this.#onServer && !this.#read.has(id) && !(await this.#readServerCounters(id))) {
			this.#deps.toast?.('refused');
			return false;
		}
		const launch = this.running.find((l) => l.id === id);
		const record = launch ? finishRecord(launch, { finishedAt: now }) : null;
		if (!launch || !record) return false;
		const { id: _id, ...data } = record;
		const ok = await this.active.put(id, data);
		if (ok) this.#dropCounters(id);
		return ok;
	}

	#dropCounters(id: string): void {
		if (!(id in this.counters)) return;
		const { [id]: _gone, ...rest } = this.counters;
		this.counters = rest;
		if (!this.#onServer) this.#saveTab();
	}

	/** Sets one counter: at once in view; on the server as a set to 0 or an addition, undone when refused. */
	async setProgress(id: string, side: Side, key: string, value: number): Promise<boolean> {
		const next = Math.max(0, Math.round(Number.isFinite(value) ? value : 0));
		const before = this.counters[id] ?? emptyCounters();
		const previous = before[side][key] ?? 0;
		if (next === previous) return true;
		this.#setLocal(id, side, key, next);
		if (!this.#onServer) {
			this.#keepLocally(id);
			return true;
		}
		const counterKey = `${side}/${key}`;
		const ticket = (this.#inFlight.get(`${id}|${counterKey}`) ?? 0) + 1;
		this.#inFlight.set(`${id}|${counterKey}`, ticket);
		try {
			const op = next === 0 ? { set: 0 } : { add: next - previous };
			const answer = await this.#deps.client!.put(
				requestPath('launched-crafts', id, 'counters'),
				{ counters: { [counterKey]: op } },
				null,
				readRow
			);
			const server = readCounters((answer.row as { counters?: unknown }).counters);
			// Only the answer to the last change of this key may show the server's value.
			if (this.#inFlight.get(`${id}|${counterKey}`) === ticket) this.#setLocal(id, side, key, server[side][key] ?? 0);
			this.#keepFallback();
			return true;
		} catch (error) {
			if (isServerDown(error)) await this.#deps.source.reportFailure();
			if (isServerDown(error) && this.#deps.source.degraded) {
				this.#keepLocally(id);
				return true;
			}
			if (this.#inFlight.get(`${id}|${counterKey}`) === ticket) this.#setLocal(id, side, key, previous);
			const code = (error as { code?: string }).code;
			// A launch finished or gone elsewhere reads as changed elsewhere; any other refusal as refused.
			this.#deps.toast?.(code === 'not-found' || code === 'launch-finished' ? 'conflict' : 'refused');
			return false;
		} finally {
			if (this.#inFlight.get(`${id}|${counterKey}`) === ticket) this.#inFlight.delete(`${id}|${counterKey}`);
		}
	}

	#setLocal(id: string, side: Side, key: string, value: number): void {
		const current = this.counters[id] ?? emptyCounters();
		const map = { ...current[side] };
		if (value > 0) map[key] = value;
		else delete map[key];
		this.counters = { ...this.counters, [id]: { ...current, [side]: map } };
	}

	/** A removed character's launches, both running and finished, with their counters. */
	async forgetCharacter(character: string): Promise<void> {
		const ids = new Set<string>();
		for (const row of [...this.active.list, ...this.finished.list])
			if ((row.data as { characterId?: unknown } | null)?.characterId === character) ids.add(row.id);
		for (const id of ids) await this.remove(id);
	}
}
