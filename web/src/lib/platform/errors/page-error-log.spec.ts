import { describe as group, expect, it, vi } from 'vitest';
import { ShellError } from '$lib/platform/bridge/shell-error';
import { createPageErrorLog, describe, installPageErrorLog, MAX_MESSAGE_CHARS } from './page-error-log';

function clockedLog() {
	let t = 1_000_000;
	const sent: [string, string][] = [];
	const log = createPageErrorLog({ send: (level, line) => sent.push([level, line]), now: () => t });
	return { log, sent, advance: (ms: number) => (t += ms) };
}

group('describe', () => {
	it('writes errors, texts and other values', () => {
		const plain = new TypeError('bad');
		plain.stack = 'TypeError: bad\n    at f (a.js:1:2)';
		const odd = new Error('odd');
		odd.stack = '    at g (b.js:3:4)';
		const noStack = new Error('bare');
		noStack.stack = '';
		const circular: Record<string, unknown> = {};
		circular.self = circular;
		expect(describe(plain)).toBe('TypeError: bad\n    at f (a.js:1:2)');
		expect(describe(odd)).toBe('Error: odd\n    at g (b.js:3:4)');
		expect(describe(noStack)).toBe('Error: bare');
		expect(describe('text')).toBe('text');
		expect(describe({ a: 1 })).toBe('{"a":1}');
		expect(describe(undefined)).toBe('undefined');
		expect(describe(circular)).toBe('[object Object]');
		// A failure of the desktop program is logged as the one text the program itself logs.
		expect(describe(new ShellError('io-error', 'disk full'))).toBe('io-error: disk full');
		expect(describe(new ShellError(null, 'Command x not found'))).toBe('Command x not found');
	});
});

group('createPageErrorLog', () => {
	it('folds repeats within a minute and counts them on the next line', () => {
		const { log, sent, advance } = clockedLog();
		for (let i = 0; i < 10; i++) {
			log('error', ['same']);
			advance(50);
		}
		expect(sent).toEqual([['error', 'same']]);
		advance(60000);
		expect(log('error', ['same'])).toBe(true);
		expect(sent[1]).toEqual(['error', 'same (and 9 more like it in the last minute)']);
		// Levels are apart.
		expect(log('warn', ['same'])).toBe(true);
	});

	it('folds lines that differ only after 300 characters and cuts long lines', () => {
		const { log, sent } = clockedLog();
		const head = 'x'.repeat(300);
		log('error', [head + 'a']);
		log('error', [head + 'b']);
		log('error', ['y'.repeat(MAX_MESSAGE_CHARS + 50)]);
		expect(sent).toHaveLength(2);
		expect(sent[1][1]).toHaveLength(MAX_MESSAGE_CHARS);
	});

	it('drops the 501st line of a minute and counts afresh in the next', () => {
		const { log, sent, advance } = clockedLog();
		for (let i = 0; i < 501; i++) log('error', [`line ${i}`]);
		expect(sent).toHaveLength(500);
		expect(sent.at(-1)![1]).toBe('line 499');
		advance(60000);
		expect(log('error', ['line 500'])).toBe(true);
		expect(sent).toHaveLength(501);
	});

	it('never throws when sending fails', () => {
		const log = createPageErrorLog({
			send: () => {
				throw new Error('gone');
			}
		});
		expect(log('error', ['a'])).toBe(true);
		const rejecting = createPageErrorLog({ send: () => Promise.reject(new Error('gone')) });
		expect(rejecting('error', ['a'])).toBe(true);
	});
});

group('installPageErrorLog', () => {
	it('forwards window errors, rejections and console calls, and uninstalls cleanly', () => {
		const target = new EventTarget();
		const earlierError = vi.fn();
		const earlierWarn = vi.fn();
		const con = { error: earlierError, warn: earlierWarn };
		const sent: [string, string][] = [];
		const uninstall = installPageErrorLog({
			target,
			console: con,
			send: (level, line) => {
				sent.push([level, line]);
				// A console.error written by the sending itself is not logged again.
				con.error('echo');
			}
		});
		const thrown = Object.assign(new Event('error'), { error: 'boom' });
		target.dispatchEvent(thrown);
		const fileOnly = Object.assign(new Event('error'), {
			message: 'Script error',
			filename: 'app.js',
			lineno: 3,
			colno: 7
		});
		target.dispatchEvent(fileOnly);
		target.dispatchEvent(Object.assign(new Event('unhandledrejection'), { reason: 'nope' }));
		con.error('failed:', { code: 1 });
		con.warn('careful');
		expect(sent).toEqual([
			['error', 'Uncaught boom'],
			['error', 'Uncaught Script error (app.js:3:7)'],
			['error', 'Unhandled rejection: nope'],
			['error', 'failed: {"code":1}'],
			['warn', 'careful']
		]);
		expect(earlierError).toHaveBeenCalledWith('failed:', { code: 1 });
		expect(earlierWarn).toHaveBeenCalledWith('careful');
		uninstall();
		expect(con.error).toBe(earlierError);
		expect(con.warn).toBe(earlierWarn);
		target.dispatchEvent(Object.assign(new Event('error'), { error: 'later' }));
		expect(sent).toHaveLength(5);
	});
});
