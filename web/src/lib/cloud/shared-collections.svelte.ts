/**
 * The page's synced collections share one client and one data source. A collection made here reloads by
 * itself, once loaded, whenever where its data lives may have changed: the mode, the server's reachability,
 * its scope, the account epoch or the adoption of the tab's data.
 */
import { cloudClient, dataSource, savingToast } from '$lib/cloud';
import { localSource } from './local-source';
import { CharacterData } from './character-data.svelte';
import { CharacterStore, MAIN_CHARACTER_ID } from './characters.svelte';
import { createSettingsCollection, settingOf, type Setting, type SettingOptions, type SettingRow } from './settings.svelte';
import type { CollectionDeps, SyncedCollection } from './synced-collection.svelte';

const deps: CollectionDeps = {
	client: cloudClient,
	source: dataSource ?? localSource(),
	toast: savingToast
};

export function sharedDeps(): CollectionDeps {
	return deps;
}

/** Reloads the collection whenever its reload key moves, once its first load has run. */
export function followReloads<T>(collection: SyncedCollection<T>, scope: () => string | null = () => null): void {
	if (typeof window === 'undefined') return;
	let last: string | null = null;
	$effect.root(() => {
		$effect(() => {
			const source = dataSource;
			const key = JSON.stringify([collection.mode, source?.degraded ?? false, scope(), source?.epoch ?? 0, source?.adopted ?? false]);
			if (!collection.loaded) return;
			if (last !== null && last !== key) void collection.reload().catch(() => {});
			last = key;
		});
	});
}

let settings: SyncedCollection<SettingRow> | null = null;

/** The account's settings collection, made on first use. */
export function settingsCollection(): SyncedCollection<SettingRow> {
	if (!settings) {
		settings = createSettingsCollection(deps);
		followReloads(settings);
	}
	return settings;
}

/** One synced setting of the account (kept in the tab while nobody is signed in). */
export function createSetting<T>(key: string, options: SettingOptions<T>): Setting<T> {
	return settingOf(settingsCollection(), key, options);
}

let characters: CharacterStore | null = null;

/** The account's characters and the active one, made on first use. */
export function characterStore(): CharacterStore {
	if (!characters) {
		characters = new CharacterStore(deps, createSetting('active-character', { fallback: MAIN_CHARACTER_ID, normalize: (v) => (typeof v === 'string' && v ? v : null) }));
		followReloads(characters.collection);
	}
	return characters;
}

let data: CharacterData | null = null;

/** The per-character data of the production tools, made on first use. */
export function characterData(): CharacterData {
	if (!data) {
		const characters = characterStore();
		data = new CharacterData(deps, characters);
		const active = () => characters.activeCharacterId;
		for (const collection of [data.specs, data.settings, data.journal, data.templatesCollection, data.launches.active, data.launches.finished]) followReloads(collection, active);
		// The counters follow the launches wherever these are read from.
		const launches = data.launches;
		launches.active.onChange(() => void launches.loadCounters());
	}
	return data;
}
