/** The account's max-load profiles: one synced setting holding at most ten named sets of slots. */
import { createSetting } from '$lib/domain/account/shared-collections.svelte';
import type { Setting } from '$lib/domain/account/settings.svelte';
import {
	cleanName,
	MAX_LOAD_PROFILES,
	nameTaken,
	newProfileId,
	readLoadProfiles,
	type LoadProfile,
	type LoadSlots
} from '$lib/domain/production';

export const LOAD_PROFILES_KEY = 'max-load.profiles';

export class LoadProfileStore {
	readonly #setting: Setting<LoadProfile[]>;

	constructor(setting: Setting<LoadProfile[]>) {
		this.#setting = setting;
	}

	get list(): readonly LoadProfile[] {
		return this.#setting.value;
	}

	get loaded(): boolean {
		return this.#setting.loaded;
	}

	get full(): boolean {
		return this.list.length >= MAX_LOAD_PROFILES;
	}

	nameTaken(name: string, exceptId?: string | null): boolean {
		return nameTaken(this.list, name, exceptId);
	}

	find(id: string | null | undefined): LoadProfile | null {
		return (id && this.list.find((p) => p.id === id)) || null;
	}

	load(): Promise<void> {
		return this.#setting.load();
	}

	/** The new profile's id; null when the name is empty or taken, or the list is full. */
	add(name: string, slots: LoadSlots): string | null {
		const clean = cleanName(name);
		if (!clean || this.full || this.nameTaken(clean)) return null;
		const id = newProfileId();
		void this.#setting.update((list) =>
			list.length >= MAX_LOAD_PROFILES || nameTaken(list, clean) ? list : [...list, { id, name: clean, slots }]
		);
		return id;
	}

	/** Saves slots (and a name, when one is given) into a profile; false when another profile has the name. */
	save(id: string, name: string, slots: LoadSlots): boolean {
		const clean = cleanName(name);
		if (clean && this.nameTaken(clean, id)) return false;
		void this.#setting.update((list) => list.map((p) => (p.id === id ? { ...p, name: clean || p.name, slots } : p)));
		return true;
	}

	remove(id: string): void {
		void this.#setting.update((list) => list.filter((p) => p.id !== id));
	}
}

let store: LoadProfileStore | null = null;

/** The profile store, made on first use. */
export function loadProfiles(): LoadProfileStore {
	store ??= new LoadProfileStore(
		createSetting<LoadProfile[]>(LOAD_PROFILES_KEY, { fallback: [], normalize: readLoadProfiles })
	);
	return store;
}
