// Builds the page (vite build), unless its output folder already holds a build of exactly the same inputs:
// the sources, the build's configuration and installed packages, the Node version, every VITE_* setting of
// the environment and the build settings file shared with the program. Each native build tree and
// `npm test` ask for the page, and would otherwise build the very same page again.
// Arguments after the script name go to vite build unchanged; TQ_BUILD_DIR names the output folder.
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { basename, dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = join(dirname(fileURLToPath(import.meta.url)), '..');
const out = resolve(web, process.env.TQ_BUILD_DIR ?? 'build');
const args = process.argv.slice(2);

const INPUT_DIRS = ['src', 'static', 'plugins'];
const INPUT_FILES = [
	'.env',
	'package.json',
	'package-lock.json',
	'svelte.config.js',
	'vite.config.ts',
	'tsconfig.json',
	'node_modules/.package-lock.json'
];

function files(dir) {
	if (!existsSync(dir)) return [];
	return readdirSync(dir, { recursive: true, withFileTypes: true })
		.filter((entry) => entry.isFile())
		.map((entry) => join(entry.parentPath ?? entry.path, entry.name));
}

/** One hash over the names and bytes of every input file, the settings that reach the build, and its arguments. */
function inputsHash() {
	const hash = createHash('sha256');
	const paths = [...INPUT_DIRS.flatMap((dir) => files(join(web, dir))), ...INPUT_FILES.map((file) => join(web, file))];
	for (const path of paths.map((p) => relative(web, p)).sort()) {
		const full = join(web, path);
		hash.update(`file ${path}\n`);
		hash.update(existsSync(full) ? readFileSync(full) : 'missing');
		hash.update('\n');
	}
	const settings = Object.entries(process.env)
		.filter(([name]) => name.startsWith('VITE_') || name === 'NODE_ENV')
		.sort(([a], [b]) => (a < b ? -1 : 1));
	// The build settings file shared with the program names the page's outside addresses too.
	const shared = process.env.TQ_BUILD_SETTINGS?.trim()
		? resolve(process.env.TQ_BUILD_SETTINGS.trim())
		: join(web, '../src/build-settings.example.json');
	hash.update(`settings ${shared}\n`);
	hash.update(existsSync(shared) ? readFileSync(shared) : 'missing');
	hash.update(JSON.stringify({ node: process.version, out, args, settings }));
	return hash.digest('hex');
}

const stampDir = join(web, 'node_modules/.cache/tq-page-build');
const stamp = join(stampDir, `${basename(out)}-${createHash('sha256').update(out).digest('hex').slice(0, 12)}`);

/**
 * Builds of the page share SvelteKit's own output folder whatever their target, so two at once (browser test
 * files side by side, each asking for a build) would mix their files: one waits until the other has ended.
 * A lock whose process is gone is taken over.
 */
async function takeBuildLock() {
	const lock = join(stampDir, 'lock');
	mkdirSync(stampDir, { recursive: true });
	for (;;) {
		try {
			mkdirSync(lock);
			writeFileSync(join(lock, 'pid'), String(process.pid));
			process.once('exit', () => rmSync(lock, { recursive: true, force: true }));
			return;
		} catch (error) {
			if (error.code !== 'EEXIST') throw error;
		}
		if (stale(lock)) rmSync(lock, { recursive: true, force: true });
		else await new Promise((resolve) => setTimeout(resolve, 250));
	}
}

/** A lock left by a process that has ended, or one made without its pid more than ten seconds ago. */
function stale(lock) {
	let pid = 0;
	try {
		pid = Number(readFileSync(join(lock, 'pid'), 'utf8'));
	} catch {
		// Just made and its pid not yet written, unless its maker ended in between.
	}
	if (!Number.isInteger(pid) || pid <= 0) {
		try {
			return Date.now() - statSync(lock).mtimeMs > 10_000;
		} catch {
			return false;
		}
	}
	try {
		process.kill(pid, 0);
		return false;
	} catch (error) {
		return error.code !== 'EPERM';
	}
}

await takeBuildLock();
// Read after the lock: a build that held it may have just made this very one.
const hash = inputsHash();

if (existsSync(join(out, 'index.html')) && existsSync(stamp) && readFileSync(stamp, 'utf8') === hash) {
	console.log(`page build: ${relative(web, out) || '.'} is up to date with its inputs`);
	process.exit(0);
}

// A build that fails or is cut off halfway must not count as done.
rmSync(stamp, { force: true });
const vite = join(web, 'node_modules/vite/bin/vite.js');
if (!existsSync(vite)) {
	console.error("page build: the page's packages are missing; run `npm ci` in web/ (scripts/setup does)");
	process.exit(1);
}
const result = spawnSync(process.execPath, [vite, 'build', ...args], { cwd: web, stdio: 'inherit' });
if (result.status !== 0) process.exit(result.status ?? 1);
mkdirSync(stampDir, { recursive: true });
writeFileSync(stamp, hash);
