/**
 * The page's own problems forwarded to the native log: uncaught errors, unhandled rejections and what is
 * written with console.error or console.warn. Each occurrence becomes one bounded line; repeats of a line
 * within a minute are folded into a count and the lines of a minute are capped, so an error in a render
 * loop cannot flood the native log.
 */
import { ShellError } from '$lib/platform/bridge/shell-error';

export const REPEAT_WINDOW_MS = 60000;
export const MAX_LINES = 500;
export const MAX_MESSAGE_CHARS = 4000;
const KEY_CHARS = 300;
const PRUNE_AT = 1000;

export type LogLevel = 'error' | 'warn';
export type LineSender = (level: LogLevel, line: string) => unknown;

/**
 * One value as text: a failure of the desktop program as its one text (its stack only shows the reply
 * arriving), other errors by name, message and stack; texts as they are; the rest as JSON.
 */
export function describe(value: unknown): string {
	if (value instanceof ShellError) return value.text;
	if (value instanceof Error) {
		const head = `${value.name}: ${value.message}`;
		const stack = typeof value.stack === 'string' && value.stack !== '' ? value.stack : null;
		if (stack === null) return head;
		return stack.startsWith(head) ? stack : `${head}\n${stack}`;
	}
	if (typeof value === 'string') return value;
	try {
		const json = JSON.stringify(value);
		if (json !== undefined) return json;
	} catch {
		// falls back to the plain conversion
	}
	try {
		return String(value);
	} catch {
		return Object.prototype.toString.call(value);
	}
}

export function messageOf(values: readonly unknown[]): string {
	return values.map(describe).join(' ').slice(0, MAX_MESSAGE_CHARS);
}

interface Repeat {
	at: number;
	held: number;
}

/** The folding and capping logger: (level, values) → whether a line was forwarded. */
export function createPageErrorLog(options: { send: LineSender; now?: () => number }) {
	const now = options.now ?? Date.now;
	const repeats = new Map<string, Repeat>();
	let windowStart = -Infinity;
	let windowCount = 0;

	return function log(level: LogLevel, values: readonly unknown[]): boolean {
		const t = now();
		if (t - windowStart >= REPEAT_WINDOW_MS) {
			windowStart = t;
			windowCount = 0;
		}
		let line = messageOf(values);
		const key = `${level}|${line.slice(0, KEY_CHARS)}`;
		const earlier = repeats.get(key);
		if (earlier && t - earlier.at < REPEAT_WINDOW_MS) {
			earlier.held += 1;
			return false;
		}
		if (windowCount >= MAX_LINES) return false;
		windowCount += 1;
		if (repeats.size >= PRUNE_AT) {
			for (const [k, entry] of repeats) if (t - entry.at >= REPEAT_WINDOW_MS) repeats.delete(k);
		}
		repeats.set(key, { at: t, held: 0 });
		if (earlier && earlier.held > 0) line += ` (and ${earlier.held} more like it in the last minute)`;
		try {
			const sent = options.send(level, line);
			if (sent && typeof (sent as Promise<unknown>).catch === 'function') (sent as Promise<unknown>).catch(() => {});
		} catch {
			// A failed send is never reported again: that would loop.
		}
		return true;
	};
}

type ConsoleLike = Pick<Console, 'error' | 'warn'>;

interface ErrorEventLike {
	error?: unknown;
	message?: string;
	filename?: string;
	lineno?: number;
	colno?: number;
}

/** The values of a window "error" event. */
export function errorEventValues(event: ErrorEventLike): unknown[] {
	if (event.error !== undefined && event.error !== null) return ['Uncaught', event.error];
	const values: unknown[] = ['Uncaught', event.message ?? ''];
	if (event.filename) values.push(`(${[event.filename, event.lineno ?? 0, event.colno ?? 0].join(':')})`);
	return values;
}

/** Hooks the window's error events and the console; gives the function that takes them off again. */
export function installPageErrorLog(options: {
	target: Pick<EventTarget, 'addEventListener' | 'removeEventListener'>;
	console: ConsoleLike;
	send: LineSender;
	now?: () => number;
}): () => void {
	const log = createPageErrorLog({ send: options.send, now: options.now });
	const con = options.console;
	let handling = false;
	const guarded = (level: LogLevel, values: readonly unknown[]) => {
		if (handling) return;
		handling = true;
		try {
			log(level, values);
		} finally {
			handling = false;
		}
	};
	const onError = (event: Event) => guarded('error', errorEventValues(event as unknown as ErrorEventLike));
	const onRejection = (event: Event) =>
		guarded('error', ['Unhandled rejection:', (event as PromiseRejectionEvent).reason]);
	const earlierError = con.error;
	const earlierWarn = con.warn;
	con.error = (...args: unknown[]) => {
		earlierError.apply(con, args);
		guarded('error', args);
	};
	con.warn = (...args: unknown[]) => {
		earlierWarn.apply(con, args);
		guarded('warn', args);
	};
	options.target.addEventListener('error', onError);
	options.target.addEventListener('unhandledrejection', onRejection);
	return () => {
		options.target.removeEventListener('error', onError);
		options.target.removeEventListener('unhandledrejection', onRejection);
		con.error = earlierError;
		con.warn = earlierWarn;
	};
}
