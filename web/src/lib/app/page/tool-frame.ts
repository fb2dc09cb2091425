/**
 * Loading a tool inside its frame: wait for the code and (briefly) for the texts, let an intro paint
 * first, and recover once from a stale build whose chunks no longer exist.
 */
export const TOOL_RELOAD_KEY = 'tq-manager:tool-reload';
export const MESSAGE_WAIT_MS = 400;
export const FIRST_PAINT_WAIT_MS = 150;

const STALE_IMPORT = /dynamically imported module|Importing a module script failed|error loading dynamically/i;

export function isStaleImportError(error: unknown): boolean {
	const message = error instanceof Error ? error.message : String(error ?? '');
	return STALE_IMPORT.test(message);
}

export interface ToolFrameEnv {
	path: string;
	session: Pick<Storage, 'getItem' | 'setItem' | 'removeItem'> | null;
	reload: () => void;
	/** Resolves once the browser has recorded the first contentful paint (or after its short wait). */
	firstPaint: () => Promise<void>;
	log: (message: string, error: unknown) => void;
}

export type ToolOutcome<T> =
	{ state: 'loaded'; tool: T } | { state: 'failed'; error: unknown } | { state: 'reloading' };

function settleWithin(promise: Promise<unknown> | undefined, ms: number): Promise<void> {
	if (!promise) return Promise.resolve();
	return new Promise<void>((resolve) => {
		const timer = setTimeout(resolve, ms);
		promise.then(
			() => (clearTimeout(timer), resolve()),
			() => (clearTimeout(timer), resolve())
		);
	});
}

/** Runs the frame's mount sequence once and tells what the frame shows next. */
export async function loadTool<T>(
	tool: Promise<{ default: T }> | undefined | null,
	messages: Promise<unknown> | undefined,
	hasIntro: boolean,
	env: ToolFrameEnv
): Promise<ToolOutcome<T>> {
	const path = env.path;
	try {
		if (!tool) throw new Error('No tool import started for this page');
		const [module] = await Promise.all([tool, settleWithin(messages, MESSAGE_WAIT_MS)]);
		if (hasIntro) await env.firstPaint();
		try {
			env.session?.removeItem(TOOL_RELOAD_KEY);
		} catch {
			// A tab storage that cannot be written only costs the recovery marker.
		}
		return { state: 'loaded', tool: module.default };
	} catch (error) {
		env.log('Tool failed to load:', error);
		if (isStaleImportError(error)) {
			let alreadyReloaded: boolean;
			try {
				alreadyReloaded = env.session?.getItem(TOOL_RELOAD_KEY) === path || !env.session;
			} catch {
				alreadyReloaded = true;
			}
			if (!alreadyReloaded) {
				try {
					env.session!.setItem(TOOL_RELOAD_KEY, path);
					env.reload();
					return { state: 'reloading' };
				} catch {
					// Without the marker a reload could loop; show the error instead.
				}
			}
		}
		return { state: 'failed', error };
	}
}

/** The browser's first contentful paint: at once when recorded, else after a frame and a tick or 150 ms. */
export function browserFirstPaint(): Promise<void> {
	if (typeof performance !== 'undefined' && performance.getEntriesByName('first-contentful-paint').length > 0) {
		return Promise.resolve();
	}
	return new Promise<void>((resolve) => {
		const timer = setTimeout(resolve, FIRST_PAINT_WAIT_MS);
		requestAnimationFrame(() =>
			setTimeout(() => {
				clearTimeout(timer);
				resolve();
			}, 0)
		);
	});
}
