/**
 * The desktop store: device keys kept in the shell's store files. Four keys live in files of their own;
 * a value that an earlier version left in the main file moves to its own file on its first read.
 */
import { debounce, trackWrite, type Debounced } from '$lib/platform/storage/flush';
import { reportSaved, reportUnsaved } from '$lib/platform/storage/warnings';

export const DEFAULT_STORE_FILE = 'tq-manager-store.json';

/**
 * Only "live-session-active" of these is a device key today. The other three hold what earlier versions
 * wrote; they are read once (and so moved out of the main file) and the start-up clean-up removes them.
 * In particular the tab copy of dungeon runs must not be written under `tq-manager:live-dungeon-runs`: the
 * clean-up would delete it at the next start. The live pages keep it in the tab storage, as the tab copy
 * of the `dungeon-runs` collection of the `live-sessions` resource ("tq-manager/data/live-sessions/dungeon-runs").
 */
export const ROUTED_STORE_FILES: Readonly<Record<string, string>> = {
	'tq-manager:live-sessions': 'live-sessions.json',
	'tq-manager:live-session-active': 'live-session-active.json',
	'tq-manager:live-dungeon-runs': 'live-dungeon-runs.json',
	'tq-manager:tqdp-cache': 'tqdp-cache.json'
};

export const STORE_SAVE_DELAY_MS = 250;
/** A failed save is tried again after this long, so a file saves once the disk has room again. */
export const STORE_RETRY_MS = 5000;

/** What the store needs of one open store file. */
export interface StoreFileHandle {
	get(key: string): Promise<unknown>;
	set(key: string, value: unknown): Promise<unknown>;
	delete(key: string): Promise<unknown>;
	keys(): Promise<string[]>;
	save(): Promise<unknown>;
}

export interface DesktopStore {
	get(key: string): Promise<unknown>;
	set(key: string, value: unknown): Promise<void>;
	delete(key: string): Promise<void>;
	keys(): Promise<string[]>;
}

export function fileOfKey(key: string): string {
	return ROUTED_STORE_FILES[key] ?? DEFAULT_STORE_FILE;
}

export function createDesktopStore(openFile: (file: string) => Promise<StoreFileHandle>): DesktopStore {
	const opens = new Map<string, Promise<StoreFileHandle>>();
	const saves = new Map<string, Debounced<void>>();

	// One shared open per file; a failed open is forgotten so that the next use tries again.
	function open(file: string): Promise<StoreFileHandle> {
		let pending = opens.get(file);
		if (!pending) {
			pending = openFile(file);
			opens.set(file, pending);
			pending.catch(() => {
				if (opens.get(file) === pending) opens.delete(file);
			});
		}
		return pending;
	}

	async function saveNow(file: string): Promise<boolean> {
		try {
			await (await open(file)).save();
			reportSaved(file);
			return true;
		} catch (error) {
			reportUnsaved(file, error);
			return false;
		}
	}

	// Both join the close-time flush, so a file that waits for another try is tried once more at the close.
	function scheduleSave(file: string) {
		let save = saves.get(file);
		if (!save) {
			const retry = debounce(() => saveOrRetry(), STORE_RETRY_MS);
			const saveOrRetry = async () => {
				retry.cancel();
				if (!(await saveNow(file))) retry();
			};
			save = debounce(saveOrRetry, STORE_SAVE_DELAY_MS);
			saves.set(file, save);
		}
		save();
	}

	/** Applies a change to a file and schedules its save; tracked, so a flush meanwhile waits for it. */
	function change(file: string, apply: (store: StoreFileHandle) => Promise<unknown>): Promise<void> {
		return trackWrite(
			(async () => {
				await apply(await open(file));
				scheduleSave(file);
			})()
		);
	}

	return {
		async get(key) {
			const file = fileOfKey(key);
			const store = await open(file);
			const value = await store.get(key);
			if (value !== undefined || file === DEFAULT_STORE_FILE) return value;
			const main = await open(DEFAULT_STORE_FILE);
			const old = await main.get(key);
			if (old === undefined) return undefined;
			const again = await store.get(key);
			if (again !== undefined) return again;
			await store.set(key, old);
			// The old copy goes only once the new file holds the value on disk, so a failed write loses nothing.
			if (await saveNow(file)) {
				await change(DEFAULT_STORE_FILE, (handle) => handle.delete(key));
			}
			return old;
		},
		set(key, value) {
			return change(fileOfKey(key), (handle) => handle.set(key, value));
		},
		async delete(key) {
			const file = fileOfKey(key);
			await change(file, (handle) => handle.delete(key));
			if (file === DEFAULT_STORE_FILE) return;
			// A copy an earlier version left in the main file goes too: otherwise the next read would move
			// the deleted value back, and the start-up clean-up could never remove it.
			const main = await open(DEFAULT_STORE_FILE);
			if ((await main.get(key)) === undefined) return;
			await change(DEFAULT_STORE_FILE, (handle) => handle.delete(key));
		},
		async keys() {
			const files = [DEFAULT_STORE_FILE, ...new Set(Object.values(ROUTED_STORE_FILES))];
			const lists = await Promise.all(files.map(async (file) => (await open(file)).keys()));
			return [...new Set(lists.flat())];
		}
	};
}
