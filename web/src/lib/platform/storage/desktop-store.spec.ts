import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPendingSaves } from '$lib/platform/storage/flush';
import { onSavedAgain, onUnreadable, resetWarnings, type StorageWarning } from '$lib/platform/storage/warnings';
import { createDesktopStore, STORE_RETRY_MS, type StoreFileHandle } from './desktop-store';

interface MemoryFile extends StoreFileHandle {
	data: Map<string, unknown>;
	disk: Map<string, unknown>;
	saves: number;
	failSave: boolean;
}

function memoryFiles(initial: Record<string, Record<string, unknown>> = {}) {
	const files = new Map<string, MemoryFile>();
	const opened: string[] = [];
	let failOpen = false;
	const open = async (name: string): Promise<StoreFileHandle> => {
		opened.push(name);
		if (failOpen) throw new Error('cannot open');
		let file = files.get(name);
		if (!file) {
			const data = new Map(Object.entries(initial[name] ?? {}));
			const f: MemoryFile = {
				data,
				disk: new Map(data),
				saves: 0,
				failSave: false,
				get: async (k) => f.data.get(k),
				set: async (k, v) => void f.data.set(k, v),
				delete: async (k) => f.data.delete(k),
				keys: async () => [...f.data.keys()],
				save: async () => {
					f.saves++;
					if (f.failSave) throw new Error('disk full');
					f.disk = new Map(f.data);
				}
			};
			file = f;
			files.set(name, file);
		}
		return file;
	};
	return { files, opened, open, setFailOpen: (v: boolean) => (failOpen = v) };
}

let warnings: StorageWarning[];

beforeEach(() => {
	vi.useFakeTimers();
	resetWarnings();
	warnings = [];
	onUnreadable((w) => warnings.push(w));
	vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
	vi.useRealTimers();
	vi.restoreAllMocks();
});

describe('desktop store files', () => {
	it('routes the four keys to their own files and everything else to the main file', async () => {
		const { files, open } = memoryFiles();
		const store = createDesktopStore(open);
		await store.set('tq-manager:live-sessions', [1]);
		await store.set('tq-manager:live-session-active', { id: 'a' });
		await store.set('tq-manager:region', 'asia');
		expect(files.get('live-sessions.json')!.data.get('tq-manager:live-sessions')).toEqual([1]);
		expect(files.get('live-session-active.json')!.data.has('tq-manager:live-session-active')).toBe(true);
		expect(files.get('tq-manager-store.json')!.data.get('tq-manager:region')).toBe('asia');
		expect((await store.keys()).sort()).toEqual(
			['tq-manager:live-session-active', 'tq-manager:live-sessions', 'tq-manager:region'].sort()
		);
	});

	it('moves a value left in the main file by an earlier version on its first read', async () => {
		const { files, open } = memoryFiles({ 'tq-manager-store.json': { 'tq-manager:live-sessions': ['old'] } });
		const store = createDesktopStore(open);
		expect(await store.get('tq-manager:live-sessions')).toEqual(['old']);
		const routed = files.get('live-sessions.json')!;
		expect(routed.disk.get('tq-manager:live-sessions')).toEqual(['old']);
		const main = files.get('tq-manager-store.json')!;
		expect(main.data.has('tq-manager:live-sessions')).toBe(false);
		await vi.advanceTimersByTimeAsync(250);
		expect(main.disk.has('tq-manager:live-sessions')).toBe(false);
		expect(await store.get('tq-manager:live-sessions')).toEqual(['old']);
	});

	it('keeps the old copy in the main file when the routed file cannot be saved', async () => {
		const { files, open } = memoryFiles({ 'tq-manager-store.json': { 'tq-manager:live-sessions': ['old'] } });
		const store = createDesktopStore(open);
		(await open('live-sessions.json')) as MemoryFile;
		files.get('live-sessions.json')!.failSave = true;
		expect(await store.get('tq-manager:live-sessions')).toEqual(['old']);
		expect(files.get('tq-manager-store.json')!.data.get('tq-manager:live-sessions')).toEqual(['old']);
		expect(warnings).toEqual([{ key: 'live-sessions.json', backupKey: null, unsaved: true }]);
	});

	it('deletes a routed key from the main file too, so an old copy never comes back', async () => {
		const { files, open } = memoryFiles({ 'tq-manager-store.json': { 'tq-manager:tqdp-cache': { old: 1 } } });
		const store = createDesktopStore(open);
		expect(await store.keys()).toEqual(['tq-manager:tqdp-cache']);
		await store.delete('tq-manager:tqdp-cache');
		expect(await store.get('tq-manager:tqdp-cache')).toBeUndefined();
		expect(await store.keys()).toEqual([]);
		await vi.advanceTimersByTimeAsync(250);
		expect(files.get('tq-manager-store.json')!.disk.has('tq-manager:tqdp-cache')).toBe(false);
	});

	it('answers nothing for a routed key missing from both files', async () => {
		const { open } = memoryFiles();
		expect(await createDesktopStore(open).get('tq-manager:tqdp-cache')).toBeUndefined();
	});

	it('saves a file once for three quick changes', async () => {
		const { files, open } = memoryFiles();
		const store = createDesktopStore(open);
		await store.set('tq-manager:region', 'asia');
		await vi.advanceTimersByTimeAsync(100);
		await store.set('tq-manager:page-size', 50);
		await store.delete('tq-manager:region');
		await vi.advanceTimersByTimeAsync(249);
		const main = files.get('tq-manager-store.json')!;
		expect(main.saves).toBe(0);
		await vi.advanceTimersByTimeAsync(1);
		expect(main.saves).toBe(1);
		expect([...main.disk.entries()]).toEqual([['tq-manager:page-size', 50]]);
	});

	it('writes a pending save when the page flushes before closing', async () => {
		const { files, open } = memoryFiles();
		const store = createDesktopStore(open);
		await store.set('tq-manager:region', 'asia');
		await flushPendingSaves(1500);
		expect(files.get('tq-manager-store.json')!.disk.get('tq-manager:region')).toBe('asia');
	});

	it('writes a change still on its way into the file when the flush begins', async () => {
		const { files, open } = memoryFiles();
		const store = createDesktopStore(open);
		void store.set('tq-manager:region', 'asia');
		await flushPendingSaves(1500);
		expect(files.get('tq-manager-store.json')!.disk.get('tq-manager:region')).toBe('asia');
	});

	it('reports one warning for a failing file and forgets a failed open', async () => {
		const { files, open, opened, setFailOpen } = memoryFiles();
		const store = createDesktopStore(open);
		setFailOpen(true);
		await expect(store.get('tq-manager:region')).rejects.toThrow('cannot open');
		setFailOpen(false);
		await store.set('tq-manager:region', 'asia');
		expect(opened.filter((f) => f === 'tq-manager-store.json')).toHaveLength(2);
		files.get('tq-manager-store.json')!.failSave = true;
		await vi.advanceTimersByTimeAsync(250);
		await store.set('tq-manager:region', 'europe');
		await vi.advanceTimersByTimeAsync(250);
		expect(warnings).toEqual([{ key: 'tq-manager-store.json', backupKey: null, unsaved: true }]);
	});
	it('tries a failed save again until the file saves, with no further change needed, and then says so', async () => {
		// A full disk: the change waits in memory, and lands once there is room again.
		const { files, open } = memoryFiles();
		const savedAgain: string[] = [];
		onSavedAgain((key) => savedAgain.push(key));
		const store = createDesktopStore(open);
		await store.set('tq-manager:region', 'asia');
		const file = files.get('tq-manager-store.json')!;
		file.failSave = true;
		await vi.advanceTimersByTimeAsync(250);
		await vi.advanceTimersByTimeAsync(STORE_RETRY_MS);
		expect(file.saves).toBe(2);
		expect(file.disk.get('tq-manager:region')).toBeUndefined();
		expect(warnings).toHaveLength(1);
		expect(savedAgain).toEqual([]);
		file.failSave = false;
		await vi.advanceTimersByTimeAsync(STORE_RETRY_MS);
		expect(file.disk.get('tq-manager:region')).toBe('asia');
		expect(savedAgain).toEqual(['tq-manager-store.json']);
		await vi.advanceTimersByTimeAsync(STORE_RETRY_MS);
		expect(file.saves).toBe(3);
	});
});
