import { describe, expect, it, vi } from 'vitest';
import { chooseDownloadTarget, downloadUrl } from './downloads';
import { desktopNeedNote, documentTitle } from './head';
import { loadTool, TOOL_RELOAD_KEY, type ToolFrameEnv } from './tool-frame';

function memorySession(initial: Record<string, string> = {}) {
	const data = new Map(Object.entries(initial));
	return {
		data,
		getItem: (k: string) => data.get(k) ?? null,
		setItem: (k: string, v: string) => void data.set(k, v),
		removeItem: (k: string) => void data.delete(k)
	};
}

function env(over: Partial<ToolFrameEnv> = {}): ToolFrameEnv & { reload: ReturnType<typeof vi.fn> } {
	return {
		path: '/fr/crafting',
		session: memorySession(),
		reload: vi.fn(),
		firstPaint: async () => {},
		log: () => {},
		...over
	} as ToolFrameEnv & { reload: ReturnType<typeof vi.fn> };
}

const stale = () => Promise.reject(new TypeError('Failed to fetch dynamically imported module: /_app/x.js'));

describe('the tool frame', () => {
	it('shows the tool and clears the reload marker', async () => {
		const session = memorySession({ [TOOL_RELOAD_KEY]: '/fr/crafting' });
		const outcome = await loadTool(Promise.resolve({ default: 'Tool' }), undefined, false, env({ session }));
		expect(outcome).toEqual({ state: 'loaded', tool: 'Tool' });
		expect(session.data.has(TOOL_RELOAD_KEY)).toBe(false);
	});

	it('reloads once for a stale build and shows the error on the second failure', async () => {
		const session = memorySession();
		const first = env({ session });
		expect(await loadTool(stale(), undefined, false, first)).toEqual({ state: 'reloading' });
		expect(first.reload).toHaveBeenCalledTimes(1);
		expect(session.data.get(TOOL_RELOAD_KEY)).toBe('/fr/crafting');
		const second = env({ session });
		expect((await loadTool(stale(), undefined, false, second)).state).toBe('failed');
		expect(second.reload).not.toHaveBeenCalled();
	});

	it('does not reload for other failures, nor when the tab storage cannot be read', async () => {
		const plain = env();
		expect((await loadTool(Promise.reject(new Error('boom')), undefined, false, plain)).state).toBe('failed');
		expect((await loadTool(null, undefined, false, plain)).state).toBe('failed');
		const unreadable = env({
			session: {
				getItem: () => {
					throw new Error('denied');
				},
				setItem: () => {},
				removeItem: () => {}
			}
		});
		expect((await loadTool(stale(), undefined, false, unreadable)).state).toBe('failed');
		expect(plain.reload).not.toHaveBeenCalled();
		expect(unreadable.reload).not.toHaveBeenCalled();
	});

	it('names a missing import', async () => {
		const log = vi.fn();
		await loadTool(undefined, undefined, false, env({ log }));
		expect(log).toHaveBeenCalledWith('Tool failed to load:', new Error('No tool import started for this page'));
	});

	it('waits at most 400 ms for the messages and for the first paint when there is an intro', async () => {
		vi.useFakeTimers();
		const firstPaint = vi.fn(async () => {});
		let done = false;
		const pending = loadTool(Promise.resolve({ default: 1 }), new Promise(() => {}), true, env({ firstPaint })).then(
			() => (done = true)
		);
		await vi.advanceTimersByTimeAsync(399);
		expect(done).toBe(false);
		await vi.advanceTimersByTimeAsync(1);
		await pending;
		expect(firstPaint).toHaveBeenCalledTimes(1);
		vi.useRealTimers();
	});
});

describe('the page head', () => {
	it('puts the site name after the title, before it at home, and drops it when too long', () => {
		expect(documentTitle('Crafting', false)).toBe('Crafting — Tolvane Manager');
		expect(documentTitle('Tolvane Online profit calculator', true)).toBe(
			'Tolvane Manager — Tolvane Online profit calculator'
		);
		const seventy = 'x'.repeat(70);
		expect(documentTitle(seventy, false)).toBe(seventy);
		// 42 emoji are 42 code points: with " — Tolvane Manager" that is exactly 60.
		const emoji = '🐉'.repeat(42);
		expect(documentTitle(emoji, false)).toBe(`${emoji} — Tolvane Manager`);
	});

	it('tells web visitors which pages need the desktop program', () => {
		const t = (key: string, params?: Record<string, unknown>) => (params ? `${key}(${params.reason})` : key);
		expect(desktopNeedNote(t, 'crafting', false)).toBe('seo.desktopNeed.recommended(seo.crafting.desktop)');
		expect(desktopNeedNote(t, 'livePve', false)).toBe('seo.desktopNeed.required(seo.livePve.desktop)');
		expect(desktopNeedNote(t, 'crafting', true)).toBe('');
		expect(desktopNeedNote(t, 'toolbox', false)).toBe('');
	});
});

describe('download links', () => {
	it.each([
		['Win32', 'Mozilla/5.0 (Windows NT 10.0)', undefined, 'windows'],
		['Linux armv8l', 'Mozilla/5.0 (Linux; Android 14)', undefined, 'windows'],
		['iPhone', 'Mozilla/5.0 (iPhone)', undefined, 'windows'],
		['MacIntel', 'Mozilla/5.0 (Macintosh)', undefined, 'macos-arm64'],
		['MacIntel', 'Mozilla/5.0 (Macintosh)', 'x86', 'macos-x64'],
		['Linux x86_64', 'Mozilla/5.0 (X11; Linux x86_64)', undefined, 'linux'],
		['', 'Mozilla/5.0 (X11; CrOS x86_64)', undefined, 'linux'],
		['', 'Something else', undefined, 'windows']
	])('offers %s / %s (%s) the %s target', (platform, userAgent, architecture, expected) => {
		expect(chooseDownloadTarget({ platform, userAgent, architecture })).toBe(expected);
	});

	it('builds the download address from the executable name and suffix', () => {
		expect(downloadUrl('https://site.example', 'linux')).toBe('https://site.example/download/tq-manager_amd64.deb');
	});
});
