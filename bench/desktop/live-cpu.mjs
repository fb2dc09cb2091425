// The live pages' cost beside the game, in the real window: the CPU of the web process and of tq-manager,
// read from /proc, for each phase of a capture on the loopback device, beside the same figures for a bare
// WebKitGTK window showing a one-paragraph page, all in one run under the same display.
//
//   phases: the bare window idle; tq-manager opening /live/pve from the start page while its capture runs
//   (the CPU spent until the page settles); the capture running with no traffic on /live/pve; and 20-player
//   combat played by tq-traffic at a thousand datagrams a second on /live/pve. At the end the meter must
//   hold exactly the damage that was sent.
//
// Nothing polls the window while a phase is measured (each WebDriver call costs the web process a little).
// As root, after the release build:
//
//     TQ_MANAGER=build/release/src/tq-manager TQ_BARE_WINDOW=build/release/bench/desktop/tq-bare-window \
//     TQ_TRAFFIC=build/release/tools/traffic-gen/tq-traffic \
//     TQ_COMBAT_RECORDING=build/release/bench/desktop/tq-combat-recording \
//         xvfb-run -a -s '-screen 0 1920x1080x24' node bench/desktop/live-cpu.mjs [seconds] [rounds]
//
// TQ_MANAGER_BEFORE=<another build's tq-manager> measures that build too, in turn with TQ_MANAGER in each
// round, and prints both side by side (medians over the rounds). Each phase also names the web process's
// busiest threads: the main thread runs the page's script, style, layout and, without GL compositing, its
// painting; the rest are the compositor's, the painters', the JIT's and the collector's.
//
// TQ_PERF_DIR=<folder> records the web process's profile of each of the program's phases there.
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeEnvironment, programProcesses, Session, sleep } from '../../src/tests/desktop/harness.mjs';

const SECONDS = Number(process.argv[2] ?? 30);
const ROUNDS = Number(process.argv[3] ?? 1);
const RATE = 1000;
const TICKS = 100; // clock ticks per second on Linux
const { TQ_MANAGER: manager, TQ_MANAGER_BEFORE: before, TQ_BARE_WINDOW: bare, TQ_TRAFFIC: traffic, TQ_COMBAT_RECORDING: combat } = process.env;
if (!bare || !traffic || !combat) throw new Error('TQ_BARE_WINDOW, TQ_TRAFFIC and TQ_COMBAT_RECORDING must name the programs');

const STATIC_PAGE = 'data:text/html,<!doctype html><title>static</title><p>A page of one paragraph.</p>';

function stat(pid, path = `/proc/${pid}/stat`) {
	try {
		const fields = readFileSync(path, 'utf8').split(') ')[1].split(' ');
		return { parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) };
	} catch {
		return null;
	}
}

function descendants(pid) {
	const out = [];
	for (const entry of readdirSync('/proc')) {
		if (!/^\d+$/.test(entry)) continue;
		if (stat(entry)?.parent === pid) out.push(Number(entry), ...descendants(Number(entry)));
	}
	return out;
}

const processName = (pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim();

/** The program's own process and its web process (the renderer WebKitGTK starts for the page). */
function processesOf(environment, binary) {
	const [program] = programProcesses(environment, binary);
	const web = descendants(program).filter((pid) => processName(pid).startsWith('WebKitWebProces'));
	if (!program || web.length !== 1) throw new Error(`expected the program and one web process, found ${program} ${web}`);
	return { program, web: web[0], webMain: web[0] };
}

/**
 * With TQ_PERF_DIR set, a phase of the program also records the web process's CPU profile there (perf
 * record, call graphs), named after the phase: `perf report -i <file> --sort dso,sym` tells where it goes.
 */
const PERF_DIR = process.env.TQ_PERF_DIR ?? null;

function startProfile(pid, name) {
	if (!PERF_DIR) return async () => {};
	mkdirSync(PERF_DIR, { recursive: true });
	const output = join(PERF_DIR, `${name.replace(/[^a-z0-9]+/gi, '-')}.data`);
	const perf = spawn('perf', ['record', '-F', '499', '-g', '-p', String(pid), '-o', output], { stdio: 'ignore' });
	return () =>
		new Promise((resolve) => {
			perf.on('exit', resolve);
			perf.kill('SIGINT');
		});
}

/** The CPU ticks of each thread of a process by thread name (digits dropped, so a pool counts as one). */
function threadTicks(pid) {
	const out = new Map();
	let tids = [];
	try {
		tids = readdirSync(`/proc/${pid}/task`);
	} catch {
		return out;
	}
	for (const tid of tids) {
		const ticks = stat(pid, `/proc/${pid}/task/${tid}/stat`)?.ticks;
		if (ticks === undefined) continue;
		let name = '?';
		try {
			name = readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim().replace(/[0-9]+/g, '#');
		} catch {
			// ended meanwhile
		}
		out.set(`${tid} ${name}`, ticks);
	}
	return out;
}

/** Percent of a core each kind of thread took between two readings (threads started meanwhile count whole). */
function threadShares(before, after, wallMs) {
	const shares = {};
	for (const [key, ticks] of after) {
		const name = key.slice(key.indexOf(' ') + 1);
		shares[name] = (shares[name] ?? 0) + (((ticks - (before.get(key) ?? 0)) * 1000) / TICKS / wallMs) * 100;
	}
	return shares;
}

/**
 * CPU used by each process while `during` runs, in ms and in percent of one core over the wall time;
 * `name` names the phase's profile.
 */
async function measure(processes, during, name = null) {
	const stopProfile = name && processes.web ? startProfile(processes.web, name) : async () => {};
	// The web process's main thread (its thread id is the process id) runs the page's script, style, layout
	// and painting; its other threads are the JIT compilers, the collector's helpers and the compositor.
	const ticksOf = (name, pid) => stat(pid, name === 'webMain' ? `/proc/${pid}/task/${pid}/stat` : undefined).ticks;
	const startTicks = Object.fromEntries(Object.entries(processes).map(([name, pid]) => [name, ticksOf(name, pid)]));
	const threadsBefore = processes.web ? threadTicks(processes.web) : new Map();
	const started = performance.now();
	await during();
	const wallMs = performance.now() - started;
	await stopProfile();
	const out = { wallMs, webThreads: processes.web ? threadShares(threadsBefore, threadTicks(processes.web), wallMs) : {} };
	for (const [name, pid] of Object.entries(processes)) {
		const cpuMs = ((ticksOf(name, pid) - startTicks[name]) * 1000) / TICKS;
		out[name] = { cpuMs, percent: (cpuMs / wallMs) * 100 };
	}
	return out;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** The bare window: a static page, nothing running. */
async function bareWindow() {
	const environment = await makeEnvironment();
	const session = await Session.start(environment, {
		binary: bare,
		ready: 'return document.body && document.body.innerText.trim().length > 0'
	});
	try {
		await session.call('POST', '/url', { url: STATIC_PAGE });
		await session.waitFor('return document.title === "static"');
		await sleep(2000);
		const processes = processesOf(environment, bare);
		return { 'bare window, static page, idle': await measure(processes, () => sleep(SECONDS * 1000)) };
	} finally {
		await session.end();
		environment.close();
	}
}

/** The program's phases; its capture starts on "lo" at launch. `tag` names its profiles. */
async function program(binary, recording, sentTotals, tag) {
	const rows = {};
	const environment = await makeEnvironment();
	const appData = join(environment.dirs.data, 'com.qorvelan.tqmanager');
	mkdirSync(appData, { recursive: true });
	writeFileSync(
		join(appData, 'tq-manager-store.json'),
		// The first-run setup is done: its dialog would stand over the page that is measured.
		JSON.stringify({ 'tq-manager:live-settings': { autoStart: true, device: 'lo', privateMode: false }, 'tq-manager:onboarding': { version: 1 } })
	);
	const session = await Session.start(environment, { binary });
	let meterCheck = 'not reached';
	try {
		await session.waitFor('return ["waiting", "connected"].includes(document.querySelector(\'[data-slot="capture-status"]\')?.dataset.state)', 20000);
		await sleep(3000);
		const processes = processesOf(environment, binary);
		rows['tq-manager, start page, capture running, idle'] = await measure(processes, () => sleep(5000));

		// Opening the live page: from the click on its link until the window has been still for a second.
		rows['tq-manager, opening /live/pve (4 s)'] = await measure(processes, async () => {
			await session.execute('document.querySelector(\'a[href$="/live/pve"]\').click()');
			await sleep(4000);
		}, `${tag}opening`);
		await session.waitFor('return document.querySelector(\'[data-slot="tool-frame"]\')?.dataset.state === "loaded"');
		await sleep(2000);

		rows['tq-manager, /live/pve, capture running, no traffic'] = await measure(processes, () => sleep(SECONDS * 1000), `${tag}idle`);

		let sent = null;
		rows[`tq-manager, /live/pve, ${RATE} datagrams/s of 20-player combat`] = await measure(processes, async () => {
			const child = spawn(traffic, ['--recording', recording, '--rate', String(RATE), '--client-port', '51000'], {
				stdio: ['ignore', 'pipe', 'inherit']
			});
			let out = '';
			child.stdout.on('data', (chunk) => (out += chunk));
			await new Promise((resolve) => child.on('exit', resolve));
			sent = JSON.parse(out);
		}, `${tag}combat`);
		console.log(`${binary}: tq-traffic: ${JSON.stringify(sent)}`);

		// The meter after the traffic: the snapshot's rows and the page both show what was sent.
		await sleep(3000);
		const reply = await session.invoke('subscribe_capture', { onEvent: `tq-channel:${1e9 + 11}` });
		if (!reply.ok) throw new Error(`subscribe_capture: ${JSON.stringify(reply)}`);
		let rowsSeen = null;
		let status = null;
		for (let i = 0; i < 50 && !(rowsSeen && status); i++) {
			const { payloads } = await session.channel(1e9 + 11);
			rowsSeen = payloads.findLast((m) => m.type === 'snapshot')?.snapshot?.damageMeter ?? null;
			status = payloads.findLast((m) => m.type === 'status') ?? null;
			if (!(rowsSeen && status)) await sleep(100);
		}
		const meter = Object.fromEntries((rowsSeen ?? []).filter((r) => r.source.kind === 'player').map((r) => [r.source.name, r.damage]));
		const wrong = Object.entries(sentTotals)
			.filter(([name, damage]) => Math.round(meter[name] ?? -1) !== damage)
			.map(([name, damage]) => `${name} sent ${damage}, meter ${meter[name]}`);
		// The page's own figures: every player's row shows the damage that was sent.
		const shown = await session.execute(
			`const rows = [...document.querySelectorAll('[data-slot="tool-frame"] tr')].map((tr) => [...tr.cells].map((c) => c.innerText.trim()));
			const digits = (text) => text.replace(/[^0-9]/g, "");
			return arguments[0].filter(([name, damage]) => !rows.some((cells) =>
				cells.some((c) => c.split("\\n")[0] === name) && cells.some((c) => digits(c) === String(damage)))).map(([name]) => name)`,
			[Object.entries(sentTotals)]
		);
		const capture = `capture: ${status?.packets} packets, ${status?.dropped} dropped`;
		meterCheck =
			wrong.length === 0 && shown.length === 0
				? `the meter holds the sent damage of all ${Object.keys(sentTotals).length} players and the page shows it (${capture})`
				: `MISMATCH (${capture}): ${wrong.length} players with other totals ${JSON.stringify(wrong.slice(0, 3))}, ${shown.length} not shown with their damage ${JSON.stringify(shown.slice(0, 3))}`;
		await session.screenshot(join(work, `${tag}live-pve.png`));
	} finally {
		await session.end();
		environment.close();
	}
	return { rows, meterCheck };
}

const work = mkdtempSync(join(tmpdir(), 'tq-live-cpu-'));
const recording = join(work, 'combat.jsonl');
const made = spawnSync(combat, [String(SECONDS * RATE)], { encoding: 'utf8', maxBuffer: 1 << 30 });
if (made.status !== 0) throw new Error(`tq-combat-recording failed: ${made.stderr}`);
writeFileSync(recording, made.stdout);
const sentTotals = JSON.parse(made.stderr.trim().split('\n').at(-1));

// The builds in turn, round after round, so that a drift of the machine's speed reaches both alike.
const builds = before ? { before, after: manager } : { 'tq-manager': manager };
const results = { bare: [], ...Object.fromEntries(Object.keys(builds).map((name) => [name, []])) };
for (let round = 0; round < ROUNDS; round++) {
	results.bare.push(await bareWindow());
	for (const [name, binary] of Object.entries(builds)) {
		results[name].push(await program(binary, recording, sentTotals, ROUNDS > 1 || before ? `${name}-${round}-` : ''));
	}
}

const summary = (runs, phase) => {
	const pick = (f) => median(runs.map((r) => f(r[phase])));
	return {
		web: { cpuMs: pick((f) => f.web.cpuMs), percent: pick((f) => f.web.percent) },
		webMain: { cpuMs: pick((f) => f.webMain.cpuMs), percent: pick((f) => f.webMain.percent) },
		program: { cpuMs: pick((f) => f.program.cpuMs), percent: pick((f) => f.program.percent) }
	};
};
const cell = (f) => `${f.cpuMs.toFixed(0).padStart(6)} ms ${f.percent.toFixed(1).padStart(5)} %`;
console.log(`${SECONDS} s phases, ${ROUNDS} round(s), medians; CPU of one core from /proc (utime + stime), ${TICKS} ticks a second`);
console.log(`${'phase'.padEnd(54)} ${'build'.padEnd(10)} ${'web process'.padStart(18)} ${'its main thread'.padStart(18)} ${'program'.padStart(18)}`);
const line = (phase, name, f) => console.log(`${phase.padEnd(54)} ${name.padEnd(10)} ${cell(f.web).padStart(18)} ${cell(f.webMain).padStart(18)} ${cell(f.program).padStart(18)}`);
const bareRows = results.bare;
for (const phase of Object.keys(bareRows[0])) line(phase, '', summary(bareRows, phase));
for (const phase of Object.keys(results[Object.keys(builds)[0]][0].rows)) {
	for (const name of Object.keys(builds)) line(phase, name, summary(results[name].map((r) => r.rows), phase));
}
console.log('the web process by thread (percent of a core, medians; the busiest five of each phase):');
const threadLine = (phase, name, runs) => {
	const names = [...new Set(runs.flatMap((r) => Object.keys(r[phase].webThreads)))];
	const shares = names.map((n) => [n, median(runs.map((r) => r[phase].webThreads[n] ?? 0))]).sort((a, b) => b[1] - a[1]).slice(0, 5);
	console.log(`${phase.padEnd(54)} ${name.padEnd(10)} ${shares.map(([n, v]) => `${n} ${v.toFixed(1)}`).join(', ')}`);
};
for (const phase of Object.keys(bareRows[0])) threadLine(phase, '', bareRows);
for (const phase of Object.keys(results[Object.keys(builds)[0]][0].rows)) {
	for (const name of Object.keys(builds)) threadLine(phase, name, results[name].map((r) => r.rows));
}
for (const name of Object.keys(builds)) results[name].forEach((r, i) => console.log(`meter (${name}, round ${i + 1}): ${r.meterCheck}`));
rmSync(work, { recursive: true, force: true });
