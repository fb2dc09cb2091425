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
//         xvfb-run -a -s '-screen 0 1920x1080x24' node bench/desktop/live-cpu.mjs [seconds]
//
// TQ_PERF_DIR=<folder> records the web process's profile of each of the program's phases there.
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeEnvironment, programProcesses, Session, sleep } from '../../src/tests/desktop/harness.mjs';

const SECONDS = Number(process.argv[2] ?? 30);
const RATE = 1000;
const TICKS = 100; // clock ticks per second on Linux
const { TQ_MANAGER: manager, TQ_BARE_WINDOW: bare, TQ_TRAFFIC: traffic, TQ_COMBAT_RECORDING: combat } = process.env;
if (!bare || !traffic || !combat) throw new Error('TQ_BARE_WINDOW, TQ_TRAFFIC and TQ_COMBAT_RECORDING must name the programs');

const STATIC_PAGE = 'data:text/html,<!doctype html><title>static</title><p>A page of one paragraph.</p>';

function stat(pid) {
	try {
		const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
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
	return { program, web: web[0] };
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

/**
 * CPU used by each process while `during` runs, in ms and in percent of one core over the wall time;
 * `name` names the phase's profile.
 */
async function measure(processes, during, name = null) {
	const stopProfile = name && processes.web ? startProfile(processes.web, name) : async () => {};
	const before = Object.fromEntries(Object.entries(processes).map(([name, pid]) => [name, stat(pid).ticks]));
	const started = performance.now();
	await during();
	const wallMs = performance.now() - started;
	await stopProfile();
	const out = { wallMs };
	for (const [name, pid] of Object.entries(processes)) {
		const cpuMs = ((stat(pid).ticks - before[name]) * 1000) / TICKS;
		out[name] = { cpuMs, percent: (cpuMs / wallMs) * 100 };
	}
	return out;
}

const rows = [];
const row = (phase, figures) => rows.push({ phase, ...figures });

// The bare window: a static page, nothing running.
{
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
		row('bare window, static page, idle', await measure(processes, () => sleep(SECONDS * 1000)));
	} finally {
		await session.end();
		environment.close();
	}
}

// The program: its capture starts on "lo" at launch.
const work = mkdtempSync(join(tmpdir(), 'tq-live-cpu-'));
const recording = join(work, 'combat.jsonl');
const made = spawnSync(combat, [String(SECONDS * RATE)], { encoding: 'utf8', maxBuffer: 1 << 30 });
if (made.status !== 0) throw new Error(`tq-combat-recording failed: ${made.stderr}`);
writeFileSync(recording, made.stdout);
const sentTotals = JSON.parse(made.stderr.trim().split('\n').at(-1));

const environment = await makeEnvironment();
const appData = join(environment.dirs.data, 'com.qorvelan.tqmanager');
mkdirSync(appData, { recursive: true });
writeFileSync(
	join(appData, 'tq-manager-store.json'),
	// The first-run setup is done: its dialog would stand over the page that is measured.
	JSON.stringify({ 'tq-manager:live-settings': { autoStart: true, device: 'lo', privateMode: false }, 'tq-manager:onboarding': { version: 1 } })
);
const session = await Session.start(environment, { binary: manager });
let meterCheck = 'not reached';
try {
	await session.waitFor('return ["waiting", "connected"].includes(document.querySelector(\'[data-slot="capture-status"]\')?.dataset.state)', 20000);
	await sleep(3000);
	const processes = processesOf(environment, manager);
	row('tq-manager, start page, capture running, idle', await measure(processes, () => sleep(5000)));

	// Opening the live page: from the click on its link until the window has been still for a second.
	const opened = await measure(processes, async () => {
		await session.execute('document.querySelector(\'a[href$="/live/pve"]\').click()');
		await sleep(4000);
	}, 'opening');
	row('tq-manager, opening /live/pve (4 s)', opened);
	await session.waitFor('return document.querySelector(\'[data-slot="tool-frame"]\')?.dataset.state === "loaded"');
	await sleep(2000);

	row('tq-manager, /live/pve, capture running, no traffic', await measure(processes, () => sleep(SECONDS * 1000), 'idle'));

	let sent = null;
	row(
		`tq-manager, /live/pve, ${RATE} datagrams/s of 20-player combat`,
		await measure(processes, async () => {
			const child = spawn(traffic, ['--recording', recording, '--rate', String(RATE), '--client-port', '51000'], {
				stdio: ['ignore', 'pipe', 'inherit']
			});
			let out = '';
			child.stdout.on('data', (chunk) => (out += chunk));
			await new Promise((resolve) => child.on('exit', resolve));
			sent = JSON.parse(out);
		}, 'combat')
	);
	console.log(`tq-traffic: ${JSON.stringify(sent)}`);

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
	const notShown = await session.execute(
		'const text = document.querySelector(\'[data-slot="tool-frame"]\')?.innerText ?? ""; return arguments[0].filter((n) => !text.includes(n))',
		[Object.keys(sentTotals)]
	);
	const capture = `capture: ${status?.packets} packets, ${status?.dropped} dropped`;
	meterCheck =
		wrong.length === 0 && notShown.length === 0
			? `the meter holds the sent damage of all ${Object.keys(sentTotals).length} players and the page lists them (${capture})`
			: `MISMATCH (${capture}): ${wrong.length} players with other totals ${JSON.stringify(wrong.slice(0, 3))}, ${notShown.length} not listed`;
	await session.screenshot(join(work, 'live-pve.png'));
} finally {
	await session.end();
	environment.close();
}

console.log(`${SECONDS} s phases; CPU of one core from /proc (utime + stime), ${TICKS} ticks a second`);
console.log(`${'phase'.padEnd(62)} ${'web process'.padStart(20)} ${'program'.padStart(20)}`);
for (const r of rows) {
	const cell = (f) => `${f.cpuMs.toFixed(0).padStart(6)} ms ${f.percent.toFixed(1).padStart(6)} %`;
	console.log(`${r.phase.padEnd(62)} ${cell(r.web).padStart(20)} ${cell(r.program).padStart(20)}`);
}
console.log(`meter: ${meterCheck}`);
rmSync(work, { recursive: true, force: true });
