import { describe, expect, it } from 'vitest';
import { batchName, LaunchGuard } from './launch-guard';

describe('the launch guard', () => {
	it('starts once for clicks that come while a start is under way, then starts again', async () => {
		const guard = new LaunchGuard<string>();
		let calls = 0;
		let release!: () => void;
		const start = () => {
			calls++;
			return new Promise<string>((resolve) => (release = () => resolve(`launch-${calls}`)));
		};
		const first = guard.run(start);
		const second = guard.run(start);
		expect(guard.busy).toBe(true);
		release();
		expect(await Promise.all([first, second])).toEqual(['launch-1', 'launch-1']);
		expect(calls).toBe(1);
		expect(guard.busy).toBe(false);
		const later = guard.run(start);
		release();
		expect(await later).toBe('launch-2');
	});

	it('is free again after a start that failed', async () => {
		const guard = new LaunchGuard<string>();
		await expect(guard.run(() => Promise.reject(new Error('store refused')))).rejects.toThrow('store refused');
		expect(guard.busy).toBe(false);
		expect(await guard.run(async () => 'kept')).toBe('kept');
	});

	it.each([
		['  Morning bags ', 'Morning bags'],
		['Two\n  lines', 'Two lines'],
		['   ', 'Craft batch'],
		['', 'Craft batch']
	])('names a batch typed %j as %j', (typed, name) => expect(batchName(typed, 'Craft batch')).toBe(name));
});
