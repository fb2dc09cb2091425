/**
 * The page's first contentful paint, for work that it does not need. A tool's code, the frame's lazy
 * parts and the start-up jobs are fetched, compiled and linked on the main thread: started while the
 * frame is still on its way, they land ahead of its render and its paint.
 */

/** The longest work waits for a paint that is not reported. */
export const FIRST_PAINT_WAIT_MS = 1000;

function paintRecorded(): boolean {
	return typeof performance !== 'undefined' && performance.getEntriesByName?.('first-contentful-paint').length > 0;
}

/**
 * Resolves in the task after the first contentful paint: at once when it has happened, when the browser
 * does not report paints or the page is hidden (a hidden page does not paint), and after `capMs` at most.
 */
export function whenFirstPainted(capMs = FIRST_PAINT_WAIT_MS): Promise<void> {
	if (paintRecorded()) return Promise.resolve();
	if (
		typeof document === 'undefined' ||
		document.visibilityState === 'hidden' ||
		typeof PerformanceObserver === 'undefined' ||
		!PerformanceObserver.supportedEntryTypes?.includes('paint')
	) {
		return Promise.resolve();
	}
	return new Promise<void>((resolve) => {
		let observer: PerformanceObserver | null = null;
		const done = () => {
			clearTimeout(timer);
			observer?.disconnect();
			// The paint's own task ends first.
			setTimeout(resolve, 0);
		};
		const timer = setTimeout(done, capMs);
		try {
			observer = new PerformanceObserver((list) => {
				if (list.getEntries().some((entry) => entry.name === 'first-contentful-paint')) done();
			});
			observer.observe({ type: 'paint', buffered: true });
		} catch {
			done();
		}
	});
}

/** Runs `start` after the first paint (see `whenFirstPainted`) and passes on its result. */
export function afterFirstPaint<T>(start: () => T | Promise<T>, capMs?: number): Promise<T> {
	return whenFirstPainted(capMs).then(start);
}
