import { describe, expect, it, vi } from 'vitest';
import { createCrashReporter, type CrashReporterDeps, type Reporter } from './crash-reporter';
import { choiceEnabled, parseReportEndpoint, scrubBreadcrumb, scrubEvent, scrubText, scrubUrl } from './scrub';

describe('scrubbing', () => {
	it.each([
		['https://api.example/users/AbCdEfGhIjKlMnOpQrSt/items?token=x#y', 'https://api.example/users/:id/items'],
		['/live/0123456789abcdef0/x', '/live/:id/x'],
		['/short/abc', '/short/abc']
	])('scrubUrl(%s)', (input, expected) => expect(scrubUrl(input)).toBe(expected));

	it('removes addresses, e-mail addresses and the user of home-folder paths from texts', () => {
		expect(
			scrubText(
				'GET https://h.example/a/AbCdEfGhIjKlMnOpQrSt?q=1 failed for jane.doe@mail.example in /home/jane/x, /Users/Jane Doe/y and C:\\Users\\Jo Ann\\AppData, ~ /home/bob'
			)
		).toBe(
			'GET https://h.example/a/:id failed for [email] in /home/[user]/x, /Users/[user]/y and C:\\Users\\[user]\\AppData, ~ /home/[user]'
		);
		expect(scrubText(7)).toBe(7);
	});

	it('keeps console crumbs of warnings and errors only, scrubbed', () => {
		expect(scrubBreadcrumb({ category: 'console', level: 'log', message: 'x' })).toBeNull();
		expect(scrubBreadcrumb({ category: 'console', level: 'info', message: 'x' })).toBeNull();
		expect(
			scrubBreadcrumb({
				category: 'console',
				level: 'warning',
				message: 'to a@b.example',
				data: { arguments: ['a@b.example'] }
			})
		).toEqual({
			category: 'console',
			level: 'warning',
			message: 'to [email]',
			data: {}
		});
		expect(
			scrubBreadcrumb({ category: 'navigation', data: { from: '/a?x=1', to: '/b/AbCdEfGhIjKlMnOpQrSt' } })!.data
		).toEqual({ from: '/a', to: '/b/:id' });
	});

	it('takes the user out of events and drops those from browser extensions', () => {
		const event = scrubEvent({
			user: { id: 'u' },
			server_name: 'box',
			message: 'mail me@x.example',
			request: { url: 'https://h.example/p?secret=1', headers: { a: 'b' } },
			extra: { arguments: ['see /home/ann/f', { token: 'x' }] },
			exception: {
				values: [{ value: 'at https://h.example/q?k=v', stacktrace: { frames: [{ filename: 'app://x.js' }] } }]
			},
			breadcrumbs: [
				{ category: 'console', level: 'log' },
				{ category: 'fetch', data: { url: 'https://h.example/z?k=1' } }
			]
		})!;
		expect(event.user).toBeUndefined();
		expect(event.server_name).toBeUndefined();
		expect(event.message).toBe('mail [email]');
		expect(event.request).toEqual({ url: 'https://h.example/p' });
		expect(event.extra).toEqual({ arguments: ['see /home/[user]/f'] });
		expect(event.exception!.values![0].value).toBe('at https://h.example/q');
		expect(event.breadcrumbs).toEqual([{ category: 'fetch', data: { url: 'https://h.example/z' } }]);
		expect(
			scrubEvent({ exception: { values: [{ stacktrace: { frames: [{ filename: 'chrome-extension://abc/x.js' }] } }] } })
		).toBeNull();
		expect(scrubEvent({ extra: { arguments: 'x' } })!.extra).toEqual({});
	});

	it('reads endpoints of the expected form only', () => {
		const key = 'e4b19c07d2f86a35b0c7e912f48d6a0b';
		expect(parseReportEndpoint('', { release: true })).toBeNull();
		expect(parseReportEndpoint(`https://${key}@reports.example/4`, { release: true })).toEqual({
			dsn: `https://${key}@reports.example/4`,
			origin: 'https://reports.example'
		});
		expect(parseReportEndpoint(`http://${key}@127.0.0.1/4`, { release: false })?.origin).toBe('http://127.0.0.1');
		for (const bad of [
			`http://${key}@127.0.0.1/4`,
			`http://${key}@reports.example/4`,
			'https://short@r.example/4',
			`https://${key}:pw@r.example/4`,
			`https://${key}@r.example/4?x`,
			`https://${key}@r.example/a4`
		]) {
			expect(() => parseReportEndpoint(bad, { release: true }), bad).toThrow(/https:\/\/KEY@HOST\/PROJECT/);
		}
	});

	it('counts only an explicit yes as consent', () => {
		expect([undefined, null, 'x', {}, { enabled: 'true' }, { enabled: false }].map(choiceEnabled)).toEqual([
			false,
			false,
			false,
			false,
			false,
			false
		]);
		expect(choiceEnabled({ enabled: true })).toBe(true);
	});
});

function harness(choice: boolean | Promise<boolean>, available = true) {
	const target = new EventTarget();
	const con = { error: vi.fn() };
	const reporter: Reporter & { captured: unknown[] } = {
		captured: [],
		capture: (error) => reporter.captured.push(error),
		captureConsole: (args) => reporter.captured.push(['console', ...args]),
		close: vi.fn()
	};
	let idle: () => void = () => {};
	const deps: CrashReporterDeps = {
		available: () => available,
		target,
		console: con,
		loadReporter: vi.fn(async () => ({ startReporter: () => reporter })),
		loadChoice: () => Promise.resolve(choice),
		setNative: vi.fn(async () => {}),
		whenIdle: (run) => (idle = run)
	};
	const crash = createCrashReporter(deps);
	crash.boot();
	const settle = () => new Promise((r) => setTimeout(r, 0));
	return { crash, deps, target, con, reporter, runIdle: async () => (idle(), await settle()), settle };
}

describe('crash reporter consent', () => {
	it('holds errors until the choice is read, then sends them; the client loads only then', async () => {
		const h = harness(true);
		h.target.dispatchEvent(Object.assign(new Event('error'), { error: new Error('early') }));
		h.con.error('written', 1);
		expect(h.deps.loadReporter).not.toHaveBeenCalled();
		expect(h.crash.state.held).toBe(2);
		await h.runIdle();
		expect(h.deps.setNative).toHaveBeenCalledWith(true);
		expect(h.reporter.captured).toEqual([new Error('early'), ['console', 'written', 1]]);
		h.crash.reportError(new Error('later'));
		expect(h.reporter.captured).toHaveLength(3);
	});

	it('with the choice off holds nothing, loads nothing and tells the native side', async () => {
		const h = harness(false);
		h.crash.reportError(new Error('before'));
		await h.runIdle();
		h.crash.reportError(new Error('after'));
		h.con.error('x');
		expect(h.crash.state).toMatchObject({ consent: false, held: 0, running: false });
		expect(h.deps.loadReporter).not.toHaveBeenCalled();
		expect(h.deps.setNative).toHaveBeenCalledWith(false);
	});

	it('keeps at most 20 held entries, and switching off closes the running reporter', async () => {
		const h = harness(new Promise<boolean>(() => {}));
		for (let i = 0; i < 25; i++) h.crash.reportError(i);
		expect(h.crash.state.held).toBe(20);
		await h.crash.applyErrorReportsChoice(true);
		expect(h.reporter.captured).toHaveLength(20);
		await h.crash.applyErrorReportsChoice(false);
		expect(h.reporter.close).toHaveBeenCalled();
		expect(h.crash.state.running).toBe(false);
	});

	it('installs nothing outside the desktop shell', async () => {
		const h = harness(true, false);
		h.crash.reportError(new Error('x'));
		await h.runIdle();
		expect(h.crash.state.started).toBe(false);
		expect(h.deps.setNative).not.toHaveBeenCalled();
	});
});
