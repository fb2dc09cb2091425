// Speed of the live store and the PvE page in headless Chromium: a big capture session (every list at its
// cut) arrives ten times a second through the shell channel. Prints the script time per snapshot, the frames
// at 60 Hz (how many were missed, the long ones and the worst gap), the time from a snapshot to its frame,
// where the rendering time goes (from a performance trace) and the heap growth; asserts nothing.
//
// The snapshots are made and serialized by a worker, so that the bench's own work stays off the page's main
// thread: the page receives the channel message as text, as from the desktop shell, and parses it itself.
// The feed keeps to the wall clock (one snapshot every 100 ms whatever the page does), so the run lasts the
// seconds asked and the frames missed are counted against that time. What is left of the bench's own script
// on that thread (fetching each text from the worker, the timers, counting frames) is measured on a run that
// never hands its snapshots to the page, and taken off the page's figure.
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildFakeShellScript, launchBrowser, skipFirstRunSetup } from '../browser.js';
import { startStaticServer } from '../static-server.js';
import { startTrace, summarizeTrace } from './render-trace.js';
import { startProfile } from './cpu-profile.js';

// TQ_BUILD_DIR names another page build to measure, as for scripts/page-build.mjs.
const root = resolve(fileURLToPath(new URL('../..', import.meta.url)), process.env.TQ_BUILD_DIR ?? 'build');
const SECONDS = Number(process.env.TQ_BENCH_SECONDS ?? 60);
const TRACE_SECONDS = Number(process.env.TQ_BENCH_TRACE_SECONDS ?? 10);
const HARNESS_SECONDS = 4;
// TQ_BENCH_PROFILE names a file for a CPU profile of a further run of that many seconds (TQ_BENCH_PROFILE_SECONDS);
// the functions with the most self time are printed too.
const PROFILE = process.env.TQ_BENCH_PROFILE;
const PROFILE_SECONDS = Number(process.env.TQ_BENCH_PROFILE_SECONDS ?? 10);
const PER_SECOND = 10;
const FRAME_MS = 1000 / 60;
const WORKER_PATH = '/__bench/live-snapshots.js';

// Runs in the worker: answers {step, channel, index} with the channel message text of snapshot `step`.
function snapshotWorker() {
	const started = 1_800_000_000_000;
	// The lists at the cuts the native snapshot keeps them to: 200 meter rows of 5 spells and 5 consumables
	// (with the sums over every row beside them), 20 fights and 500 pickups.
	const spells = (damage) =>
		Array.from({ length: 5 }, (_, i) => ({ id: i === 0 ? -1 : i, name: `Spell ${i}`, value: damage / (i + 2) }));
	const snapshot = (n) => {
		const at = started + n * 100;
		const openWorldMeter = Array.from({ length: 200 }, (_, i) => {
			const damage = (200 - i) * 1000 + n * (i + 1);
			return {
				source: { id: i + 1, name: `Player ${i}`, kind: 'player', guild: `Guild ${i % 5}`, alliance: null },
				weapon: 'T4_MAIN_SWORD',
				damage,
				healing: damage / 10,
				healingReceived: 0,
				dps: 0,
				spells: spells(damage),
				consumables: Array.from({ length: 5 }, (_, c) => ({ id: 500 + c, name: `Food ${c}`, value: c + 1 }))
			};
		});
		const damage = openWorldMeter.reduce((sum, row) => sum + row.damage, 0);
		const healing = openWorldMeter.reduce((sum, row) => sum + row.healing, 0);
		return {
			session: {
				player: 'Player 0',
				guild: 'Guild 0',
				alliance: null,
				zone: '0004',
				zoneName: 'Thetford',
				startedAt: started,
				lastAt: at,
				durationS: n / 10,
				scopeResetAt: {}
			},
			party: Array.from({ length: 20 }, (_, i) => `Player ${i}`),
			openWorldMeter,
			openWorldMeterTotals: {
				damage,
				healing,
				sources: 200,
				guild: { damage: damage / 5, healing: healing / 5, sources: 40 },
				alliance: { damage: 0, healing: 0, sources: 0 }
			},
			damageMeter: [],
			currentFight: {
				startedAt: at - 5000,
				durationS: 5,
				mainTarget: { name: 'T5_MOB_FOREST_WOLF' },
				kills: 1,
				fame: 10
			},
			fights: Array.from({ length: 20 }, (_, i) => ({
				startedAt: started + i * 1000,
				durationS: 30,
				mainTarget: { name: `T4_MOB_BEAST_${i}` },
				kills: 2,
				fame: 100,
				fameCredits: 3
			})),
			lootLog: Array.from({ length: 500 }, (_, i) => ({
				seq: i + 1,
				at: started + i,
				looter: `Player ${i % 20}`,
				from: 'MOB',
				itemId: i % 7 ? 'T4_BAG' : 'T4_SILVERBAG_NONTRADABLE',
				name: 'Bag',
				quantity: 1,
				silver: false,
				zone: '0004',
				source: 'mob'
			})),
			pvpFights: [],
			decoder: { messages: n * 100, unnamed: 0, events: n * 10 }
		};
	};
	self.onmessage = ({ data: { step, channel, index } }) => {
		self.postMessage(
			JSON.stringify({ kind: 'channel', channel, index, payload: { type: 'snapshot', snapshot: snapshot(step) } })
		);
	};
}

// Runs in the page: feeds `seconds` of snapshots on the wall clock and records every animation frame.
async function feedInPage({ seconds, perSecond, frameMs, workerPath, deliver }) {
	const fake = window.__fakeShell;
	const shell = window.__TQ_SHELL__;
	const feed = (window.__benchFeed ??= { worker: new Worker(workerPath), step: 0, channel: null, index: 0 });
	// The store subscribes again after a few seconds without a message (the desktop shell never stays silent
	// that long while capturing): messages go to its latest channel, numbered from 0 on each new one.
	const next = () => {
		const channel = fake.channelOf(fake.callsOf('subscribe_capture').at(-1).args.onEvent);
		if (channel !== feed.channel) Object.assign(feed, { channel, index: 0 });
		return new Promise((resolve) => {
			feed.worker.onmessage = ({ data }) => resolve(data);
			feed.worker.postMessage({ step: feed.step++, channel, index: feed.index++ });
		});
	};
	const frames = [];
	let running = true;
	const onFrame = (t) => {
		frames.push(t);
		if (running) requestAnimationFrame(onFrame);
	};
	requestAnimationFrame(onFrame);
	// Time from a snapshot's arrival until the frame after it has been styled, laid out and painted: a task
	// queued from the next animation frame runs once that frame's rendering is done.
	const toFrame = [];
	const afterNextFrame = (since) =>
		requestAnimationFrame(() => {
			const channel = new MessageChannel();
			channel.port1.onmessage = () => {
				toFrame.push(performance.now() - since);
				channel.port1.close();
			};
			channel.port2.postMessage(null);
		});
	const count = seconds * perSecond;
	const begin = performance.now();
	let text = await next();
	for (let i = 0; i < count; i++) {
		const due = begin + (i * 1000) / perSecond;
		// The message is handled inside the timer's own callback, as the shell's call of the page runs in a task
		// of its own: Chromium's script duration counts callbacks, and leaves out script run as the continuation
		// of an awaited promise, so after an `await` the parsing and the store's work would go uncounted.
		await new Promise((resolve) =>
			setTimeout(
				() => {
					const arrived = performance.now();
					if (deliver) shell.receive(text);
					afterNextFrame(arrived);
					resolve();
				},
				Math.max(0, due - performance.now())
			)
		);
		text = await next();
	}
	await new Promise((resolve) => setTimeout(resolve, 1000 / perSecond));
	running = false;
	const gaps = frames.slice(1).map((t, i) => t - frames[i]);
	const span = frames.length > 1 ? frames.at(-1) - frames[0] : 0;
	return {
		count,
		span,
		frames: frames.length,
		expected: Math.round(span / frameMs) + 1,
		missed: gaps.reduce((sum, gap) => sum + Math.max(0, Math.round(gap / frameMs) - 1), 0),
		longGaps: gaps.filter((gap) => gap > 1.5 * frameMs).length,
		worstGap: gaps.reduce((max, gap) => Math.max(max, gap), 0),
		toFrameMean: toFrame.reduce((s, v) => s + v, 0) / Math.max(1, toFrame.length),
		toFrameWorst: toFrame.reduce((m, v) => Math.max(m, v), 0)
	};
}

// Frames counted over two quiet seconds: how fast this Chromium gives animation frames to the page.
async function idleFrameRate(page) {
	return page.evaluate(
		() =>
			new Promise((resolve) => {
				let first = null;
				let count = 0;
				const onFrame = (t) => {
					first ??= t;
					count++;
					if (t - first < 2000) requestAnimationFrame(onFrame);
					else resolve(((count - 1) * 1000) / (t - first));
				};
				requestAnimationFrame(onFrame);
			})
	);
}

const ms = (value) => `${value.toFixed(2)} ms`;

const server = await startStaticServer(root);
const browser = await launchBrowser();
try {
	const page = await browser.context.newPage();
	await page.setViewportSize({ width: 1440, height: 900 });
	await page.route(`${server.origin}${WORKER_PATH}`, (route) =>
		route.fulfill({ status: 200, contentType: 'text/javascript', body: `(${snapshotWorker})();` })
	);
	await page.addInitScript(await buildFakeShellScript());
	await page.addInitScript(() => {
		const fake = window.__fakeShell;
		fake.on('subscribe_capture', { running: true, device: 'lo' });
		for (const command of ['set_private_mode', 'set_keep_meter_across_zones', 'set_pvp_settings'])
			fake.on(command, null);
	});
	// Without this the first-run dialog's blurred scrim covers the page and is what gets drawn.
	await skipFirstRunSetup(page);
	await page.goto(`${server.origin}/live/pve`);
	await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
	await page.waitForFunction(() => window.__fakeShell.callsOf('subscribe_capture').length === 1);
	const cdp = await page.context().newCDPSession(page);
	await cdp.send('Performance.enable');
	const metric = async (name) => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
	const heap = async () => {
		await cdp.send('HeapProfiler.collectGarbage');
		return metric('JSHeapUsedSize');
	};
	const feed = (seconds, deliver = true) =>
		page.evaluate(feedInPage, { seconds, perSecond: PER_SECOND, frameMs: FRAME_MS, workerPath: WORKER_PATH, deliver });

	const emptyRate = await idleFrameRate(page);
	// One warm-up second, so that the first render and lazy chunks are not counted.
	await feed(1);
	const shownRate = await idleFrameRate(page);
	const heapBefore = await heap();
	const scriptBefore = await metric('ScriptDuration');
	const run = await feed(SECONDS);
	const scriptAfter = await metric('ScriptDuration');
	const heapAfter = await heap();
	// The bench's own script (the worker's messages, the timers, the frame counting) over a short run whose
	// snapshots are made and fetched but never handed to the page: shorter than the store's silence watchdog.
	const harnessBefore = await metric('ScriptDuration');
	const harness = await feed(HARNESS_SECONDS, false);
	const harnessPerSnapshot = (((await metric('ScriptDuration')) - harnessBefore) * 1000) / harness.count;
	const trace = await startTrace(cdp);
	const traced = await feed(TRACE_SECONDS);
	const render = summarizeTrace(await trace.stop(), traced.count);
	let profiled = null;
	if (PROFILE) {
		const profile = await startProfile(cdp);
		const run = await feed(PROFILE_SECONDS);
		profiled = { count: run.count, ...(await profile.stop(PROFILE)) };
	}

	const perSnapshot = ((scriptAfter - scriptBefore) * 1000) / run.count;
	console.log(`live store, ${run.count} snapshots of 200 meter rows, 20 fights, 500 pickups over ${SECONDS} s`);
	console.log(
		`  animation frames with the page still (2 s each): ${emptyRate.toFixed(1)}/s before any snapshot, ${shownRate.toFixed(1)}/s with the meter shown`
	);
	console.log(
		`  script time per snapshot (Chromium's script duration, parsing included): ${ms(perSnapshot - harnessPerSnapshot)} the page's own ` +
			`(${ms(perSnapshot)} in all, less ${ms(harnessPerSnapshot)} of the bench's own feed and frame counting)`
	);
	console.log(`  snapshot to its frame painted: ${ms(run.toFrameMean)} mean, ${ms(run.toFrameWorst)} worst`);
	console.log(
		`  frames over ${(run.span / 1000).toFixed(1)} s: ${run.frames} of ${run.expected} at 60 Hz, ${run.missed} missed; ` +
			`${run.longGaps} gaps over 1.5 frames (25 ms), worst gap ${ms(run.worstGap)}`
	);
	const u = render.perUpdate;
	console.log(
		`  main thread per snapshot (trace, ${traced.count} snapshots): script ${ms(u.script)}, GC ${ms(u.gc)}, ` +
			`style and layout ${ms(render.styleAndLayoutPerUpdate)}, paint ${ms(u.paint)}, other ${ms(u.other)}; ` +
			`style and layout passes ${ms(u.style + u.layout)} of which ${render.forcedPerUpdate.toFixed(1)} a snapshot forced from script`
	);
	console.log(`  main thread tasks over 16.7 ms: ${render.longTasks}, longest ${ms(render.longestTask)}`);
	console.log(
		`  raster per snapshot ${ms(render.rasterPerUpdate)}; display compositor (software): ${render.drawnFrames} frames drawn, ` +
			`${ms(render.drawPerFrame)} each, worst ${ms(render.worstDraw)}; traced run: ${traced.missed} frames missed, worst gap ${ms(traced.worstGap)}`
	);
	console.log(
		`  heap after GC: ${(heapBefore / 1e6).toFixed(1)} MB -> ${(heapAfter / 1e6).toFixed(1)} MB (${((heapAfter - heapBefore) / 1e6).toFixed(2)} MB)`
	);
	if (profiled) {
		console.log(`  CPU profile (${profiled.count} snapshots, written to ${PROFILE}), self time per snapshot:`);
		for (const [name, self] of profiled.top.slice(0, 40))
			console.log(`    ${ms(self / profiled.count).padStart(9)}  ${name}`);
	}
	await page.close();
} finally {
	await browser.close();
	await server.close();
}
