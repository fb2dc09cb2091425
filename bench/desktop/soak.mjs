// A long evening in a busy zone, in the real window: a crowded recording (tq-crowd-recording: passers-by
// coming into sight, fighting and leaving, a few steady players) played on the loopback device into
// tq-manager's capture for MINUTES (10 by default) with /live/pve open. The memory of tq-manager and of its
// web process is read from /proc every 10 s; the figure is each one's slope in MB per minute, by least
// squares over the samples after the first minute (the page's start and first drawing come before). The page
// counts the message text the program sent it meanwhile.
//
// As root (the capture on "lo"), after the release build:
//
//     TQ_MANAGER=build/release/src/tq-manager TQ_TRAFFIC=build/release/tools/traffic-gen/tq-traffic \
//     TQ_CROWD_RECORDING=build/release/tools/crowd-recording/tq-crowd-recording \
//         xvfb-run -a -s '-screen 0 1920x1080x24' node bench/desktop/soak.mjs [minutes]
//
// Nothing polls the window while the recording plays, but the one read of the page's count at the end.
// TQ_SOAK_SAMPLES=<file> also writes the samples there as JSON; the page at the end is kept as
// tq-soak-live-pve.png in the temporary folder.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
	makeEnvironment,
	program as binary,
	programProcesses,
	Session,
	writeCapturingSettings
} from '../../src/tests/desktop/harness.mjs';

const MINUTES = Number(process.argv[2] ?? 10);
const SAMPLE_MS = 10_000;
const WARM_UP_MS = 60_000;
const { TQ_TRAFFIC: traffic, TQ_CROWD_RECORDING: crowd } = process.env;
if (!traffic || !crowd) throw new Error('TQ_TRAFFIC and TQ_CROWD_RECORDING must name the programs');

function rssMb(pid) {
	const line = readFileSync(`/proc/${pid}/status`, 'utf8')
		.split('\n')
		.find((l) => l.startsWith('VmRSS:'));
	return Number(line.split(/\s+/)[1]) / 1024;
}

function webProcessOf(program) {
	for (const entry of readdirSync('/proc')) {
		if (!/^\d+$/.test(entry)) continue;
		try {
			const fields = readFileSync(`/proc/${entry}/stat`, 'utf8').split(') ')[1].split(' ');
			const name = readFileSync(`/proc/${entry}/comm`, 'utf8').trim();
			if (Number(fields[1]) === program && name.startsWith('WebKitWebProces')) return Number(entry);
		} catch {
			// gone meanwhile
		}
	}
	throw new Error(`no web process under ${program}`);
}

/** Least-squares slope of [minutes, MB] pairs, in MB per minute. */
function slope(samples) {
	const n = samples.length;
	const mx = samples.reduce((s, [x]) => s + x, 0) / n;
	const my = samples.reduce((s, [, y]) => s + y, 0) / n;
	const sxy = samples.reduce((s, [x, y]) => s + (x - mx) * (y - my), 0);
	const sxx = samples.reduce((s, [x]) => s + (x - mx) ** 2, 0);
	return sxy / sxx;
}

const work = mkdtempSync(join(tmpdir(), 'tq-soak-'));
const recording = join(work, 'crowd.jsonl');
const made = spawnSync(crowd, ['--minutes', String(MINUTES)], {
	encoding: 'utf8',
	maxBuffer: 1 << 30
});
if (made.status !== 0) throw new Error(`tq-crowd-recording failed: ${made.stderr}`);
writeFileSync(recording, made.stdout);
const datagrams = made.stdout.split('\n').filter((l) => l.trim()).length;
const rate = Math.ceil(datagrams / (MINUTES * 60));

const environment = await makeEnvironment();
writeCapturingSettings(environment);
const session = await Session.start(environment);
try {
	await session.waitFor(
		'return ["waiting", "connected"].includes(document.querySelector(\'[data-slot="capture-status"]\')?.dataset.state)',
		20000
	);
	await session.execute('document.querySelector(\'a[href$="/live/pve"]\').click()');
	await session.waitFor('return document.querySelector(\'[data-slot="tool-frame"]\')?.dataset.state === "loaded"');
	// The page counts the text of every message the program sends it.
	await session.execute(`const shell = window.__TQ_SHELL__, page = shell.receive;
		window.__tqSoak = { messages: 0, chars: 0 };
		shell.receive = (text) => { window.__tqSoak.messages++; window.__tqSoak.chars += text.length; return page(text); };`);
	const [program] = programProcesses(environment);
	const web = webProcessOf(program);

	const samples = { program: [], web: [] };
	const started = performance.now();
	const sample = () => {
		const minute = (performance.now() - started) / 60_000;
		samples.program.push([minute, rssMb(program)]);
		samples.web.push([minute, rssMb(web)]);
	};
	sample();
	const player = spawn(traffic, ['--recording', recording, '--rate', String(rate), '--client-port', '51000'], {
		stdio: ['ignore', 'pipe', 'inherit']
	});
	let out = '';
	player.stdout.on('data', (chunk) => (out += chunk));
	const ended = new Promise((resolve) => player.on('exit', resolve));
	const timer = setInterval(sample, SAMPLE_MS);
	await ended;
	clearInterval(timer);
	sample();
	const sent = await session.execute('return window.__tqSoak');
	await session.screenshot(join(tmpdir(), 'tq-soak-live-pve.png'));

	const figures = (name, list) => {
		const steady = list.filter(([minute]) => minute * 60_000 >= WARM_UP_MS);
		const first = list[0][1];
		const last = list.at(-1)[1];
		return `${name.padEnd(12)} RSS ${first.toFixed(0).padStart(5)} -> ${last.toFixed(0).padStart(5)} MB, slope ${slope(steady).toFixed(3).padStart(7)} MB/min (${steady.length} samples after the first minute)`;
	};
	const minutes = (performance.now() - started) / 60_000;
	console.log(`${binary}: crowd recording of ${MINUTES} min, ${datagrams} datagrams at ${rate}/s (${out.trim()})`);
	console.log(figures('tq-manager', samples.program));
	console.log(figures('web process', samples.web));
	console.log(
		`sent to the page: ${sent.messages} messages, ${(sent.chars / 1e6).toFixed(1)} M characters of text ` +
			`(${(sent.chars / 1e6 / minutes).toFixed(2)} M a minute)`
	);
	if (process.env.TQ_SOAK_SAMPLES) writeFileSync(process.env.TQ_SOAK_SAMPLES, JSON.stringify(samples));
} finally {
	await session.end();
	environment.close();
	rmSync(work, { recursive: true, force: true });
}
