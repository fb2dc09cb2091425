/** Which panels of a page are open, kept under one device key per page family. */
import { restoreValue, saveValue } from './device';
import type { StorageKey } from './keys';

export type PanelKey =
	| 'tq-manager:production-panels'
	| 'tq-manager:live-panels'
	| 'tq-manager:crafting-panels'
	| 'tq-manager:islands-panels';

/** Keeps only boolean entries of a stored map. */
export function readPanelStates(value: unknown): Record<string, boolean> {
	const out: Record<string, boolean> = {};
	if (!value || typeof value !== 'object' || Array.isArray(value)) return out;
	for (const [id, open] of Object.entries(value)) if (typeof open === 'boolean') out[id] = open;
	return out;
}

export class PanelStore {
	states = $state<Record<string, boolean>>({});
	readonly key: StorageKey;
	#changed = new Set<string>();
	#loading: Promise<void> | null = null;
	#loaded = false;

	constructor(key: PanelKey) {
		this.key = key;
	}

	isOpen(id: string, fallback = true): boolean {
		return this.states[id] ?? fallback;
	}

	/**
	 * Saves the whole map; before the saved states have been read, the save waits for the load (which
	 * saves the merged map), so a change made early never overwrites the other panels' saved states.
	 */
	setOpen(id: string, open: boolean) {
		this.states = { ...this.states, [id]: open };
		this.#changed.add(id);
		if (this.#loaded) void saveValue(this.key, this.states);
		else void this.load();
	}

	/** Restores the saved states once, under whatever the user changed before they arrived. */
	load(): Promise<void> {
		this.#loading ??= restoreValue<Record<string, boolean>>(this.key, {}, (value) => {
			const restored = readPanelStates(value);
			const merged = { ...restored };
			for (const id of this.#changed) merged[id] = this.states[id];
			this.states = merged;
			this.#loaded = true;
			if (this.#changed.size > 0) void saveValue(this.key, merged);
		}).finally(() => {
			this.#loaded = true;
		});
		return this.#loading;
	}
}

const stores = new Map<PanelKey, PanelStore>();

/** One store per key for the page's lifetime. */
export function panelStore(key: PanelKey): PanelStore {
	let store = stores.get(key);
	if (!store) {
		store = new PanelStore(key);
		stores.set(key, store);
	}
	return store;
}
