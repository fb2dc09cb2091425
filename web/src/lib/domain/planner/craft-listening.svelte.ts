/**
 * Listening to crafts finished in game: while the setting is on, each new craft the live capture reports
 * is counted into the launched crafting batches, one craft at a time, and the last outcome is shown.
 */
import { itemIdFor } from '$lib/domain/game-data/item-ids';
import { recipeSheet } from '$lib/domain/game-data/recipes';
import {
	countCraft,
	craftsAfter,
	parseItemId,
	readCrafts,
	type CraftOutcome,
	type ListeningBatch
} from '$lib/domain/production';
import { loadValue, saveValue } from '$lib/platform/storage/device';

export const CRAFT_LISTEN_KEY = 'tq-manager:craft-listen';

export interface CraftListeningDeps {
	/** Crafting batches in progress, oldest first. */
	batches: () => readonly ListeningBatch[];
	setMade: (launchId: string, key: string, made: number) => void | Promise<void>;
	activeName: () => string | null;
	keyOf?: (itemId: string) => { key: string; perCraft: number } | null;
	load?: () => Promise<unknown>;
	save?: (on: boolean) => Promise<unknown>;
}

/** The crafting planner's row key of an item and the items one craft of it makes. */
export function craftingRowKey(itemId: string): { key: string; perCraft: number } | null {
	const parsed = parseItemId(itemId);
	if (!parsed) return null;
	const sheet = recipeSheet(itemIdFor(parsed.base, parsed.tier), parsed.enchant);
	return { key: `${parsed.base}|T${parsed.tier}|E${parsed.enchant}`, perCraft: Math.max(1, sheet?.amount ?? 1) };
}

export class CraftListening {
	enabled = $state(false);
	last = $state<{ outcome: CraftOutcome; at: number } | null>(null);
	readonly #deps: CraftListeningDeps;
	#seen: number | null = null;
	#queue: Promise<void> = Promise.resolve();
	#loading: Promise<void> | null = null;
	#connected = false;

	constructor(deps: CraftListeningDeps) {
		this.#deps = deps;
	}

	/** Reads the stored choice once; a failed read leaves listening off. */
	load(): Promise<void> {
		this.#loading ??= (this.#deps.load ?? (() => loadValue<boolean>(CRAFT_LISTEN_KEY, false)))()
			.then((value) => void (this.enabled = value === true))
			.catch((error) => console.error('Reading the craft listening setting failed:', error));
		return this.#loading;
	}

	setEnabled(on: boolean): void {
		this.enabled = on;
		void (this.#deps.save ?? ((v) => saveValue(CRAFT_LISTEN_KEY, v)))(on);
	}

	/** Subscribes once to the capture's snapshots. */
	connect(subscribe: (listener: (snapshot: unknown) => void) => unknown): void {
		if (this.#connected) return;
		this.#connected = true;
		subscribe((snapshot) => this.receive(snapshot));
	}

	/** Waits for the crafts being counted. */
	settled(): Promise<void> {
		return this.#queue;
	}

	receive(snapshot: unknown): void {
		const s = (snapshot ?? {}) as { crafts?: unknown; session?: { player?: unknown } };
		if (s.crafts === undefined) return;
		const { crafts, seen } = craftsAfter(readCrafts(s.crafts), this.#seen);
		this.#seen = seen;
		if (!this.enabled || crafts.length === 0) return;
		const player = typeof s.session?.player === 'string' && s.session.player ? s.session.player : null;
		for (const craft of crafts) this.#queue = this.#queue.then(() => this.#count(craft, player));
	}

	async #count(craft: Parameters<typeof countCraft>[0], player: string | null): Promise<void> {
		try {
			const active = this.#deps.activeName();
			if (player && active && player.toLowerCase() !== active.toLowerCase()) {
				this.last = { outcome: 'otherCharacter', at: craft.at };
				return;
			}
			const { writes, outcome } = countCraft(craft, this.#deps.batches(), this.#deps.keyOf ?? craftingRowKey);
			for (const w of writes) await this.#deps.setMade(w.launchId, w.key, w.made);
			this.last = { outcome, at: craft.at };
		} catch (error) {
			console.error('Counting a craft heard in game failed:', error);
		}
	}
}
