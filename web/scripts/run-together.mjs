// Runs the named npm scripts at the same time and prints each one's output whole once it ends, in the
// order given; exits non-zero when any of them fails. For checks that do not depend on one another and
// each leave a core idle (svelte-check and the unit tests). The game data step runs once first, so their
// own pre-steps find it done rather than write it twice at once.
import { spawn, spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = join(dirname(fileURLToPath(import.meta.url)), '..');
const npm = process.platform === 'win32' ? 'npm.cmd' : 'npm';
const names = process.argv.slice(2);

const data = spawnSync(npm, ['run', '--silent', 'data'], { cwd: web, stdio: 'inherit' });
if (data.status !== 0) process.exit(data.status ?? 1);

function run(name) {
	return new Promise((resolve) => {
		const child = spawn(npm, ['run', name], { cwd: web, stdio: ['ignore', 'pipe', 'pipe'] });
		const output = [];
		child.stdout.on('data', (chunk) => output.push(chunk));
		child.stderr.on('data', (chunk) => output.push(chunk));
		child.once('error', (error) => resolve({ name, code: 1, output: [Buffer.from(`${error.message}\n`)] }));
		child.once('close', (code, signal) => resolve({ name, code: code ?? (signal ? 1 : 0), output }));
	});
}

const runs = names.map(run);
let failed = false;
for (const pending of runs) {
	const { name, code, output } = await pending;
	process.stdout.write(Buffer.concat(output));
	if (code !== 0) {
		console.error(`npm run ${name} failed (${code})`);
		failed = true;
	}
}
process.exit(failed ? 1 : 0);
