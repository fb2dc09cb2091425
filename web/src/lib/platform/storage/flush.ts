/**
 * Debounced saves and the close-time flush. Every debounce made here registers itself, so that hiding the
 * page or closing the window writes whatever is still waiting.
 */
export interface Debounced<R> {
	(): void;
	/** Runs the function at once when a call is pending and returns its result. */
	flush(): Promise<R | undefined>;
	cancel(): void;
	pending(): boolean;
	/** A save whose timer fired and which has not finished yet, if any. */
	running(): Promise<unknown> | null;
}

const registered = new Set<Debounced<unknown>>();
/** Writes on their way into a store whose save is not scheduled yet (it is scheduled once they land). */
const inFlight = new Set<Promise<unknown>>();

/**
 * Marks a write that has begun but has not yet scheduled its save, so that a flush starting meanwhile waits
 * for it: without this, a change made just before the window closes could miss the close-time save.
 */
export function trackWrite<T>(write: Promise<T>): Promise<T> {
	inFlight.add(write);
	const settle = () => inFlight.delete(write);
	write.then(settle, settle);
	return write;
}

export function debounce<R>(fn: () => R | Promise<R>, delay = 300): Debounced<R> {
	let timer: ReturnType<typeof setTimeout> | null = null;
	let current: Promise<unknown> | null = null;
	const run = async (): Promise<R | undefined> => {
		if (timer === null) return undefined;
		clearTimeout(timer);
		timer = null;
		const save = Promise.resolve().then(fn);
		current = save;
		const settle = () => {
			if (current === save) current = null;
		};
		save.then(settle, settle);
		return await save;
	};
	const debounced = (() => {
		if (timer !== null) clearTimeout(timer);
		timer = setTimeout(() => {
			run().catch(() => {});
		}, delay);
	}) as Debounced<R>;
	debounced.flush = run;
	debounced.cancel = () => {
		if (timer !== null) clearTimeout(timer);
		timer = null;
	};
	debounced.pending = () => timer !== null;
	debounced.running = () => current;
	registered.add(debounced as Debounced<unknown>);
	return debounced;
}

export const FLUSH_PASSES = 3;
export const CLOSE_FLUSH_CAP_MS = 1500;

async function flushAll(): Promise<void> {
	for (let pass = 0; pass < FLUSH_PASSES; pass++) {
		if (inFlight.size > 0) await Promise.allSettled([...inFlight]);
		// A save whose timer fired just before the close is still writing: the close waits for it too.
		const started = [...registered].map((d) => d.running()).filter((p) => p !== null);
		if (started.length > 0) await Promise.allSettled(started);
		const waiting = [...registered].filter((d) => d.pending());
		if (waiting.length === 0) return;
		await Promise.allSettled(waiting.map((d) => d.flush()));
	}
}

/**
 * Writes every pending save: up to three passes, so that a save made by a save is caught too. With a cap
 * the flush gives up after that many milliseconds, so a hung save never holds the window open.
 */
export async function flushPendingSaves(capMs?: number): Promise<void> {
	if (capMs === undefined) return flushAll();
	let timer: ReturnType<typeof setTimeout> | undefined;
	const cap = new Promise<void>((resolve) => {
		timer = setTimeout(resolve, capMs);
	});
	try {
		await Promise.race([flushAll(), cap]);
	} finally {
		clearTimeout(timer);
	}
}

let triggersInstalled = false;

/** Page hide, before unload and the document becoming hidden each start a flush (installed once). */
export function installFlushTriggers(target: Window = window) {
	if (triggersInstalled) return;
	triggersInstalled = true;
	const flush = () => {
		flushPendingSaves().catch(() => {});
	};
	target.addEventListener('pagehide', flush);
	target.addEventListener('beforeunload', flush);
	target.document.addEventListener('visibilitychange', () => {
		if (target.document.visibilityState === 'hidden') flush();
	});
}
