/**
 * Device storage: the device keys, kept in the shell's store files on the desktop and in the browser's
 * local storage on the web. Failures never interrupt the page: reads give the fallback, unreadable values
 * are kept aside under a backup key, failed saves raise one warning per key.
 */
import { isDesktop } from '$lib/platform/bridge';
import { createDesktopStore, type DesktopStore } from '$lib/platform/storage/desktop-store';
import { backupKeyOf, isDeviceKey, KEY_PREFIX, parseBackupKey } from './keys';
import { reportSaved, reportUnreadable, reportUnsaved } from './warnings';

/** The shell's store files; present only inside the shell. */
export const desktopStore: DesktopStore | undefined = isDesktop
	? createDesktopStore(async (file) => (await import('$lib/platform/bridge/shell/store')).StoreFile.load(file))
	: undefined;

/** Where the values live: the desktop store keeps parsed values, local storage keeps JSON text. */
export interface DeviceBackend {
	readonly desktop: boolean;
	/** The stored value (desktop) or text (web); undefined when nothing is stored. */
	read(key: string): Promise<unknown>;
	write(key: string, raw: unknown): Promise<void>;
	remove(key: string): Promise<void>;
	keys(): Promise<string[]>;
}

function localStorageBackend(): DeviceBackend {
	const storage = () => window.localStorage;
	return {
		desktop: false,
		async read(key) {
			return storage().getItem(key) ?? undefined;
		},
		async write(key, raw) {
			storage().setItem(key, String(raw));
		},
		async remove(key) {
			storage().removeItem(key);
		},
		async keys() {
			const s = storage();
			const out: string[] = [];
			for (let i = 0; i < s.length; i++) {
				const key = s.key(i);
				if (key !== null) out.push(key);
			}
			return out;
		}
	};
}

function desktopBackend(store: NonNullable<typeof desktopStore>): DeviceBackend {
	return {
		desktop: true,
		read: (key) => store.get(key),
		write: (key, raw) => store.set(key, raw),
		remove: (key) => store.delete(key),
		keys: () => store.keys()
	};
}

let backend: DeviceBackend | null = null;

function current(): DeviceBackend {
	backend ??= desktopStore ? desktopBackend(desktopStore) : localStorageBackend();
	return backend;
}

/** Test hook: replaces where values are kept. */
export function setDeviceBackend(next: DeviceBackend | null) {
	backend = next;
}

function logUnreadable(key: string, error: unknown) {
	console.error(`Saved value "${key}" could not be read:`, error);
}

/** The stored value, or `fallback` when there is none or it cannot be read. */
export async function loadValue<T = unknown>(key: string, fallback: T | null = null): Promise<T | null> {
	const store = current();
	let raw: unknown;
	try {
		raw = await store.read(key);
	} catch (error) {
		logUnreadable(key, error);
		reportUnreadable({ key, backupKey: null });
		return fallback;
	}
	if (raw === undefined || raw === null) return fallback;
	let value: unknown = raw;
	if (!store.desktop) {
		try {
			value = JSON.parse(String(raw));
		} catch (error) {
			await keepUnreadable(key, error);
			return fallback;
		}
	}
	return value === null ? fallback : (value as T);
}

/** Loads a value and hands it to `apply`; a value that `apply` rejects (by throwing) is kept aside. */
export async function restoreValue<T>(
	key: string,
	fallback: T | null,
	apply: (value: T | null) => void
): Promise<void> {
	const value = await loadValue<T>(key, fallback);
	try {
		apply(value);
	} catch (error) {
		await keepUnreadable(key, error);
	}
}

/** Stores a value as plain JSON data; keys outside the device list are refused. */
export async function saveValue(key: string, value: unknown): Promise<boolean> {
	if (!isDeviceKey(key) || parseBackupKey(key)) {
		console.error(`Not a device key: ${key}`);
		return false;
	}
	const store = current();
	try {
		const text = JSON.stringify(value) ?? 'null';
		await store.write(key, store.desktop ? JSON.parse(text) : text);
		reportSaved(key);
		return true;
	} catch (error) {
		reportUnsaved(key, error);
		return false;
	}
}

/** Removes a key; failures are ignored. */
export async function removeValue(key: string): Promise<void> {
	try {
		await current().remove(key);
	} catch {
		// nothing to do
	}
}

/** Every stored key with the application's prefix. */
export async function listKeys(): Promise<string[]> {
	try {
		return (await current().keys()).filter((key) => key.startsWith(KEY_PREFIX));
	} catch {
		return [];
	}
}

export async function removeAppKeys(): Promise<void> {
	for (const key of await listKeys()) await removeValue(key);
}

/** Moves an unreadable value aside under its backup key and reports it. */
export async function keepUnreadable(key: string, error: unknown): Promise<void> {
	logUnreadable(key, error);
	const store = current();
	let raw: unknown;
	try {
		raw = await store.read(key);
	} catch {
		reportUnreadable({ key, backupKey: null });
		return;
	}
	if (raw === undefined || raw === null) return;
	const backupKey = backupKeyOf(key, Date.now());
	try {
		await store.write(backupKey, store.desktop ? raw : JSON.stringify(raw));
	} catch {
		reportUnreadable({ key, backupKey: null });
		return;
	}
	await removeValue(key);
	reportUnreadable({ key, backupKey });
}

/**
 * Removes every key of the application that is not a device key, and of the backups of each device key
 * keeps only the newest (of two with the same time, the one listed later goes).
 */
export async function removeObsoleteKeys(): Promise<void> {
	const keys = await listKeys();
	const newest = new Map<string, { key: string; at: number }>();
	const doomed: string[] = [];
	for (const key of keys) {
		if (!isDeviceKey(key)) {
			doomed.push(key);
			continue;
		}
		const backup = parseBackupKey(key);
		if (!backup) continue;
		const best = newest.get(backup.key);
		if (!best) newest.set(backup.key, { key, at: backup.at });
		else if (backup.at > best.at) {
			doomed.push(best.key);
			newest.set(backup.key, { key, at: backup.at });
		} else doomed.push(key);
	}
	for (const key of doomed) await removeValue(key);
}

/** Deletes the browser database that earlier versions kept their records in. */
export function removeRecordDatabase(): Promise<void> {
	return new Promise((resolve) => {
		const warn = (error: unknown) => {
			console.warn('The old record database could not be deleted:', error);
			resolve();
		};
		try {
			const request = indexedDB.deleteDatabase('tq-manager');
			request.onsuccess = () => resolve();
			request.onblocked = () => resolve();
			request.onerror = () => warn(request.error);
		} catch (error) {
			warn(error);
		}
	});
}
