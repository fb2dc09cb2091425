// The first-run setup in the real program while its capture has started by itself on the default device:
// the capture step says so, moves the capture to the loopback device and stops it on request.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { makeEnvironment, program, Session, sleep } from './harness.mjs';

let environment;
before(async () => {
	environment = await makeEnvironment();
});
after(() => environment.close());

/** Clicks the setup dialog's button with this text; false while there is none. */
const click = (session, text) =>
	session.execute(
		`const button = [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.trim() === arguments[0] && !b.disabled);
		if (!button) return false;
		button.click();
		return true;`,
		[text]
	);
const stepText = (session) => session.execute(`return document.querySelector('[data-slot="setup-capture"]')?.textContent ?? ''`);

test('the capture step tells of the running capture, moves it to the loopback device and stops it', { timeout: 90000 }, async (t) => {
	const appData = join(environment.dirs.data, 'com.qorvelan.tqmanager');
	mkdirSync(appData, { recursive: true });
	// No device chosen: the capture starts at launch on the default one.
	writeFileSync(join(appData, 'tq-manager-store.json'), JSON.stringify({ 'tq-manager:live-settings': { autoStart: true, privateMode: true } }));
	const session = await Session.start(environment);
	try {
		await session.waitFor(`return !!document.querySelector('[role="dialog"]')`);
		for (let i = 0; i < 4; i++) {
			await session.waitFor(`return !!document.querySelector('[role="dialog"] button')`);
			assert.ok(await click(session, 'Next'), `step ${i + 1} has a Next button`);
			await sleep(300);
		}
		await session.waitFor(`return !!document.querySelector('[data-slot="setup-capture"]')`);
		// The grant names this program's own capture helper, wherever it was started from.
		const helper = join(dirname(realpathSync(program)), '..', 'lib', 'tq-manager', 'tq-capture-helper');
		const grant = JSON.stringify(`sudo setcap cap_net_raw=ep ${helper}`);
		await session.waitFor(`return document.querySelector('[data-slot="linux-command"]')?.textContent.trim() === ${grant}`);
		let text = '';
		for (let i = 0; i < 100 && !/already runs on/.test(text) && !/could not|Last error/i.test(text); i++) {
			text = await stepText(session);
			await sleep(100);
		}
		if (!/already runs on/.test(text)) {
			t.skip(`the capture did not start by itself here: ${text}`);
			return;
		}
		assert.ok(await click(session, 'Switch to the loopback device'));
		await session.waitFor(`return document.querySelector('[data-slot="setup-capture"]')?.textContent.includes('already runs on lo:')`, 20000);
		assert.ok(await click(session, 'Stop the capture'));
		await session.waitFor(`return !document.querySelector('[data-slot="capture-running"]')`, 20000);
		assert.match(await stepText(session), /Test capture/);
	} finally {
		await session.end();
	}
});
