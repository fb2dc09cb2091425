import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadValue, removeObsoleteKeys, restoreValue, saveValue, setDeviceBackend, type DeviceBackend } from './device';
import { STORAGE_KEYS } from './keys';
import { onUnreadable, reportSaved, reportUnsaved, resetWarnings, type StorageWarning } from './warnings';

/** A device backend over a map, in the web form (texts) or the desktop form (parsed values). */
function memoryBackend(desktop: boolean, initial: Record<string, unknown> = {}) {
	const data = new Map<string, unknown>(Object.entries(initial));
	const backend: DeviceBackend = {
		desktop,
		read: async (key) => data.get(key),
		write: async (key, raw) => void data.set(key, raw),
		remove: async (key) => void data.delete(key),
		keys: async () => [...data.keys()]
	};
	return { data, backend };
}

let warnings: StorageWarning[];

beforeEach(() => {
	resetWarnings();
	warnings = [];
	onUnreadable((w) => warnings.push(w));
	vi.spyOn(console, 'error').mockImplementation(() => {});
	vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
	setDeviceBackend(null);
	vi.restoreAllMocks();
});

describe('device keys', () => {
	it('lists the 34 keys with the prefix, and not the tab copy of dungeon runs', () => {
		expect(STORAGE_KEYS).toHaveLength(34);
		expect(STORAGE_KEYS.every((k) => k.startsWith('tq-manager:'))).toBe(true);
		expect(STORAGE_KEYS).not.toContain('tq-manager:live-dungeon-runs');
	});

	it('refuses to save under a key outside the list and writes nothing', async () => {
		const { data, backend } = memoryBackend(false);
		setDeviceBackend(backend);
		expect(await saveValue('tq-manager:regoin', 'asia')).toBe(false);
		expect(await saveValue('tq-manager:live-dungeon-runs', [])).toBe(false);
		expect(data.size).toBe(0);
		expect(console.error).toHaveBeenCalledWith('Not a device key: tq-manager:regoin');
	});
});

describe('reading and saving on the web', () => {
	it('keeps an unreadable text aside under its backup key and gives the fallback', async () => {
		vi.spyOn(Date, 'now').mockReturnValue(1700000000000);
		const { data, backend } = memoryBackend(false, { 'tq-manager:region': 'asia{' });
		setDeviceBackend(backend);
		expect(await loadValue('tq-manager:region', 'europe')).toBe('europe');
		expect(data.has('tq-manager:region')).toBe(false);
		expect(data.get('tq-manager:region:corrupt-1700000000000')).toBe(JSON.stringify('asia{'));
		expect(warnings).toEqual([
			{ key: 'tq-manager:region', backupKey: 'tq-manager:region:corrupt-1700000000000', unsaved: false }
		]);
	});

	it('gives the fallback for nothing stored and for a stored null', async () => {
		const { backend } = memoryBackend(false, { 'tq-manager:page-size': 'null' });
		setDeviceBackend(backend);
		expect(await loadValue('tq-manager:page-size', 25)).toBe(25);
		expect(await loadValue('tq-manager:region')).toBeNull();
		expect(warnings).toEqual([]);
	});

	it('reports a failing read without a backup', async () => {
		const { backend } = memoryBackend(false);
		backend.read = async () => {
			throw new Error('denied');
		};
		setDeviceBackend(backend);
		expect(await loadValue('tq-manager:theme', 'system')).toBe('system');
		expect(warnings).toEqual([{ key: 'tq-manager:theme', backupKey: null, unsaved: false }]);
	});

	it('treats a value that the store rejects as unreadable', async () => {
		const { data, backend } = memoryBackend(false, { 'tq-manager:page-size': '77' });
		setDeviceBackend(backend);
		await restoreValue<number>('tq-manager:page-size', 25, (value) => {
			if (value !== 25 && value !== 50 && value !== 100) throw new Error('not a page size');
		});
		expect(data.has('tq-manager:page-size')).toBe(false);
		expect(warnings[0].backupKey).toMatch(/^tq-manager:page-size:corrupt-\d+$/);
	});

	it('raises one warning per key until a save succeeds again', async () => {
		const { backend } = memoryBackend(false);
		let failing = true;
		backend.write = async () => {
			if (failing) throw new Error('quota');
		};
		setDeviceBackend(backend);
		await saveValue('tq-manager:region', 'asia');
		await saveValue('tq-manager:region', 'america');
		expect(warnings).toEqual([{ key: 'tq-manager:region', backupKey: null, unsaved: true }]);
		failing = false;
		await saveValue('tq-manager:region', 'asia');
		failing = true;
		await saveValue('tq-manager:region', 'europe');
		expect(warnings).toHaveLength(2);
	});

	it('tells late subscribers every earlier warning first', () => {
		reportUnsaved('tq-manager-store.json', new Error('disk'));
		reportSaved('tq-manager-store.json');
		const late: StorageWarning[] = [];
		onUnreadable((w) => late.push(w));
		expect(late).toEqual([{ key: 'tq-manager-store.json', backupKey: null, unsaved: true }]);
	});
});

describe('reading and saving on the desktop', () => {
	it('stores the plain JSON copy of a value and answers stored values as they are', async () => {
		const { data, backend } = memoryBackend(true, { 'tq-manager:nav-pages': ['crafting'] });
		setDeviceBackend(backend);
		expect(await loadValue('tq-manager:nav-pages')).toEqual(['crafting']);
		await saveValue('tq-manager:live-settings', { at: new Date(0), skip: undefined, n: 1 });
		expect(data.get('tq-manager:live-settings')).toEqual({ at: '1970-01-01T00:00:00.000Z', n: 1 });
	});

	it('keeps an unreadable desktop value aside as the value itself', async () => {
		const { data, backend } = memoryBackend(true, { 'tq-manager:onboarding': 'weird' });
		setDeviceBackend(backend);
		await restoreValue('tq-manager:onboarding', null, () => {
			throw new Error('not an object');
		});
		const backup = [...data.keys()].find((k) => k.startsWith('tq-manager:onboarding:corrupt-'));
		expect(backup && data.get(backup)).toBe('weird');
	});
});

describe('clean-up at start', () => {
	it('removes keys outside the list and all but the newest backup of each key', async () => {
		const { data, backend } = memoryBackend(false, {
			'tq-manager:region': '"asia"',
			'tq-manager:live-sessions': '[]',
			'tq-manager:live-dungeon-runs': '[]',
			'tq-manager:tqdp-cache': '{}',
			'tq-manager:old-thing': '1',
			'tq-manager:region:corrupt-100': '"a"',
			'tq-manager:region:corrupt-300': '"b"',
			'tq-manager:region:corrupt-200': '"c"',
			'tq-manager:theme:corrupt-5': '"x"',
			'tq-manager:theme:corrupt-5 ': '"y"',
			'other-app:key': '1'
		});
		setDeviceBackend(backend);
		await removeObsoleteKeys();
		expect([...data.keys()].sort()).toEqual(
			['other-app:key', 'tq-manager:region', 'tq-manager:region:corrupt-300', 'tq-manager:theme:corrupt-5'].sort()
		);
	});

	it('of two backups with the same time removes the one listed later', async () => {
		const { data, backend } = memoryBackend(true);
		backend.keys = async () => ['tq-manager:density:corrupt-9', 'tq-manager:density:corrupt-9'];
		const removed: string[] = [];
		backend.remove = async (key) => void removed.push(key);
		setDeviceBackend(backend);
		await removeObsoleteKeys();
		expect(removed).toEqual(['tq-manager:density:corrupt-9']);
		expect(data.size).toBe(0);
	});
});
