/**
 * Single synced settings. Every setting is one row of the account's "settings" collection, keyed by the
 * setting's key and holding {value}; a missing row, or a value the setting's check refuses, reads as the
 * setting's fallback, and writing the fallback removes the row.
 */
import { requestPath } from '$lib/platform/net/path';
import { readListPage } from './answers';
import { listAllPages, type CloudClient, type Row } from './client';
import { SyncedCollection, type CollectionDeps, type Endpoint } from './synced-collection.svelte';

export interface SettingRow {
	value: unknown;
}

const hasValue = (row: unknown): row is { value: unknown } => !!row && typeof row === 'object' && 'value' in row;

export const settingsEndpoint: Endpoint<SettingRow> = {
	list: (client: CloudClient) =>
		listAllPages((params) =>
			client.get(`/settings${params.cursor ? `?cursor=${encodeURIComponent(String(params.cursor))}` : ''}`, (body) => {
				const page = readListPage(body);
				return page && { ...page, items: page.items.filter(hasValue) };
			})
		),
	put: (client, key, data, version) =>
		client
			.put(requestPath('settings', key), { value: data.value }, version, (body) =>
				hasValue(body) ? (body as unknown as Row) : null
			)
			.then((answer) => answer.row),
	remove: (client, key, version) => client.remove(requestPath('settings', key), version),
	idOf: (row) => String((row as { key?: unknown; id?: unknown }).key ?? (row as { id?: unknown }).id),
	dataOf: (row) => ({ value: (row as { value: unknown }).value })
};

export function createSettingsCollection(deps: CollectionDeps): SyncedCollection<SettingRow> {
	return new SyncedCollection<SettingRow>('settings', { resource: 'settings', endpoint: settingsEndpoint }, deps);
}

export interface SettingOptions<T> {
	fallback: T;
	/** The accepted form of a stored value; null, undefined or a throw refuses it. */
	normalize?: (value: unknown) => T | null | undefined;
}

export interface Setting<T> {
	readonly value: T;
	readonly loaded: boolean;
	set(value: T): Promise<boolean>;
	update(change: (current: T) => T): Promise<boolean>;
	load(): Promise<void>;
	/** Writes the value only when the check accepts the current one; true when it was written. */
	claim(value: T, accepts: (current: T) => boolean): Promise<boolean>;
	onChange(listener: (change: { value: T; source: 'server' | 'local' }) => void): () => void;
}

export function deepEqual(a: unknown, b: unknown): boolean {
	if (a === b) return true;
	if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
	if (Array.isArray(a) !== Array.isArray(b)) return false;
	const ka = Object.keys(a as object);
	const kb = Object.keys(b as object);
	if (ka.length !== kb.length) return false;
	return ka.every(
		(k) =>
			Object.hasOwn(b as object, k) && deepEqual((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k])
	);
}

export function settingOf<T>(
	collection: SyncedCollection<SettingRow>,
	key: string,
	options: SettingOptions<T>
): Setting<T> {
	const { fallback } = options;
	const normalize = options.normalize ?? ((value: unknown) => value as T);
	// One cached reading per row object: the views re-read often, the check runs once per row.
	let cachedRow: SettingRow | undefined;
	let cachedValue: T = fallback;
	const read = (row: SettingRow | undefined): T => {
		if (row === cachedRow) return cachedValue;
		cachedRow = row;
		if (!row) return (cachedValue = fallback);
		try {
			const value = normalize(row.value);
			cachedValue = value === null || value === undefined ? fallback : value;
		} catch (error) {
			console.error(`The setting ${key} could not be read:`, error);
			cachedValue = fallback;
		}
		return cachedValue;
	};
	const current = () => read(collection.get(key));
	const next = (value: T) => (current: SettingRow | undefined) => {
		const now = read(current);
		if (collection.loaded && deepEqual(value, now)) return undefined;
		return deepEqual(value, fallback) ? null : { value };
	};
	return {
		get value() {
			return current();
		},
		get loaded() {
			return collection.loaded;
		},
		set: (value) => collection.update(key, next(value)),
		update: (change) => collection.update(key, (row) => next(change(read(row)))(row)),
		load: () => collection.load(),
		claim: (value, accepts) =>
			collection.claim(key, (row) => (accepts(read(row)) ? (next(value)(row) ?? { value }) : undefined)),
		onChange: (listener) =>
			collection.onChange(({ ids, source }) => {
				if (ids.includes(key)) listener({ value: current(), source });
			})
	};
}
