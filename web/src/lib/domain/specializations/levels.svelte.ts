/**
 * The active character's specialization levels, as the planners read them, and the board sync that offers
 * the levels the game sent during a live capture.
 */
import { captureSpecBoard, isDesktop } from '$lib/platform/bridge';
import type { CharacterData } from '$lib/domain/account/character-data.svelte';
import { clampLevel } from '$lib/domain/account/character-data.svelte';
import { MAIN_PLACEHOLDER_NAME } from '$lib/domain/account/characters.svelte';
import { characterData, characterStore } from '$lib/domain/account/shared-collections.svelte';
import { craftSpecNodeIds } from '$lib/domain/game-data/craft-specs';
import { BoardState, nodeNumbers } from '$lib/domain/production';

/** Levels of the active character: a map node id -> level, where no entry means 0. */
export class SpecLevels {
	readonly #data: () => CharacterData;
	// Read once per change, not once per row of a planner.
	readonly #levels: Readonly<Record<string, number>>;

	constructor(data: () => CharacterData) {
		this.#data = data;
		this.#levels = $derived(this.#data().activeSpecs);
	}

	get levels(): Readonly<Record<string, number>> {
		return this.#levels;
	}

	get loaded(): boolean {
		return this.#data().specsLoaded;
	}

	levelOf = (id: string): number => this.levels[id] ?? 0;

	/** Clamped into the node's range; 0 removes the entry; an unchanged level of a loaded store writes nothing. */
	setLevel(id: string, level: number): Promise<boolean> {
		if (this.loaded && clampLevel(id, level) === this.levelOf(id)) return Promise.resolve(false);
		return this.#data().setActiveSpec(id, level);
	}

	/** Several levels in one update; the other nodes keep theirs. */
	setLevels(levels: Record<string, number>): Promise<boolean> {
		const next: Record<string, number> = { ...this.levels };
		for (const [id, level] of Object.entries(levels)) {
			const clamped = clampLevel(id, level);
			if (clamped > 0) next[id] = clamped;
			else delete next[id];
		}
		return this.#data().setActiveSpecs(next);
	}
}

export interface BoardSyncDeps {
	levels: SpecLevels;
	/** Reads the board from the live capture; null outside the desktop program. */
	read: (() => Promise<unknown>) | null;
	activeName: () => string | null;
	nodeIds: () => string[];
}

/** One board sync for the page: the board held, its differences with the stored levels, apply or keep. */
export class BoardSync {
	readonly #deps: BoardSyncDeps;
	#state: BoardState | null = null;
	// Bumped on every change of the plain state object, so the getters re-run.
	#version = $state(0);
	#running: Promise<void> | null = null;

	constructor(deps: BoardSyncDeps) {
		this.#deps = deps;
	}

	get #board(): BoardState {
		this.#state ??= new BoardState(nodeNumbers(this.#deps.nodeIds()), (id) => this.#deps.levels.levelOf(id));
		return this.#state;
	}

	#read<T>(get: (b: BoardState) => T): T {
		void this.#version;
		void this.#deps.levels.levels;
		return get(this.#board);
	}

	get board() {
		return this.#read((b) => b.board);
	}
	get changes() {
		return this.#read((b) => b.changes);
	}
	get pending() {
		return this.#read((b) => b.pending);
	}
	get synced() {
		return this.#read((b) => b.synced);
	}
	get missing() {
		return this.#read((b) => b.missing);
	}
	/** The board's player when it is another character than the active one. */
	get otherCharacter(): string | null {
		return this.#read((b) => b.otherCharacter(this.#deps.activeName()));
	}

	/** Asks the live capture for the board (one request at a time); the sync counts as checked afterwards. */
	check(): Promise<void> {
		const read = this.#deps.read;
		if (!read) return Promise.resolve();
		this.#running ??= (async () => {
			let answer: unknown = null;
			let failed = false;
			try {
				answer = await read();
			} catch (error) {
				failed = true;
				console.warn('Reading the specialization board failed:', error);
			}
			// A failed read keeps the board held; a valid answer replaces it when it is another reading.
			if (failed) this.#board.checked = true;
			else this.#board.receive(answer);
			this.#version++;
		})().finally(() => (this.#running = null));
		return this.#running;
	}

	async apply(): Promise<void> {
		const levels = this.#board.apply();
		this.#version++;
		if (Object.keys(levels).length) await this.#deps.levels.setLevels(levels);
	}

	dismiss(): void {
		this.#board.dismiss();
		this.#version++;
	}
}

export const specLevels = new SpecLevels(characterData);

export const boardSync = new BoardSync({
	levels: specLevels,
	read: isDesktop ? () => captureSpecBoard() : null,
	activeName: () => {
		const name = characterStore().activeCharacter?.name ?? '';
		return name && name !== MAIN_PLACEHOLDER_NAME ? name : null;
	},
	nodeIds: craftSpecNodeIds
});
