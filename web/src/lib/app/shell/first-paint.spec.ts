import { afterEach, describe, expect, it, vi } from 'vitest';
import { FIRST_PAINT_WAIT_MS, afterFirstRoute, holdUntilFirstRoute, whenFirstPainted } from './first-paint';

/** A browser whose paint timing the test drives: `paint()` reports the first contentful paint. */
function fakeBrowser({ recorded = false, supported = true, hidden = false } = {}) {
	const observers: Array<(list: { getEntries(): Array<{ name: string }> }) => void> = [];
	let painted = recorded;
	vi.stubGlobal('document', { visibilityState: hidden ? 'hidden' : 'visible' });
	vi.stubGlobal('performance', {
		getEntriesByName: (name: string) => (painted && name === 'first-contentful-paint' ? [{ name }] : [])
	});
	vi.stubGlobal(
		'PerformanceObserver',
		Object.assign(
			class {
				constructor(private callback: (list: { getEntries(): Array<{ name: string }> }) => void) {}
				observe() {
					observers.push(this.callback);
				}
				disconnect() {
					observers.splice(observers.indexOf(this.callback), 1);
				}
			},
			{ supportedEntryTypes: supported ? ['paint', 'longtask'] : ['longtask'] }
		)
	);
	return {
		observers,
		paint(name = 'first-contentful-paint') {
			painted = true;
			for (const callback of [...observers]) callback({ getEntries: () => [{ name: 'first-paint' }, { name }] });
		}
	};
}

/** Whether the promise has resolved once the fake clock has moved on by `ms`. */
async function settled(promise: Promise<void>, ms = 0): Promise<boolean> {
	let done = false;
	void promise.then(() => (done = true));
	await vi.advanceTimersByTimeAsync(ms);
	return done;
}

afterEach(() => {
	vi.useRealTimers();
	vi.unstubAllGlobals();
});

describe('waiting for the first paint', () => {
	it.each([
		['the paint has happened', { recorded: true }],
		['the browser reports no paints', { supported: false }],
		['the page is hidden', { hidden: true }]
	])('resolves at once when %s', async (_name, options) => {
		vi.useFakeTimers();
		const browser = fakeBrowser(options);
		expect(await settled(whenFirstPainted())).toBe(true);
		expect(browser.observers).toHaveLength(0);
	});

	it('resolves after the first contentful paint, not after the plain first paint', async () => {
		vi.useFakeTimers();
		const browser = fakeBrowser();
		const waiting = whenFirstPainted();
		browser.paint('first-paint');
		expect(await settled(waiting)).toBe(false);
		browser.paint();
		expect(await settled(waiting)).toBe(true);
		expect(browser.observers).toHaveLength(0);
	});

	it('gives up waiting after its cap when no paint is reported', async () => {
		vi.useFakeTimers();
		const browser = fakeBrowser();
		const waiting = whenFirstPainted();
		await vi.advanceTimersByTimeAsync(FIRST_PAINT_WAIT_MS - 1);
		expect(await settled(waiting)).toBe(false);
		expect(await settled(waiting, 10)).toBe(true);
		expect(browser.observers).toHaveLength(0);
	});
});

describe('waiting for the first route', () => {
	it('starts after the paint and after the route code held before it, in a task of its own', async () => {
		vi.useFakeTimers();
		const browser = fakeBrowser();
		let loaded!: () => void;
		holdUntilFirstRoute(new Promise<void>((resolve) => (loaded = resolve)));
		const started = vi.fn(() => 'started');
		const waiting = afterFirstRoute(started);
		browser.paint();
		await vi.advanceTimersByTimeAsync(FIRST_PAINT_WAIT_MS / 2);
		expect(started).not.toHaveBeenCalled();
		// A load held once the page has painted (a later navigation) does not hold the work back.
		holdUntilFirstRoute(new Promise(() => {}));
		loaded();
		await Promise.resolve();
		expect(started).not.toHaveBeenCalled();
		await vi.advanceTimersByTimeAsync(0);
		expect(started).toHaveBeenCalledOnce();
		expect(await waiting).toBe('started');
	});
});
