/**
 * The saved sets of one planner: save the list under a name, load a set back, overwrite or delete one after
 * the user agrees. The planner says what a set holds and how it is applied.
 */
import type { SavedSetView } from '$lib/domain/account/character-data.svelte';

export interface SetContent {
	recipes: unknown[];
	settings?: Record<string, unknown>;
}

export interface SetControllerDeps {
	sets: () => readonly SavedSetView[];
	add: (input: { name: string; recipes: unknown[]; settings?: Record<string, unknown> }) => Promise<string>;
	update: (
		id: string,
		change: { name?: string; recipes?: unknown[]; settings?: Record<string, unknown> }
	) => Promise<boolean>;
	remove: (id: string) => Promise<boolean>;
	content: () => SetContent;
	hasRows: () => boolean;
	/** Marks a set as the page's active one (null: none). */
	track: (id: string | null) => void;
	tracked: () => string | null;
	apply: (set: SavedSetView) => void;
	defaultName: () => string | null;
	confirm: (text: string) => Promise<boolean>;
	texts: { overwrite: (name: string) => string; remove: string };
}

export const FALLBACK_SET_NAME = 'Template';

export class SetController {
	readonly #deps: SetControllerDeps;

	constructor(deps: SetControllerDeps) {
		this.#deps = deps;
	}

	find(id: string): SavedSetView | null {
		return this.#deps.sets().find((set) => set.id === id) ?? null;
	}

	/** The typed name, else the set's own, else the planner's default, else "Template". */
	nameFor(typed: string | undefined, existing: SavedSetView | null = null): string {
		return typed?.trim() || existing?.name || this.#deps.defaultName()?.trim() || FALLBACK_SET_NAME;
	}

	/** Writes the current list into a set; false when the set is gone or the list is empty. */
	async write(id: string, name?: string): Promise<boolean> {
		const set = this.find(id);
		if (!set || !this.#deps.hasRows()) return false;
		const written = await this.#deps.update(id, { name: this.nameFor(name, set), ...this.#deps.content() });
		if (written) this.#deps.track(id);
		return written;
	}

	/** Saves the list as a new set and makes it the active one; null when there is nothing to save. */
	async save(name?: string): Promise<string | null> {
		if (!this.#deps.hasRows()) return null;
		const id = await this.#deps.add({ name: this.nameFor(name), ...this.#deps.content() });
		this.#deps.track(id);
		return id;
	}

	/** Applies a set through the planner and marks it active; false when it does not exist. */
	load(id: string): boolean {
		const set = this.find(id);
		if (!set) return false;
		this.#deps.apply(set);
		this.#deps.track(id);
		return true;
	}

	async confirmUpdate(id: string): Promise<boolean> {
		const set = this.find(id);
		if (!set || !this.#deps.hasRows() || !(await this.#deps.confirm(this.#deps.texts.overwrite(set.name))))
			return false;
		return this.write(id);
	}

	async confirmRemove(id: string): Promise<boolean> {
		if (!this.find(id) || !(await this.#deps.confirm(this.#deps.texts.remove))) return false;
		const removed = await this.#deps.remove(id);
		if (removed && this.#deps.tracked() === id) this.#deps.track(null);
		return removed;
	}
}

/** A crafting list's default name: its three most profitable families, joined with "-". */
export function topFamiliesName(rows: readonly { family: string; profit: number }[]): string | null {
	const sums = new Map<string, number>();
	for (const r of rows) sums.set(r.family, (sums.get(r.family) ?? 0) + (Number.isFinite(r.profit) ? r.profit : 0));
	const top = [...sums].sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : 1)).slice(0, 3);
	return top.length ? top.map(([family]) => family).join('-') : null;
}
