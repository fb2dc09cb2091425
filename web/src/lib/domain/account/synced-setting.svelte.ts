/**
 * One account setting read through a checker, so that a stored value of the wrong kind reads as the
 * default. It is a row of the page's one settings collection, named by the setting's key: going back to
 * the default removes the row.
 */
import { createSetting } from './shared-collections.svelte';

export interface SyncedSetting<T> {
	readonly value: T;
	load(): Promise<void>;
	set(value: T): Promise<boolean>;
	/** Calls back when another window or device changed the value. */
	onChange(listener: (value: T) => void): () => void;
}

export function syncedSetting<T>(key: string, fallback: T, read: (raw: unknown) => T | undefined): SyncedSetting<T> {
	const setting = createSetting<T>(key, { fallback, normalize: read });
	return {
		get value() {
			return setting.value;
		},
		load: () => setting.load(),
		set: (next) => setting.set(next),
		onChange: (listener) => setting.onChange(({ value }) => listener(value))
	};
}

export const readBoolean = (raw: unknown) => (typeof raw === 'boolean' ? raw : undefined);
