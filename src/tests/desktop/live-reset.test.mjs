// The header's live summary in the real program around a reset: tq-traffic plays its session scenario on the
// loopback device (Ardent's minutes in Upper Elderford: 66,720 silver and 6,750 fame a run), the player
// presses Reset in the header, and a second run of the same play reads as one run again, not as two.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { makeEnvironment, Session, sleep, writeCapturingSettings } from './harness.mjs';

const traffic = process.env.TQ_TRAFFIC;
const shots = process.env.TQ_SCREENSHOTS ?? null;

let environment;
before(async () => {
	environment = await makeEnvironment();
});
after(() => environment.close());

function play() {
	const sent = spawnSync(traffic, ['--scenario', 'session', '--rate', '500', '--client-port', '51010'], {
		encoding: 'utf8',
		timeout: 30000
	});
	assert.equal(sent.status, 0, sent.stderr);
}

/** The header chip's duration, silver gain and fame, as the player reads them. */
const HEADER = `const text = (slot) => document.querySelector('[data-slot="' + slot + '"]')?.textContent.trim() ?? null;
	return { silver: text('live-header-silver'), fame: text('live-header-fame') };`;

/** Waits up to 20 s until the header reads `expected`; answers what it read last. */
async function headerReads(session, expected) {
	let read = null;
	for (let i = 0; i < 200; i++) {
		read = await session.execute(HEADER);
		if (read.silver === expected.silver && read.fame === expected.fame) return read;
		await sleep(100);
	}
	assert.deepEqual(read, expected);
	return read;
}

test(
	'the header counts the session from its reset, with the play sent after it only',
	{ timeout: 120000 },
	async (t) => {
		if (!traffic) throw new Error('TQ_TRAFFIC must name the tq-traffic program');
		writeCapturingSettings(environment);
		const session = await Session.start(environment);
		try {
			// The page starts its capture by itself; a machine that does not permit capture shows it as an error.
			const state = await session.waitFor(
				`const status = document.querySelector('[data-slot="session-buttons"]')?.dataset.status;
			const error = document.querySelector('[data-slot="live-header"] > button')?.title ?? '';
			return status === 'running' ? 'running' : /permission|capabilit/i.test(error) ? 'refused' : null;`,
				30000
			);
			if (state === 'refused') {
				t.skip('this machine does not permit packet capture');
				return;
			}

			play();
			await headerReads(session, { silver: '+66.7K', fame: '6.75K fame' });

			await session.execute(
				`document.querySelector('[data-slot="session-buttons"] button[aria-label="Reset"]').click();`
			);
			await session.waitFor(
				`const button = [...document.querySelectorAll('[role="alertdialog"] button')].find((b) => b.textContent.trim() === 'Reset');
			if (!button) return false;
			button.click();
			return true;`
			);
			await headerReads(session, { silver: '+0', fame: '0 fame' });

			play();
			// The second run alone: the first run's 66,720 silver and 6,750 fame stay behind the reset.
			await headerReads(session, { silver: '+66.7K', fame: '6.75K fame' });
			await session.execute(`document.querySelector('[data-slot="live-header"] > button').click();`);
			const panel = await session.waitFor(
				`return document.querySelector('[data-slot="live-header-panel"]')?.textContent.replace(/\\s+/g, ' ') ?? null;`
			);
			assert.match(panel, /Since reset/);
			assert.match(panel, /Silver\s*\+66,720/);
			assert.match(panel, /Fame\s*\+6,750/);
			if (shots) {
				mkdirSync(shots, { recursive: true });
				await session.screenshot(join(shots, 'desktop-header-after-reset.png'));
			}
		} finally {
			await session.end();
		}
	}
);
