import { afterEach, describe, expect, it, vi } from 'vitest';

vi.mock('$lib/platform/stores/theme.svelte', () => ({ theme: { connectNative: vi.fn() } }));

const { wireDesktop, watchStorageWarnings } = await import('./startup');
const { reportSaved, reportUnreadable, reportUnsaved, resetWarnings } = await import('$lib/platform/storage/warnings');
const { toasts } = await import('$lib/platform/stores/toasts.svelte');
type Bridge = Parameters<typeof wireDesktop>[0];

function fakeBridge(over: Partial<Bridge> = {}) {
	const calls: string[] = [];
	const bridge: Bridge = {
		isDesktop: true,
		logPageError: async () => {},
		openExternalLinksInBrowser: () => void calls.push('links'),
		disableNativeContextMenu: () => void calls.push('menu'),
		setNativeTheme: async () => {},
		onMainWindowClose: async () => void calls.push('close'),
		onDeepLink: async () => {
			calls.push('deep-link');
			return () => {};
		},
		showWindow: async () => void calls.push('show'),
		...over
	};
	return { bridge, calls };
}

afterEach(() => vi.restoreAllMocks());

describe('desktop wiring', () => {
	it('wires everything, then shows the window', async () => {
		const { bridge, calls } = fakeBridge();
		await wireDesktop(bridge);
		expect(calls).toEqual(['links', 'menu', 'close', 'deep-link', 'show']);
	});

	it('shows the hidden window even when a part of the wiring fails', async () => {
		const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
		const { bridge, calls } = fakeBridge({
			onMainWindowClose: () => Promise.reject(new Error('no events')),
			onDeepLink: () => Promise.reject(new Error('no deep links'))
		});
		await wireDesktop(bridge);
		expect(calls).toEqual(['links', 'menu', 'show']);
		expect(errors).toHaveBeenCalledWith('Wiring the desktop window failed:', expect.any(Error));

		const second = fakeBridge({ onDeepLink: () => Promise.reject(new Error('no deep links')) });
		await wireDesktop(second.bridge);
		expect(second.calls).toEqual(['links', 'menu', 'close', 'show']);
		expect(errors).toHaveBeenCalledWith('Listening for sign-in links failed:', expect.any(Error));
	});

	it('does nothing on the web site', async () => {
		const { bridge, calls } = fakeBridge({ isDesktop: false });
		await wireDesktop(bridge);
		expect(calls).toEqual([]);
	});
});

describe('storage warnings', () => {
	it("become toasts; a failed save's toast goes once a later save of it succeeds", () => {
		resetWarnings();
		vi.spyOn(console, 'error').mockImplementation(() => {});
		for (const toast of toasts.items) toasts.dismiss(toast.id);
		const stop = watchStorageWarnings();
		const titles = () => toasts.items.map((toast) => toast.title);

		// A read-only data folder: what is kept cannot be read, and neither it nor the settings save.
		reportUnreadable({ key: 'local-store.db' });
		reportUnsaved('local-store.db', 'io-error: unable to open database file');
		reportUnsaved('tq-manager-store.json', 'store file not saved: Permission denied');
		reportUnsaved('tq-manager-store.json', 'store file not saved: Permission denied');
		expect(titles()).toEqual([
			'common.storage.keptUnreadableTitle',
			'common.storage.keptUnsavedTitle',
			'common.storage.unsavedTitle'
		]);
		expect(toasts.items[0].body).toBe('common.storage.keptUnreadableBody');

		reportSaved('tq-manager-store.json');
		reportSaved('local-store.db');
		expect(titles()).toEqual(['common.storage.keptUnreadableTitle']);
		reportUnsaved('tq-manager-store.json', 'store file not saved: No space left on device');
		expect(titles()).toEqual(['common.storage.keptUnreadableTitle', 'common.storage.unsavedTitle']);
		stop();
	});
});
