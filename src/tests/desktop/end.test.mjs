// How the program ends: a signal (a terminal's kill, the session ending the program's process) runs the
// same orderly end as the window's close, leaving the running capture's summary and ending within 10 s;
// and the title bar's close button closes the program at once after the boot, with the first-run dialog
// still over the page, and while a capture runs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { appDataOf, makeEnvironment, programProcesses, Session, sleep } from './harness.mjs';
import { play, startCapturing } from './play.mjs';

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
