// Drives the real program under Xvfb through WebKitWebDriver: a private session bus with no keyring on it,
// temporary XDG folders, and the program started by the driver with --automation.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createServer } from 'node:net';

export const program = process.env.TQ_MANAGER;
if (!program) throw new Error('TQ_MANAGER must name the tq-manager program to test');

export function freePort() {
	return new Promise((resolve, reject) => {
		const server = createServer();
		server.listen(0, '127.0.0.1', () => {
			const { port } = server.address();
			server.close(() => resolve(port));
		});
		server.on('error', reject);
	});
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The program's data folder in an environment of makeEnvironment(). */
export const appDataOf = (environment) => join(environment.dirs.data, 'com.qorvelan.tqmanager');

/**
 * Writes the device preferences of a player whose first-run setup is done (its dialog would stand over the
 * page) and whose capture starts by itself on the loopback device.
 */
export function writeCapturingSettings(environment) {
	mkdirSync(appDataOf(environment), { recursive: true });
	writeFileSync(
		join(appDataOf(environment), 'tq-manager-store.json'),
		JSON.stringify({
			'tq-manager:live-settings': { autoStart: true, device: 'lo', privateMode: true },
			'tq-manager:onboarding': { version: 1 }
		})
	);
}

/** Temporary XDG folders and a private session bus, shared by every program start of one test file. */
export async function makeEnvironment() {
	const root = mkdtempSync(join(tmpdir(), 'tq-desktop-'));
	const dirs = {};
	for (const name of ['data', 'state', 'config', 'runtime', 'cache', 'services']) {
		dirs[name] = join(root, name);
		mkdirSync(dirs[name], { recursive: true, mode: 0o700 });
	}
	// A session bus that activates nothing: no keyring answers, so tokens use the fallback file.
	const config = join(root, 'bus.conf');
	writeFileSync(
		config,
		`<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=${root}</listen><servicedir>${dirs.services}</servicedir>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>`
	);
	const bus = spawn('dbus-daemon', [`--config-file=${config}`, '--print-address=1', '--nofork'], {
		stdio: ['ignore', 'pipe', 'ignore']
	});
	const address = await new Promise((resolve, reject) => {
		let text = '';
		bus.stdout.on('data', (chunk) => {
			text += chunk;
			if (text.includes('\n')) resolve(text.trim());
		});
		bus.on('exit', () => reject(new Error('dbus-daemon ended')));
	});
	const env = {
		...process.env,
		XDG_DATA_HOME: dirs.data,
		XDG_STATE_HOME: dirs.state,
		XDG_CONFIG_HOME: dirs.config,
		XDG_RUNTIME_DIR: dirs.runtime,
		XDG_CACHE_HOME: dirs.cache,
		DBUS_SESSION_BUS_ADDRESS: address,
		NO_AT_BRIDGE: '1'
	};
	return {
		root,
		dirs,
		env,
		/** Ends the session bus, as the end of a login session without a session manager does. */
		endBus() {
			bus.kill();
		},
		close() {
			bus.kill();
			try {
				rmSync(root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
			} catch {
				// a web process still finishing its cache writes; the folder is temporary anyway
			}
		}
	};
}

/** The processes running the program with this environment's runtime folder. */
export function programProcesses(environment, binary = program) {
	const found = [];
	for (const pid of readdirSync('/proc')) {
		if (!/^\d+$/.test(pid)) continue;
		try {
			const cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
			if (cmd[0] !== binary) continue;
			const env = readFileSync(`/proc/${pid}/environ`, 'utf8');
			if (env.includes(`XDG_RUNTIME_DIR=${environment.dirs.runtime}\0`)) found.push(Number(pid));
		} catch {
			// gone meanwhile, or not ours to read
		}
	}
	return found;
}

/** The web view's processes of the program of this environment. */
export const webProcesses = (environment) =>
	programProcesses(environment, '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/WebKitWebProcess');

// Installed once per page: the test's own replies and channels are taken before the page sees anything;
// the page's events and channel messages are kept as well and then handed on to the page.
const WATCH_SCRIPT = `if (!window.__tqTest) {
	const test = (window.__tqTest = { id: 1e9, waiting: new Map(), events: [], channels: [], page: shell.receive });
	const wrapper = (text) => {
		const message = JSON.parse(text);
		if (message.kind === 'channel') {
			test.channels.push(message);
			if (message.channel >= 1e9) return;
		}
		if (message.kind === 'reply' && test.waiting.has(message.id)) {
			const resolve = test.waiting.get(message.id);
			test.waiting.delete(message.id);
			return resolve(message);
		}
		if (message.kind === 'event') test.events.push(message);
		if (test.page) return test.page(text);
		shell.pending.push(text);
	};
	// The page may install its own receive later; it stays behind the test's.
	Object.defineProperty(shell, 'receive', {
		get: () => wrapper,
		set: (value) => { test.page = value; },
		configurable: true
	});
}`;

export class Session {
	/**
	 * Starts the program (or `binary`) through the driver, with `args` after --automation, and waits until
	 * `ready` holds: by default, until the page booted and routed to its start page.
	 */
	static async start(environment, { binary = program, ready, args = [] } = {}) {
		const leftover = programProcesses(environment);
		if (leftover.length) throw new Error(`the program still runs: ${leftover}`);
		const port = await freePort();
		const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
			env: environment.env,
			stdio: ['ignore', 'ignore', 'pipe']
		});
		// What the program writes to its error stream reaches the driver's; the newest part is kept for the
		// tests that read what the program said.
		let said = '';
		driver.stderr.on('data', (chunk) => {
			if (process.env.TQ_DESKTOP_VERBOSE) process.stderr.write(chunk);
			said = (said + chunk.toString()).slice(-65536);
		});
		const base = `http://127.0.0.1:${port}`;
		for (let i = 0; i < 100; i++) {
			try {
				const r = await fetch(`${base}/status`);
				if (r.ok) break;
			} catch {
				await sleep(100);
			}
		}
		let created;
		try {
			created = await request(base, 'POST', '/session', {
				capabilities: {
					alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] } }
				}
			});
		} catch (error) {
			// No window came up (a start that handed over to a running one ends at once).
			driver.kill();
			throw error;
		}
		const session = new Session(base, created.sessionId, driver, environment, binary);
		Object.defineProperty(session, 'said', { get: () => said });
		try {
			if (ready) {
				session.readyValue = await session.waitFor(ready);
			} else {
				// Booted: the page's bridge took over the shell's receive function and the page set its
				// title; it may still route to its start page, so give that a moment.
				await session.waitFor(
					'return document.readyState === "complete" && typeof window.__TQ_SHELL__?.receive === "function"' +
						' && document.title.startsWith("Tolvane Manager")'
				);
				await sleep(1000);
			}
		} catch (error) {
			await session.end();
			throw error;
		}
		return session;
	}

	constructor(base, id, driver, environment, binary) {
		this.environment = environment;
		this.binary = binary;
		this.base = base;
		this.id = id;
		this.driver = driver;
	}

	call(method, path, body) {
		return request(this.base, method, `/session/${this.id}${path}`, body);
	}

	execute(script, args = []) {
		return this.call('POST', '/execute/sync', { script, args });
	}

	executeAsync(script, args = []) {
		return this.call('POST', '/execute/async', { script, args });
	}

	async waitFor(script, timeoutMs = 15000) {
		const end = Date.now() + timeoutMs;
		for (;;) {
			let value;
			try {
				value = await this.execute(script);
			} catch (error) {
				if (Date.now() > end) throw error;
			}
			if (value) return value;
			if (Date.now() > end) throw new Error(`timed out waiting for: ${script}`);
			await sleep(100);
		}
	}

	/**
	 * Sends one call envelope through the shell's own global and resolves to the reply message. Replies to
	 * these ids (from 1e9 up) are taken before the page's own dispatcher sees them.
	 */
	invoke(command, args = {}) {
		return this.executeAsync(
			`const command = arguments[0], args = arguments[1], done = arguments[2];
			const shell = window.__TQ_SHELL__;
			if (!shell) return done({ noShell: true });
			${WATCH_SCRIPT}
			const id = ++window.__tqTest.id;
			window.__tqTest.waiting.set(id, done);
			shell.post(JSON.stringify({ id, command, args }));`,
			[command, args]
		);
	}

	/** Starts keeping what the shell sends the page (events, channel messages), as the first `invoke` does. */
	watch() {
		return this.execute(`const shell = window.__TQ_SHELL__; if (!shell) return false; ${WATCH_SCRIPT} return true;`);
	}

	/** Events the page was sent since the first `invoke`. */
	events() {
		return this.execute('return window.__tqTest ? window.__tqTest.events : []');
	}

	/**
	 * The messages sent so far on channel `id`, in their order, and whether the channel was ended: a channel
	 * of the test (pass "tq-channel:<id>" with an id from 1e9 up as a call's channel argument), or one of the
	 * page's own since `watch` or the first `invoke`.
	 */
	async channel(id) {
		const messages = await this.execute(
			'return window.__tqTest ? window.__tqTest.channels.filter((m) => m.channel === arguments[0]) : []',
			[id]
		);
		messages.sort((a, b) => a.index - b.index);
		return {
			payloads: messages.filter((m) => !m.end).map((m) => m.payload),
			ended: messages.some((m) => m.end)
		};
	}

	/** The ids of the page's own channels seen since `watch`, in the order they first sent something. */
	pageChannels() {
		return this.execute(
			'return window.__tqTest ? [...new Set(window.__tqTest.channels.map((m) => m.channel).filter((c) => c < 1e9))] : []'
		);
	}

	async screenshot(path) {
		const data = await this.call('GET', '/screenshot');
		writeFileSync(path, Buffer.from(data, 'base64'));
	}

	async end() {
		try {
			await request(this.base, 'DELETE', `/session/${this.id}`);
		} catch {
			// the program may have ended first
		}
		this.driver.kill();
		// The program ends with its window; one that does not within 10 s is ended here, by its id.
		for (let i = 0; i < 100 && programProcesses(this.environment, this.binary).length; i++) await sleep(100);
		for (const pid of programProcesses(this.environment, this.binary)) process.kill(pid, 'SIGKILL');
	}
}

async function request(base, method, path, body) {
	const response = await fetch(base + path, {
		method,
		headers: { 'content-type': 'application/json' },
		body: body === undefined ? undefined : JSON.stringify(body),
		signal: AbortSignal.timeout(30000)
	});
	const json = await response.json();
	if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
	return json.value;
}

export { sleep };
