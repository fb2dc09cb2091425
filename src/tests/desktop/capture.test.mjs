// A live capture in the real program: the page starts its capture on the loopback device by itself (its
// saved live settings name "lo" and start at launch), tq-traffic plays the sample recording to the game
// port, and the page's channel receives the worker's statuses, feed events and snapshots. The stop answers
// the run's summary and saves it; a run still going when the window closes is saved at exit.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { makeEnvironment, programProcesses, Session, sleep } from './harness.mjs';

const traffic = process.env.TQ_TRAFFIC;
const recording = new URL('../../../tools/tq-inspect/sample/sample-recording.jsonl', import.meta.url).pathname;
// Every line of the recording is one datagram on the wire.
const DATAGRAMS = readFileSync(recording, 'utf8').split('\n').filter((line) => line.trim()).length;
const TEST_CHANNEL = 1e9 + 7;

let environment;
before(async () => {
	environment = await makeEnvironment();
});
after(() => environment.close());

const appData = () => join(environment.dirs.data, 'com.qorvelan.tqmanager');
const NO_CAPABILITY = '0000000000000000';
/** The fields of /proc/PID/status, or null once the process has gone. */
function processStatus(pid) {
	try {
		const lines = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').filter(Boolean);
		return Object.fromEntries(lines.map((line) => [line.slice(0, line.indexOf(':')), line.slice(line.indexOf(':') + 1).trim()]));
	} catch {
		return null;
	}
}
function isCaptureHelper(pid) {
	try {
		return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0].endsWith('/tq-capture-helper');
	} catch {
		return false;
	}
}
const savedSummaries = () => (existsSync(join(appData(), 'sessions')) ? readdirSync(join(appData(), 'sessions')) : []);

function play() {
	const sent = spawnSync(traffic, ['--recording', recording, '--rate', '500', '--client-port', '51000'], {
		encoding: 'utf8',
		timeout: 20000
	});
	assert.equal(sent.status, 0, sent.stderr);
}

/** The messages of the page's newest capture channel. */
async function pageMessages(session) {
	const channels = await session.pageChannels();
	if (!channels.length) return [];
	return (await session.channel(channels.at(-1))).payloads;
}

/** Waits up to 15 s until the page's capture channel holds a message that `match` accepts. */
async function waitForMessage(session, match, what) {
	for (let i = 0; i < 150; i++) {
		const found = (await pageMessages(session)).find(match);
		if (found) return found;
		await sleep(100);
	}
	assert.fail(`no ${what} reached the page: ${JSON.stringify(await pageMessages(session))}`);
}

test('the page captures on the loopback device, and the stop and the exit save the run', { timeout: 60000 }, async (t) => {
	if (!traffic) throw new Error('TQ_TRAFFIC must name the tq-traffic program');
	mkdirSync(appData(), { recursive: true });
	writeFileSync(
		join(appData(), 'tq-manager-store.json'),
		JSON.stringify({ 'tq-manager:live-settings': { autoStart: true, device: 'lo', privateMode: true } })
	);
	const session = await Session.start(environment);
	try {
		await session.watch();
		// The worker sends a status every second while the page's capture runs.
		let running = null;
		for (let i = 0; i < 50 && !running; i++) {
			running = (await pageMessages(session)).find((m) => m.type === 'status' && m.capturing);
			if (!running) await sleep(100);
		}
		if (!running) {
			// The page's own start failed: ask again to learn why.
			const started = await session.invoke('start_capture', {
				device: 'lo', record: false, locale: 'EN-US', privateMode: true, keepMeterAcrossZones: false,
				onEvent: `tq-channel:${TEST_CHANNEL}`
			});
			if (started.error?.code === 'capture-permission') {
				t.skip(`this machine does not permit packet capture: ${started.error.message}`);
				return;
			}
			assert.fail(`the page's capture did not start: ${JSON.stringify(started)}`);
		}
		assert.equal(running.device, 'lo');

		// The window captures without a capability: its child, the capture helper, holds the device and has
		// given up its own as well.
		const [windowPid] = programProcesses(environment);
		assert.ok(windowPid, 'the window process is found');
		const window = processStatus(windowPid);
		assert.deepEqual([window.CapPrm, window.CapEff], [NO_CAPABILITY, NO_CAPABILITY]);
		const helpers = readdirSync('/proc').filter(
			(pid) => /^\d+$/.test(pid) && processStatus(pid)?.PPid === String(windowPid) && isCaptureHelper(pid)
		);
		assert.equal(helpers.length, 1, 'one capture helper runs');
		const helper = processStatus(helpers[0]);
		assert.deepEqual([helper.CapPrm, helper.CapEff, helper.CapAmb], [NO_CAPABILITY, NO_CAPABILITY, NO_CAPABILITY]);

		play();
		const status = await waitForMessage(
			session,
			(m) => m.type === 'status' && m.packets === DATAGRAMS,
			`status counting the ${DATAGRAMS} datagrams`
		);
		assert.equal(status.dropped, 0);
		assert.equal(typeof status.lastPacketAt, 'number');
		const feed = await waitForMessage(session, (m) => m.type === 'feed', 'feed');
		assert.ok(feed.events.length > 0);
		for (const item of feed.events) {
			assert.equal(typeof item.event.type, 'string');
			assert.equal(typeof item.text, 'string');
		}
		await waitForMessage(
			session,
			(m) => m.type === 'snapshot' && m.snapshot?.decoder?.packets === DATAGRAMS,
			'snapshot of the decoded datagrams'
		);

		const stopped = await session.invoke('stop_capture');
		assert.equal(stopped.ok, true, JSON.stringify(stopped));
		assert.equal(typeof stopped.payload.summary, 'object');
		assert.ok(existsSync(stopped.payload.path), stopped.payload.path);
		await waitForMessage(session, (m) => m.type === 'status' && m.capturing === false && m.device === null, 'closing status');
		assert.equal(savedSummaries().length, 1);

		// A second run is still going when the window closes: the exit stops it and saves its summary.
		const again = await session.invoke('start_capture', {
			device: 'lo', record: false, locale: 'EN-US', privateMode: true, keepMeterAcrossZones: false,
			onEvent: `tq-channel:${TEST_CHANNEL}`
		});
		assert.equal(again.ok, true, JSON.stringify(again));
		play();
		await sleep(1500);
	} finally {
		await session.end();
	}
	assert.equal(savedSummaries().length, 2, 'the run going at exit was saved');
});
