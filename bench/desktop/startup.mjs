// Start-up time (process start to the page's text first shown in the window) and resident memory
// after start (the program and its web processes), for tq-manager and for a bare window that serves the
// same embedded page, side by side in one run under the same display.
//
//     TQ_MANAGER=build/release/src/tq-manager TQ_BARE_WINDOW=build/release/bench/desktop/tq-bare-window \
//         xvfb-run -a node bench/desktop/startup.mjs [runs]
import { readFileSync, readdirSync } from 'node:fs';
import { makeEnvironment, programProcesses, Session, sleep } from '../../src/tests/desktop/harness.mjs';

const runs = Number(process.argv[2] ?? 5);
const programs = { 'tq-manager': process.env.TQ_MANAGER, 'bare window': process.env.TQ_BARE_WINDOW };
const ticks = 100; // clock ticks per second on Linux
const bootTime = Number(/btime (\d+)/.exec(readFileSync('/proc/stat', 'utf8'))[1]);

function startWallMs(pid) {
	const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
	return (bootTime + Number(fields[19]) / ticks) * 1000;
}

function childrenOf(pid) {
	const out = [];
	for (const entry of readdirSync('/proc')) {
		if (!/^\d+$/.test(entry)) continue;
		try {
			const fields = readFileSync(`/proc/${entry}/stat`, 'utf8').split(') ')[1].split(' ');
			if (Number(fields[1]) === pid) out.push(Number(entry), ...childrenOf(Number(entry)));
		} catch {
			// ended meanwhile
		}
	}
	return out;
}

function rssKiB(pid) {
	try {
		return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
	} catch {
		return 0;
	}
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const results = {};
for (let i = 0; i < runs; i++) {
	for (const [name, binary] of Object.entries(programs)) {
		const environment = await makeEnvironment();
		// WebKitGTK reports no paint timing entries: the first poll (every 100 ms) that finds the page's
		// text rendered stands for the first paint, for both programs alike.
		const session = await Session.start(environment, {
			binary,
			ready: 'return document.body && document.body.innerText.trim().length > 0 ? Date.now() : false'
		});
		const paintWall = session.readyValue;
		const [pid] = programProcesses(environment, binary);
		await sleep(2000);
		const rss = [pid, ...childrenOf(pid)].reduce((sum, p) => sum + rssKiB(p), 0);
		(results[name] ??= { startMs: [], rssMiB: [] }).startMs.push(paintWall - startWallMs(pid));
		results[name].rssMiB.push(rss / 1024);
		await session.end();
		environment.close();
	}
}

const base = results['bare window'];
console.log(`runs: ${runs} (median)`);
for (const [name, r] of Object.entries(results)) {
	const start = median(r.startMs);
	const rss = median(r.rssMiB);
	console.log(
		`${name.padEnd(12)} start-up to first paint ${start.toFixed(0).padStart(5)} ms` +
			`  (${(start / median(base.startMs)).toFixed(2)}x)   resident memory ${rss.toFixed(1).padStart(6)} MiB` +
			`  (${(rss / median(base.rssMiB)).toFixed(2)}x)`
	);
}
