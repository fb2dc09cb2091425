/**
 * The page's first contentful paint, and the first route shown, for work that they do not need. A tool's
 * code, the frame's lazy parts and the start-up jobs are fetched, compiled and linked on the main thread:
 * started while the frame is still on its way, they land ahead of its render and its paint. A tool's code
 * waits for the frame's paint; the rest waits for the first route's code too, so as not to delay the tool.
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

const routeLoads: Promise<unknown>[] = [];

/** The first route's own code, loading: work started by `afterFirstRoute` waits for it. */
export function holdUntilFirstRoute(load: Promise<unknown>): void {
	if (paintRecorded()) return;
	routeLoads.push(load.catch(() => {}));
}

/**
 * Runs `start` in a task after the first paint and after the first route's code has loaded (the route then
 * renders first), waiting `capMs` at most for each, and passes on its result.
 */
export function afterFirstRoute<T>(start: () => T | Promise<T>, capMs = FIRST_PAINT_WAIT_MS): Promise<T> {
	return whenFirstPainted(capMs)
		.then(
			() =>
				new Promise<void>((resolve) => {
					const timer = setTimeout(resolve, capMs);
					void Promise.all(routeLoads).then(() => {
						clearTimeout(timer);
						setTimeout(resolve, 0);
					});
				})
		)
		.then(start);
}
