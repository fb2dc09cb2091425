// How the program ends: a signal (a terminal's kill, the session ending the program's process) runs the
// same orderly end as the window's close, leaving the running capture's summary and ending within 10 s;
// the title bar's close button closes the program at once after the boot, with the first-run dialog
// still over the page, and while a capture runs; the end of the session bus (a logout without a session
// manager) keeps what the page had made; and a page whose process ended does not hold the end up.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { appDataOf, makeEnvironment, programProcesses, Session, sleep, webProcesses } from './harness.mjs';
import { openPage, play, startCapturing } from './play.mjs';

let environment;
before(async () => {
	environment = await makeEnvironment();
});
after(() => environment.close());

const END_LIMIT_MS = 10000;

const summaries = () => {
	const folder = join(appDataOf(environment), 'sessions');
	return existsSync(folder) ? readdirSync(folder) : [];
};

/** Milliseconds until no process of the program runs, or null when one still runs after `limitMs`. */
async function endedWithin(limitMs) {
	const start = Date.now();
	while (Date.now() - start < limitMs) {
		if (!programProcesses(environment).length) return Date.now() - start;
		await sleep(50);
	}
	return null;
}

/** Clicks the title bar's close button as the player does. */
async function clickClose(session) {
	const found = await session.call('POST', '/element', {
		using: 'css selector',
		value: '[data-slot="window-buttons"] button:last-child'
	});
	await session.call('POST', `/element/${Object.values(found)[0]}/click`, {});
}

// First: the environment is new, so its first start shows the first-run dialog.
test('the close button closes the program at once after the boot, with the first-run dialog open', { timeout: 60000 }, async () => {
	// A first start: the setup dialog stands over the page, its scrim over the title bar.
	const session = await Session.start(environment, {
		ready: 'return !!document.querySelector(\'[data-slot="modal"]\') && !!document.querySelector(\'[data-slot="window-buttons"]\')'
	});
	try {
		await clickClose(session);
		assert.notEqual(await endedWithin(END_LIMIT_MS), null, 'one click on the close button closed the program');
	} finally {
		await session.end();
	}
});

for (const signal of ['SIGTERM', 'SIGHUP']) {
	test(`${signal} during a capture saves its summary and ends the program`, { timeout: 90000 }, async (t) => {
		const session = await startCapturing(environment, t);
		if (!session) return;
		try {
			await play(session, 'session');
			const before = summaries().length;
			const [pid] = programProcesses(environment);
			process.kill(pid, signal);
			const took = await endedWithin(END_LIMIT_MS);
			assert.notEqual(took, null, `the program still ran ${END_LIMIT_MS} ms after ${signal}`);
			assert.equal(summaries().length, before + 1, `the capture's summary was saved at ${signal}`);
		} finally {
			await session.end();
		}
	});
}

test('the close button closes the program while a capture runs, and its summary is saved', { timeout: 90000 }, async (t) => {
	const session = await startCapturing(environment, t);
	if (!session) return;
	try {
		await play(session, 'session');
		const before = summaries().length;
		await clickClose(session);
		assert.notEqual(await endedWithin(END_LIMIT_MS), null, 'one click on the close button closed the program');
		assert.equal(summaries().length, before + 1);
	} finally {
		await session.end();
	}
});

/** The capture helpers the window process started. */
function captureHelpersOf(windowPid) {
	return readdirSync('/proc').filter((pid) => {
		try {
			const status = readFileSync(`/proc/${pid}/status`, 'utf8');
			const command = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0];
			return new RegExp(`^PPid:\\s*${windowPid}$`, 'm').test(status) && command.endsWith('/tq-capture-helper');
		} catch {
			return false;
		}
	});
}

test('SIGTERM with the capture helper stopped still saves the summary, ends the program and leaves no helper', { timeout: 90000 }, async (t) => {
	const session = await startCapturing(environment, t);
	if (!session) return;
	let helpers = [];
	try {
		await play(session, 'session');
		const before = summaries().length;
		const [pid] = programProcesses(environment);
		helpers = captureHelpersOf(pid);
		assert.equal(helpers.length, 1, 'one capture helper runs');
		// A debugger, a job-control stop or a frozen cgroup: the helper answers nothing, not even SIGTERM.
		process.kill(Number(helpers[0]), 'SIGSTOP');
		process.kill(pid, 'SIGTERM');
		assert.notEqual(await endedWithin(END_LIMIT_MS), null, 'the program ended with its capture helper stopped');
		assert.equal(summaries().length, before + 1, "the capture's summary was saved");
		for (let i = 0; i < 100 && existsSync(`/proc/${helpers[0]}`); i++) await sleep(20);
		assert.equal(existsSync(`/proc/${helpers[0]}`), false, 'the stopped capture helper was left behind');
	} finally {
		for (const helper of helpers) {
			try {
				process.kill(Number(helper), 'SIGKILL');
			} catch {
				// gone, as it should be
			}
		}
		await session.end();
	}
});

const PREMIUM = '[data-setting="premium"]';
const premium = (session) => session.execute(`return document.querySelector('${PREMIUM}')?.getAttribute('aria-checked') ?? null`);

/** The active Live session as its store file on disk holds it. */
function storedActiveSession() {
	const file = join(appDataOf(environment), 'live-session-active.json');
	return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8'))['tq-manager:live-session-active'] ?? null : null;
}

// Last in this file: the environment has no session bus after it.
test('the end of the session bus keeps the last change and the Live session, and a page gone does not hold the end up', { timeout: 120000 }, async (t) => {
	let session = await startCapturing(environment, t);
	if (!session) return;
	let changed;
	try {
		await openPage(session, '/crafting', 'crafting');
		await play(session, 'session');
		changed = (await premium(session)) === 'true' ? 'false' : 'true';
		await session.execute(`document.querySelector('${PREMIUM}').click()`);
		await session.waitFor(`return document.querySelector('${PREMIUM}').getAttribute('aria-checked') === '${changed}'`);
		environment.endBus();
		assert.notEqual(await endedWithin(END_LIMIT_MS), null, 'the program ended after the session bus');
		const kept = storedActiveSession();
		assert.ok(kept?.current?.preview, `the Live session on disk lost what was counted: ${JSON.stringify(kept?.current).slice(0, 300)}`);
	} finally {
		await session.end();
	}

	session = await Session.start(environment, { ready: `return document.querySelector('${PREMIUM}')?.getAttribute('aria-checked')` });
	try {
		assert.equal(await premium(session), changed, 'the change made just before the bus ended is back');
		// The page's process ends under the open window: the next end does not wait for that page.
		const [web] = webProcesses(environment);
		assert.ok(web, 'the web view runs in a process of its own');
		process.kill(web, 'SIGKILL');
		for (let i = 0; i < 500 && webProcesses(environment).includes(web); i++) await sleep(20);
		const [pid] = programProcesses(environment);
		process.kill(pid, 'SIGTERM');
		assert.notEqual(await endedWithin(END_LIMIT_MS), null, 'the program ended after the page had gone');
		// The shell knew the page had gone: it did not wait out the page's close time for it.
		assert.doesNotMatch(session.said, /the page did not close within/);
	} finally {
		await session.end();
	}
});
