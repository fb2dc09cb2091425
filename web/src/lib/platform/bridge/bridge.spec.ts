import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, failWith } from './testing/fake-shell';

type Bridge = typeof import('./index');
const g = globalThis as unknown as { window?: unknown; __TQ_SHELL__?: unknown };

/** Loads a fresh copy of the bridge, inside the fake shell when one is given. */
async function loadBridge(shell?: FakeShell): Promise<Bridge> {
	vi.resetModules();
	delete g.__TQ_SHELL__;
	if (shell) {
		g.window = globalThis;
		shell.install(g as never);
	} else {
		delete g.window;
	}
	return import('./index');
}

/** The shell's store files as the freshly loaded bridge found them. */
const loadedDesktopStore = async () => (await import('$lib/platform/storage/device')).desktopStore;

afterEach(() => {
	vi.useRealTimers();
	delete g.window;
	delete g.__TQ_SHELL__;
	vi.restoreAllMocks();
});

describe('outside the desktop shell', () => {
	it('answers harmless defaults and fails the desktop groups with their sentences', async () => {
		const bridge = await loadBridge();
		expect(bridge.isDesktop).toBe(false);
		expect(await loadedDesktopStore()).toBeUndefined();
		expect(await bridge.isLaunchAtStartupEnabled()).toBe(false);
		expect(await bridge.isWindowMaximized()).toBe(false);
		expect(await bridge.desktopNotificationsAllowed(true)).toBe(false);
		await expect(bridge.showWindow()).resolves.toBeUndefined();
		await expect(bridge.logPageError('error', 'x')).resolves.toBeUndefined();
		const stop = await bridge.onDeepLink(() => {});
		expect(stop()).toBeUndefined();
		const cases: [Promise<unknown>, string][] = [
			[bridge.captureJournal(), 'Live capture is only available in the desktop app.'],
			[bridge.captureSpecBoard(), 'Live capture is only available in the desktop app.'],
			[bridge.authTokenGet('https://x'), 'The keychain is only available in the desktop app.'],
			[bridge.emailSignIn('a@mail.example', '1'), 'The keychain is only available in the desktop app.'],
			[bridge.saveTextFile('a.json', '{}'), 'The save dialog is only available in the desktop app.'],
			[bridge.installCaptureAccess(), 'Capture access is only available in the desktop app.']
		];
		for (const [call, sentence] of cases) await expect(call).rejects.toThrow(sentence);
	});
});

describe('inside the desktop shell', () => {
	it('passes a channel argument to a command and delivers its messages in index order', async () => {
		const shell = new FakeShell().on('start_capture', { device: 'eth0', recording: false });
		const bridge = await loadBridge(shell);
		const received: unknown[] = [];
		const answer = await bridge.invoke('start_capture', {
			locale: 'FR-FR',
			onEvent: new bridge.Channel((m) => received.push(m))
		});
		expect(answer).toEqual({ device: 'eth0', recording: false });
		const [call] = shell.callsOf('start_capture');
		expect(call.args).toMatchObject({ locale: 'FR-FR' });
		const channel = shell.channelOf(call.args.onEvent);
		shell.sendAt(channel, 2, { type: 'status', n: 2 });
		shell.sendAt(channel, 0, { type: 'status', n: 0 });
		expect(received).toEqual([{ type: 'status', n: 0 }]);
		shell.end(channel, 3);
		shell.sendAt(channel, 1, { type: 'feed', n: 1 });
		expect(received.map((m) => (m as { n: number }).n)).toEqual([0, 1, 2]);
		shell.sendAt(channel, 3, { type: 'late' });
		expect(received).toHaveLength(3);
	});

	it('keeps delivering after a handler throws and rethrows outside the delivery', async () => {
		vi.useFakeTimers();
		const bridge = await loadBridge(new FakeShell());
		const seen: number[] = [];
		const channel = new bridge.Channel<number>((n) => {
			seen.push(n);
			if (n === 0) throw new Error('handler broke');
		});
		channel.deliver({ kind: 'channel', channel: channel.id, index: 0, payload: 0 });
		channel.deliver({ kind: 'channel', channel: channel.id, index: 1, payload: 1 });
		expect(seen).toEqual([0, 1]);
		expect(() => vi.runAllTimers()).toThrow('handler broke');
		vi.useRealTimers();
	});

	it('rejects a failed command with its code and message as the program sent them', async () => {
		const shell = new FakeShell()
			.on('start_capture', failWith('already-running', 'Capture is already running.'))
			.on('local_store_read', failWith('invalid-key'));
		const bridge = await loadBridge(shell);
		const failure = async (call: Promise<unknown>) => {
			const error = await call.then(
				() => expect.unreachable('the call succeeded'),
				(error: unknown) => error
			);
			expect(error).toBeInstanceOf(bridge.ShellError);
			const { code, message, text } = error as InstanceType<typeof bridge.ShellError>;
			return { code, message, text };
		};
		expect(await failure(bridge.invoke('start_capture', { locale: 'EN-US' }))).toEqual({
			code: 'already-running',
			message: 'Capture is already running.',
			text: 'already-running: Capture is already running.'
		});
		expect(await failure(bridge.invoke('local_store_read', { key: 'x' }))).toEqual({
			code: 'invalid-key',
			message: '',
			text: 'invalid-key'
		});
		// A failure of its own is a sentence without a code, even where it reads like "code: message".
		expect(await failure(bridge.invoke('Stop_capture'))).toEqual({
			code: null,
			message: 'Command Stop_capture not found',
			text: 'Command Stop_capture not found'
		});
		shell.on('set_private_mode', failWith(null, 'io-error: not a code here'));
		expect(await failure(bridge.invoke('set_private_mode', { enabled: true }))).toMatchObject({ code: null });
		expect(bridge.failureText(new bridge.ShellError('io-error', 'disk full'))).toBe('io-error: disk full');
		expect(String(new bridge.ShellError('too-large', ''))).toBe('too-large');
	});

	it('reads a reply error of the wrong shape as an unknown error', async () => {
		const bridge = await loadBridge(new FakeShell());
		const read = (error: unknown) => {
			const { code, message } = bridge.ShellError.fromReply(error);
			return { code, message };
		};
		expect(read(undefined)).toEqual({ code: 'unknown-error', message: '' });
		expect(read('io-error: a text')).toEqual({ code: 'unknown-error', message: '' });
		expect(read({ code: 7, message: ['x'] })).toEqual({ code: null, message: '' });
		expect(read({ code: 'io-error', message: 'gone' })).toEqual({ code: 'io-error', message: 'gone' });
	});

	it('gives up on a call without a reply after its time limit, except while the user is asked', async () => {
		vi.useFakeTimers();
		let answerLate: (value: unknown) => void = () => {};
		let answerDialog: (value: unknown) => void = () => {};
		const shell = new FakeShell()
			.on('stop_capture', () => new Promise((resolve) => (answerLate = resolve)))
			.on('plugin:http|fetch', () => new Promise(() => {}))
			.on('plugin:dialog|message', () => new Promise((resolve) => (answerDialog = resolve)));
		const bridge = await loadBridge(shell);
		const settled = (promise: Promise<unknown>) => {
			const state = { done: false, value: undefined as unknown, error: undefined as unknown };
			promise.then(
				(value) => Object.assign(state, { done: true, value }),
				(error) => Object.assign(state, { done: true, error })
			);
			return state;
		};
		const stop = settled(bridge.invoke('stop_capture'));
		const fetch = settled(bridge.invoke('plugin:http|fetch', { url: 'https://api.example/slow' }));
		const dialog = { message: 'Delete the run?', kind: 'warning', buttons: 'OkCancel' };
		const confirm = settled(bridge.invoke('plugin:dialog|message', dialog));

		await vi.advanceTimersByTimeAsync(59_999);
		expect(stop.done).toBe(false);
		await vi.advanceTimersByTimeAsync(1);
		expect(stop.done).toBe(true);
		expect(stop.error).toBeInstanceOf(bridge.ShellError);
		expect(String(stop.error)).toBe('no-reply: The desktop program did not answer stop_capture within 60 s.');
		// The reply that comes after all is dropped: the call has already been answered once.
		answerLate({ summary: null, path: null });
		await vi.advanceTimersByTimeAsync(0);
		expect(stop.value).toBeUndefined();

		// The HTTP client's own bound is longer, so its calls wait longer.
		await vi.advanceTimersByTimeAsync(89_999);
		expect(fetch.done).toBe(false);
		await vi.advanceTimersByTimeAsync(1);
		expect(String(fetch.error)).toBe('no-reply: The desktop program did not answer plugin:http|fetch within 150 s.');

		// A message box waits for the user however long that takes.
		await vi.advanceTimersByTimeAsync(60 * 60_000);
		expect(confirm.done).toBe(false);
		answerDialog('Ok');
		await vi.advanceTimersByTimeAsync(0);
		expect(confirm).toMatchObject({ done: true, value: 'Ok' });
	});

	it('sends the PNG image as the raw body with its file name header', async () => {
		const shell = new FakeShell().on('save_png_file', true);
		const bridge = await loadBridge(shell);
		expect(await bridge.savePngFile('share.png', new Uint8Array([137, 80, 78, 71]))).toBe(true);
		const [call] = shell.callsOf('save_png_file');
		expect(call.args).toEqual({});
		expect(call.raw).toEqual({ body: btoa('\x89PNG'), headers: { 'file-name': 'share.png' } });
	});

	it('hands every deep link to the handler once, from the start-up query and the event', async () => {
		const shell = new FakeShell().on('plugin:deep-link|get_current', ['tqmanager://auth?code=1']);
		const bridge = await loadBridge(shell);
		const links: string[] = [];
		const stop = await bridge.onDeepLink((url) => links.push(url));
		shell.emit('deep-link://new-url', ['tqmanager://auth?code=1', 'tqmanager://auth?code=2']);
		expect(links).toEqual(['tqmanager://auth?code=1', 'tqmanager://auth?code=2']);
		stop();
		await shell.settle();
		expect(shell.listened.has('deep-link://new-url')).toBe(false);
	});

	it('destroys the main window after the flush, even when the flush fails', async () => {
		const shell = new FakeShell();
		const bridge = await loadBridge(shell);
		const flush = vi.fn(() => Promise.reject(new Error('disk')));
		await bridge.onMainWindowClose(flush);
		expect(shell.listened.has('window://close-requested')).toBe(true);
		shell.emit('window://close-requested');
		await vi.waitFor(() => expect(shell.callsOf('plugin:window|destroy')).toHaveLength(1));
		expect(flush).toHaveBeenCalledTimes(1);
	});

	it('reports a main window that could not be destroyed after the flush', async () => {
		const shell = new FakeShell().on('plugin:window|destroy', failWith('internal-error', 'window gone'));
		const bridge = await loadBridge(shell);
		const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
		try {
			await bridge.onMainWindowClose(async () => {});
			shell.emit('window://close-requested');
			await vi.waitFor(() =>
				expect(logged).toHaveBeenCalledWith(
					'Closing the window failed:',
					expect.objectContaining({ code: 'internal-error', message: 'window gone' })
				)
			);
		} finally {
			logged.mockRestore();
		}
	});

	it('does not intercept the close of another window', async () => {
		const shell = new FakeShell({ window: 'overlay' });
		const bridge = await loadBridge(shell);
		await bridge.onMainWindowClose(async () => {});
		expect(shell.callsOf('plugin:event|listen')).toHaveLength(0);
	});

	it('counts a failed or cancelled dialog as cancel', async () => {
		const shell = new FakeShell().on('plugin:dialog|message', 'Cancel');
		const bridge = await loadBridge(shell);
		expect(await bridge.confirmAction('Delete?')).toBe(false);
		shell.on('plugin:dialog|message', failWith(null, 'dialog broke'));
		expect(await bridge.confirmAction('Delete?')).toBe(false);
		shell.on('plugin:dialog|message', 'Ok');
		expect(await bridge.confirmAction('Delete?')).toBe(true);
		expect(shell.callsOf('plugin:dialog|message')[0].args).toMatchObject({ kind: 'warning', buttons: 'OkCancel' });
	});

	it('answers start at login only for an exact true', async () => {
		const shell = new FakeShell().on('plugin:autostart|is_enabled', 'yes');
		const bridge = await loadBridge(shell);
		expect(await bridge.isLaunchAtStartupEnabled()).toBe(false);
		shell.on('plugin:autostart|is_enabled', true);
		expect(await bridge.isLaunchAtStartupEnabled()).toBe(true);
		shell.on('plugin:autostart|disable', failWith(null, 'autostart broke'));
		await expect(bridge.setLaunchAtStartup(false)).rejects.toThrow('autostart broke');
	});

	it('fetches through the shell with its options and reads the JSON body', async () => {
		const shell = new FakeShell().on('plugin:http|fetch', (args: Record<string, unknown>) => ({
			status: args.url === 'https://api.example/missing' ? 404 : 200,
			statusText: 'OK',
			url: args.url,
			headers: [['content-type', 'application/json']],
			body: btoa('{"ok":true}')
		}));
		const bridge = await loadBridge(shell);
		expect(await bridge.tolvaneFetch('https://api.example/health')).toEqual({ ok: true });
		expect(shell.callsOf('plugin:http|fetch')[0].args).toMatchObject({
			method: 'GET',
			headers: [['Accept', 'application/json']],
			maxRedirections: 0,
			connectTimeout: 8000
		});
		await expect(bridge.tolvaneFetch('https://api.example/missing')).rejects.toThrow('API 404');
		const response = await bridge.tqdpFetch('https://api.example/missing');
		expect(response.status).toBe(404);
	});

	it('cancels a fetch when its signal aborts', async () => {
		const shell = new FakeShell()
			.on('plugin:http|fetch', () => new Promise(() => {}))
			.on('plugin:http|fetch_cancel', null);
		const bridge = await loadBridge(shell);
		const abort = new AbortController();
		const pending = bridge.tqdpFetch('https://api.example/slow', abort.signal);
		await vi.waitFor(() => expect(shell.callsOf('plugin:http|fetch')).toHaveLength(1));
		abort.abort();
		await expect(pending).rejects.toThrow('Request cancelled');
		await shell.settle();
		expect(shell.callsOf('plugin:http|fetch_cancel')).toHaveLength(1);
	});

	it('keeps store values in the shell store files', async () => {
		const shell = new FakeShell();
		await loadBridge(shell);
		const store = (await loadedDesktopStore())!;
		await store.set('tq-manager:live-sessions', ['a']);
		expect(shell.files.get('live-sessions.json')!.data.get('tq-manager:live-sessions')).toEqual(['a']);
		expect(await store.get('tq-manager:live-sessions')).toEqual(['a']);
		expect(await store.get('tq-manager:region')).toBeUndefined();
	});

	it('sends new-tab web links to the system browser and leaves other clicks and menus to the page', async () => {
		const shell = new FakeShell();
		const handlers: Record<string, (event: unknown) => void> = {};
		(g as Record<string, unknown>).document = {
			addEventListener: (type: string, h: (e: unknown) => void) => (handlers[type] = h)
		};
		const bridge = await loadBridge(shell);
		bridge.openExternalLinksInBrowser();
		bridge.disableNativeContextMenu();
		const click = (link: { target: string; href: string } | null) => {
			const event = {
				defaultPrevented: false,
				target: { closest: () => link },
				preventDefault: () => (event.defaultPrevented = true)
			};
			handlers.click(event);
			return event.defaultPrevented;
		};
		expect(click({ target: '_blank', href: 'https://example.org/guide' })).toBe(true);
		expect(click({ target: '', href: 'https://example.org/guide' })).toBe(false);
		expect(click({ target: '_blank', href: 'mailto:someone@example.org' })).toBe(false);
		expect(click(null)).toBe(false);
		await vi.waitFor(() =>
			expect(shell.callsOf('plugin:opener|open_url').map((c) => c.args.url)).toEqual(['https://example.org/guide'])
		);
		const menu = (inside: boolean) => {
			const event = {
				defaultPrevented: false,
				target: { closest: () => (inside ? {} : null), isContentEditable: false },
				preventDefault: () => (event.defaultPrevented = true)
			};
			handlers.contextmenu(event);
			return event.defaultPrevented;
		};
		expect(menu(false)).toBe(true);
		expect(menu(true)).toBe(false);
		delete (g as Record<string, unknown>).document;
	});
});
