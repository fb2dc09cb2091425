/**
 * The page's synced collections share one client and one data source; each follows the account by itself
 * once loaded. The settings form one collection, whose rows are named by the setting's key.
 */
import { cloudClient, dataSource, savingToast } from '$lib/domain/account/cloud';
import { localSource } from './local-source';
import { CharacterData } from './character-data.svelte';
import { CharacterStore, MAIN_CHARACTER_ID } from './characters.svelte';
import {
	createSettingsCollection,
	settingOf,
	type Setting,
	type SettingOptions,
	type SettingRow
} from './settings.svelte';
import type { CollectionDeps, SyncedCollection } from './synced-collection.svelte';

const deps: CollectionDeps = {
	client: cloudClient,
	source: dataSource ?? localSource(),
	toast: savingToast
};

let settings: SyncedCollection<SettingRow> | null = null;

/** The account's settings collection, made on first use. */
export function settingsCollection(): SyncedCollection<SettingRow> {
	settings ??= createSettingsCollection(deps);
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
		characters = new CharacterStore(
			deps,
			createSetting('active-character', {
				fallback: MAIN_CHARACTER_ID,
				normalize: (v) => (typeof v === 'string' && v ? v : null)
			})
		);
	}
	return characters;
}

let data: CharacterData | null = null;

/** The per-character data of the production tools, made on first use. */
export function characterData(): CharacterData {
	if (!data) {
		const characters = characterStore();
		data = new CharacterData(deps, characters);
		// The counters follow the launches wherever these are read from.
		const launches = data.launches;
		launches.active.onChange(() => void launches.loadCounters());
	}
	return data;
}
