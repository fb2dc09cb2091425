/**
 * Crash reports of the page, inside the desktop shell only. Nothing is sent before the stored choice has
 * been read and says yes; until then errors are held (at most 20). The reporting client itself is loaded
 * only when there is a first report to send with consent.
 */
export type Hint = { mechanism: { type: string; handled: boolean } };
type Held = { error: unknown; hint?: Hint } | { consoleArgs: unknown[] };

export interface Reporter {
	capture(error: unknown, hint?: Hint): void;
	captureConsole(args: unknown[]): void;
	close(): Promise<void> | void;
}

export interface CrashReporterDeps {
	available: () => boolean;
	target: Pick<EventTarget, 'addEventListener'>;
	console: Pick<Console, 'error'>;
	/** Loads the module that carries the reporting client. */
	loadReporter: () => Promise<{ startReporter: () => Reporter }>;
	loadChoice: () => Promise<boolean>;
	setNative: (enabled: boolean) => Promise<void>;
	whenIdle: (run: () => void) => void;
}

export const MAX_HELD = 20;
export const IDLE_TIMEOUT_MS = 3000;
export const ROUTER_MECHANISM = 'sveltekit';

export function createCrashReporter(deps: CrashReporterDeps) {
	let started = false;
	let consent: boolean | null = null;
	let held: Held[] = [];
	let reporter: Reporter | null = null;
	let loader: Promise<{ startReporter: () => Reporter }> | null = null;

	async function sendHeld() {
		try {
			loader ??= deps.loadReporter();
			const module = await loader;
			if (consent === true && !reporter) reporter = module.startReporter();
		} catch (error) {
			loader = null;
			return;
		}
		if (!reporter) return;
		const entries = held;
		held = [];
		for (const entry of entries) {
			if ('consoleArgs' in entry) reporter.captureConsole(entry.consoleArgs);
			else reporter.capture(entry.error, entry.hint);
		}
	}

	function hold(entry: Held) {
		if (held.length < MAX_HELD) held.push(entry);
		if (consent === true) void sendHeld();
	}

	function reportError(error: unknown, hint?: Hint) {
		if (!started || consent === false) return;
		if (reporter) reporter.capture(error, hint);
		else hold({ error, hint });
	}

	async function applyChoice(enabled: boolean) {
		if (!started) return;
		consent = enabled;
		try {
			await deps.setNative(enabled);
		} catch (error) {
			console.warn('Passing the error reports choice on failed:', error);
		}
		if (enabled) {
			if (held.length) await sendHeld();
		} else {
			held = [];
			const running = reporter;
			reporter = null;
			loader = null;
			await running?.close();
		}
	}

	function boot() {
		if (started || !deps.available()) return;
		started = true;
		deps.target.addEventListener('error', (event) => {
			const error = (event as ErrorEvent).error;
			if (error !== undefined && error !== null) reportError(error, { mechanism: { type: 'onerror', handled: false } });
		});
		deps.target.addEventListener('unhandledrejection', (event) => {
			reportError((event as PromiseRejectionEvent).reason, {
				mechanism: { type: 'onunhandledrejection', handled: false }
			});
		});
		const con = deps.console;
		const earlier = con.error;
		con.error = (...args: unknown[]) => {
			earlier.apply(con, args);
			if (!reporter && consent !== false) hold({ consoleArgs: args });
		};
		deps.whenIdle(() => {
			deps
				.loadChoice()
				.then(applyChoice)
				.catch(() => {});
		});
	}

	return {
		boot,
		reportError,
		applyErrorReportsChoice: applyChoice,
		/** For tests and the settings page: whether a reporter runs and how many entries wait. */
		get state() {
			return { started, consent, held: held.length, running: reporter !== null };
		}
	};
}

export function idleCallback(run: () => void): void {
	if (typeof requestIdleCallback === 'function') requestIdleCallback(run, { timeout: IDLE_TIMEOUT_MS });
	else setTimeout(run, IDLE_TIMEOUT_MS);
}
