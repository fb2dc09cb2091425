import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { debounce, flushPendingSaves } from './flush';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('debounced saves', () => {
	it('runs once after the last call and reports what is pending', async () => {
		const save = vi.fn();
		const d = debounce(save, 250);
		d();
		vi.advanceTimersByTime(200);
		d();
		d();
		expect(d.pending()).toBe(true);
		await vi.advanceTimersByTimeAsync(250);
		expect(save).toHaveBeenCalledTimes(1);
		expect(d.pending()).toBe(false);
		d();
		d.cancel();
		await vi.advanceTimersByTimeAsync(500);
		expect(save).toHaveBeenCalledTimes(1);
	});

	it('flushes at once and answers the function result, nothing when idle', async () => {
		const d = debounce(() => 42);
		expect(await d.flush()).toBeUndefined();
		d();
		expect(await d.flush()).toBe(42);
		expect(d.pending()).toBe(false);
	});
});

describe('the close-time flush', () => {
	it('catches a save that a save schedules, in a later pass', async () => {
		const order: string[] = [];
		const second = debounce(() => void order.push('main file'), 250);
		const first = debounce(() => {
			order.push('routed file');
			second();
		}, 250);
		first();
		await flushPendingSaves();
		expect(order).toEqual(['routed file', 'main file']);
	});

	it('waits for a save whose timer already fired', async () => {
		let finished = false;
		const slow = debounce(() => new Promise<void>((r) => setTimeout(() => r(void (finished = true)), 400)), 250);
		slow();
		await vi.advanceTimersByTimeAsync(260);
		expect(slow.pending()).toBe(false);
		const flush = flushPendingSaves(1500);
		await vi.advanceTimersByTimeAsync(400);
		await flush;
		expect(finished).toBe(true);
		expect(slow.running()).toBeNull();
	});

	it('gives up on a hung save after its cap', async () => {
		let release = () => {};
		const hung = debounce(() => new Promise<void>((r) => (release = r)), 250);
		hung();
		let done = false;
		const flush = flushPendingSaves(1500).then(() => (done = true));
		await vi.advanceTimersByTimeAsync(1499);
		expect(done).toBe(false);
		await vi.advanceTimersByTimeAsync(1);
		await flush;
		expect(done).toBe(true);
		// Later flushes would wait for it again: let it end so the next case starts clean.
		release();
	});

	it('ignores a failing save and still writes the others', async () => {
		const good = vi.fn();
		const bad = debounce(() => Promise.reject(new Error('disk')), 250);
		const fine = debounce(good, 250);
		bad();
		fine();
		await flushPendingSaves(1500);
		expect(good).toHaveBeenCalledTimes(1);
	});
});
