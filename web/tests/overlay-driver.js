// Runs the program's overlay server through tq-overlay-driver, a small native program that takes the
// overlay commands on its input, one JSON line each, and answers each on a line of its own.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const repository = fileURLToPath(new URL('../../', import.meta.url));

/** The driver program: TQ_OVERLAY_DRIVER, else the one of the optimised build, else the developer build's. */
export function findOverlayDriver() {
	if (process.env.TQ_OVERLAY_DRIVER) return process.env.TQ_OVERLAY_DRIVER;
	for (const preset of ['release', 'dev']) {
		const path = join(repository, 'build', preset, 'src', 'overlay', 'tq-overlay-driver');
		if (existsSync(path)) return path;
	}
	return null;
}

/** Starts the driver; `command(name, args)` resolves with the answer or rejects with the failure text. */
export async function startOverlayDriver(path, { keepAliveMs = 15000 } = {}) {
	const data = await mkdtemp(join(tmpdir(), 'tq-overlay-data-'));
	const child = spawn(path, ['--data', data, '--keep-alive-ms', String(keepAliveMs)], {
		stdio: ['pipe', 'pipe', 'inherit']
	});
	const waiting = [];
	createInterface({ input: child.stdout }).on('line', (line) => waiting.shift()?.(JSON.parse(line)));
	const exited = new Promise((done) => child.on('exit', done));
	return {
		command(name, args = {}) {
			return new Promise((resolve, reject) => {
				waiting.push((answer) => ('ok' in answer ? resolve(answer.ok) : reject(new Error(answer.error))));
				child.stdin.write(`${JSON.stringify({ command: name, args })}\n`);
			});
		},
		async close() {
			child.stdin.end();
			await exited;
			await rm(data, { recursive: true, force: true });
		}
	};
}
