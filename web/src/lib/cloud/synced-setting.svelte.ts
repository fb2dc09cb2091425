/**
 * One account setting: a row of the "settings" resource, read through a checker so that a stored value of
 * the wrong kind reads as the default.
 */
import { resourceCollection } from './resource-collection';
import type { SyncedCollection } from './synced-collection.svelte';

interface SettingRow {
	value: unknown;
}

let settings: SyncedCollection<SettingRow> | null = null;

function collection(): SyncedCollection<SettingRow> {
	settings ??= resourceCollection<SettingRow>('settings', {
		path: ['settings'],
		read: (row) => (row && typeof row === 'object' && 'value' in row ? { value: (row as SettingRow).value } : null)
	});
	return settings;
}

export interface SyncedSetting<T> {
	readonly value: T;
	load(): Promise<void>;
	set(value: T): Promise<boolean>;
	/** Calls back when another window or device changed the value. */
	onChange(listener: (value: T) => void): () => void;
}

export function syncedSetting<T>(key: string, fallback: T, read: (raw: unknown) => T | undefined): SyncedSetting<T> {
	const rows = collection();
	const value = (): T => {
		const raw = rows.get(key);
		if (!raw) return fallback;
		const v = read(raw.value);
		return v === undefined ? fallback : v;
	};
	return {
		get value() {
			return value();
		},
		load: () => rows.load(),
		set: (next) => rows.put(key, { value: next }),
		onChange: (listener) =>
			rows.onChange(({ ids }) => {
				if (ids.includes(key)) listener(value());
			})
	};
}

export const readBoolean = (raw: unknown) => (typeof raw === 'boolean' ? raw : undefined);
