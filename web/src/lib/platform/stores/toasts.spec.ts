import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Toasts } from './toasts.svelte';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('toast queue', () => {
	it('keeps the four newest', () => {
		const toasts = new Toasts();
		const ids = [1, 2, 3, 4, 5].map((n) => toasts.show({ title: `t${n}` }));
		expect(toasts.items.map((t) => t.title)).toEqual(['t2', 't3', 't4', 't5']);
		expect(new Set(ids).size).toBe(5);
		expect(toasts.items[0]).toMatchObject({ body: '', tone: 'info', ttl: 8000 });
	});

	it('dismisses after the time to live, and keeps a sticky one until dismissed', () => {
		const toasts = new Toasts();
		toasts.show({ title: 'short', ttl: 1000 });
		const sticky = toasts.show({ title: 'sticky', ttl: 0, tone: 'accent' });
		toasts.show({ title: 'default' });
		vi.advanceTimersByTime(999);
		expect(toasts.items).toHaveLength(3);
		vi.advanceTimersByTime(1);
		expect(toasts.items.map((t) => t.title)).toEqual(['sticky', 'default']);
		vi.advanceTimersByTime(7000);
		expect(toasts.items.map((t) => t.title)).toEqual(['sticky']);
		vi.advanceTimersByTime(60_000);
		toasts.dismiss(sticky);
		expect(toasts.items).toEqual([]);
	});

	it('a dropped toast leaves no timer behind', () => {
		const toasts = new Toasts();
		for (let i = 0; i < 6; i++) toasts.show({ title: `t${i}`, ttl: 500 });
		expect(vi.getTimerCount()).toBe(4);
	});
});
