import { afterEach, describe, expect, it, vi } from 'vitest';
import { createPendingRecords } from './pending-records';

/** A disk of pending files, answered the way the native commands answer. */
function fakeDisk() {
	const files = new Map<string, string>();
	const invoke = vi.fn(async (command: string, args: Record<string, unknown>): Promise<never> => {
		const kind = String(args.kind);
		if (command === 'write_pending') files.set(`${kind}/${args.name}`, String(args.text));
		else if (command === 'list_pending') {
			return [...files]
				.filter(([k]) => k.startsWith(`${kind}/`))
				.map(([k, text]) => ({ name: k.slice(kind.length + 1), text })) as never;
		} else if (command === 'delete_pending') files.delete(`${kind}/${args.name}`);
		else if (command === 'clear_pending') {
			for (const [k, text] of files)
				if (args.account === null || JSON.parse(text).account === args.account) files.delete(k);
		}
		return undefined as never;
	});
	return { files, invoke };
}

afterEach(() => vi.restoreAllMocks());

describe('pending records', () => {
	it('gives back exactly what was kept, per kind, and clears one account', async () => {
		const disk = fakeDisk();
		const records = createPendingRecords({ desktop: true, invoke: disk.invoke as never });
		const value = { id: 's1', fights: [1, 2, { nested: null }], note: 'ü' };
		expect(await records.keep('session', 's1', value, 'acc-1')).toBe(true);
		expect(await records.keep('flip', 'f1', 7, 'acc-2')).toBe(true);
		expect(await records.list('session')).toEqual([{ name: 's1', account: 'acc-1', value }]);
		await records.clear('acc-1');
		expect(await records.list('session')).toEqual([]);
		expect(await records.list('flip')).toEqual([{ name: 'f1', account: 'acc-2', value: 7 }]);
		await records.drop('flip', 'f1');
		expect(disk.files.size).toBe(0);
	});

	it('skips unreadable files and files without an account, keeping the others', async () => {
		const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
		const invoke = vi.fn(async () => [
			{ name: 'a', text: JSON.stringify({ value: 1 }) },
			{ name: 'b', text: '{not json' },
			{ name: 7, text: '{}' },
			'junk',
			{ name: 'c', text: JSON.stringify({ account: 'acc', value: [1] }) }
		]);
		const records = createPendingRecords({ desktop: true, invoke: invoke as never });
		expect(await records.list('session')).toEqual([{ name: 'c', account: 'acc', value: [1] }]);
		expect(errors.mock.calls.map((c) => c[0])).toEqual([
			'The pending Live session file a could not be read:',
			'The pending Live session file b could not be read:'
		]);
		expect(String(errors.mock.calls[0][1])).toContain('The file names no account');
	});

	it('answers empty results on failures and outside the desktop shell', async () => {
		const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
		const failing = createPendingRecords({
			desktop: true,
			invoke: (async () => Promise.reject(new Error('too-large'))) as never
		});
		expect(await failing.keep('session', 'x', {}, 'acc')).toBe(false);
		expect(await failing.list('flip')).toEqual([]);
		await expect(failing.drop('flip', 'x')).resolves.toBeUndefined();
		await expect(failing.clear(null)).resolves.toBeUndefined();
		expect(errors.mock.calls.map((c) => c[0])).toEqual([
			'Keeping the Live session x on disk failed:',
			'Reading the pending Live flip files failed:',
			'Deleting the pending Live flip x failed:',
			'Deleting the pending Live files failed:'
		]);
		const invoke = vi.fn();
		const web = createPendingRecords({ desktop: false, invoke: invoke as never });
		expect(await web.keep('session', 'x', {}, 'acc')).toBe(false);
		expect(await web.list('session')).toEqual([]);
		expect(invoke).not.toHaveBeenCalled();
	});
});
