/**
 * Which launched batch and which saved set a planner follows, per crafting character: each character keeps
 * its own, so switching the active character hides the other's and switching back shows them again. Kept
 * in the tab beside the planners' lists.
 */
import * as v from 'valibot';
import { isPlainObject, lenientObject, orNull, plainObject, readOrNull } from '$lib/platform/schemas';
import { readTabJson, writeTabJson } from '$lib/platform/storage/tab-store';

export type TrackedPlanner = 'crafting' | 'refining' | 'labor' | 'farming';
export const TRACKING_KEY = 'tq-manager:planner-tracking';
const PLANNERS: readonly TrackedPlanner[] = ['crafting', 'refining', 'labor', 'farming'];
const MAX_ID = 200;

/** An id of a batch or a set: a text of 1 to 200 characters; anything else is none. */
const trackedId = orNull(v.pipe(v.string(), v.minLength(1), v.maxLength(MAX_ID)));
const trackedSchema = lenientObject({ launchedId: trackedId, templateId: trackedId });
export type Tracked = v.InferOutput<typeof trackedSchema>;

/** One planner's map of character to what it follows; a character that follows nothing is left out. */
const byCharacterSchema = v.pipe(
	plainObject,
	v.transform((map) => {
		const kept: Record<string, Tracked> = {};
		for (const [character, raw] of Object.entries(map)) {
			const tracked = v.parse(trackedSchema, raw);
			if (tracked.launchedId || tracked.templateId) kept[character] = tracked;
		}
		return kept;
	})
);

type Stored = Partial<Record<TrackedPlanner, Record<string, Tracked>>>;

/** The stored map read back: known planners, per character two ids or nothing. */
export function readTracking(value: unknown): Stored {
	const out: Stored = {};
	if (!isPlainObject(value)) return out;
	for (const planner of PLANNERS) {
		const kept = readOrNull(byCharacterSchema, value[planner]);
		if (kept) out[planner] = kept;
	}
	return out;
}

export interface TrackingStorage {
	read: () => unknown;
	write: (value: Stored) => void;
}

const tabStorage: TrackingStorage = {
	read: () => readTabJson(TRACKING_KEY, null),
	write: (value) => writeTabJson(TRACKING_KEY, value)
};

/** The tracking of every planner, read from the tab when made (views read it, so it is never read lazily inside one). */
export class TrackingStore {
	#stored = $state.raw<Stored>({});
	readonly #storage: TrackingStorage;

	constructor(storage: TrackingStorage = tabStorage) {
		this.#storage = storage;
		this.#stored = readTracking(storage.read());
	}

	#all(): Stored {
		return this.#stored;
	}

	of(planner: TrackedPlanner, characterId: string): Tracked {
		return this.#all()[planner]?.[characterId] ?? { launchedId: null, templateId: null };
	}

	/** Sets either id (null forgets it) for the character and writes the map back. */
	track(planner: TrackedPlanner, characterId: string, change: Partial<Tracked>): void {
		const all = this.#all();
		const next = { ...this.of(planner, characterId), ...change };
		const byCharacter = { ...all[planner] };
		if (next.launchedId || next.templateId) byCharacter[characterId] = next;
		else delete byCharacter[characterId];
		this.#stored = { ...all, [planner]: byCharacter };
		this.#storage.write(this.#stored);
	}
}

/** One planner's view of the tracking: always the active character's ids. */
export class PlannerTracker {
	readonly #store: TrackingStore;
	readonly #planner: TrackedPlanner;
	readonly #character: () => string;

	constructor(store: TrackingStore, planner: TrackedPlanner, character: () => string) {
		this.#store = store;
		this.#planner = planner;
		this.#character = character;
	}

	get launchedId(): string | null {
		return this.#store.of(this.#planner, this.#character()).launchedId;
	}

	get templateId(): string | null {
		return this.#store.of(this.#planner, this.#character()).templateId;
	}

	track(change: Partial<Tracked>): void {
		this.#store.track(this.#planner, this.#character(), change);
	}
}

export const trackingStore = new TrackingStore();
