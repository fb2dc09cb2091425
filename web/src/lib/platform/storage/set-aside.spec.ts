import { describe, expect, it, vi } from 'vitest';
import { memoryStorage } from '$lib/platform/storage/memory-storage';
import { SET_ASIDE_TOLD_KEY, tellSetAsideFiles, type SetAsideFile } from './set-aside';

const damaged = [
	{ file: 'tq-manager-store.json.corrupt-20261217T021500Z', original: 'tq-manager-store.json' },
	{ file: 'local-store.db.corrupt-20261217T021500Z', original: 'local-store.db' }
];

describe('telling the user of the files set aside at this start', () => {
	it('tells each file once per run, also across a reload, and a later start tells its own', async () => {
		const run = memoryStorage();
		const told: SetAsideFile[] = [];
		const ports = { list: async () => damaged, run, tell: (f: SetAsideFile) => void told.push(f) };
		expect(await tellSetAsideFiles(ports)).toEqual(damaged);
		// The page reloads in the same run: the program still lists the same files.
		expect(await tellSetAsideFiles(ports)).toEqual([]);
		expect(told.map((f) => f.file)).toEqual(damaged.map((f) => f.file));
		// A new run (a new start of the program) starts with an empty run storage.
		const next = { list: async () => [damaged[0]], run: memoryStorage(), tell: (f: SetAsideFile) => void told.push(f) };
		expect(await tellSetAsideFiles(next)).toEqual([damaged[0]]);
	});

	it.each([
		['no list', null],
		['rows that name no file', [{ original: 'x.json' }, { file: '', original: 'x' }, 'x.json.corrupt-1']],
		['an unreadable note of what was told', 'unreadable-note']
	])('copes with %s', async (_name, answer) => {
		const run = memoryStorage();
		if (answer === 'unreadable-note') run.setItem(SET_ASIDE_TOLD_KEY, '{broken');
		const tell = vi.fn();
		const files = await tellSetAsideFiles({
			list: async () => (answer === 'unreadable-note' ? damaged : answer),
			run,
			tell
		});
		expect(files).toEqual(answer === 'unreadable-note' ? damaged : []);
		expect(tell).toHaveBeenCalledTimes(files.length);
	});

	it('logs a failed question and tells nothing', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const tell = vi.fn();
		expect(
			await tellSetAsideFiles({ list: () => Promise.reject('io-error: gone'), run: memoryStorage(), tell })
		).toEqual([]);
		expect(error).toHaveBeenCalledWith('Listing the damaged files that were set aside failed:', 'io-error: gone');
		expect(tell).not.toHaveBeenCalled();
		error.mockRestore();
	});
});
