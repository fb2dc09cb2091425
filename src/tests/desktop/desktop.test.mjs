// The real program in a real window: boot, calls, the frame and origin gate, what is kept across a restart,
// the second start, the end of the process, and no web inspector outside the automation.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, lstatSync, readdirSync, readFileSync } from 'node:fs';
import { createConnection } from 'node:net';
import { join } from 'node:path';
import { freePort, makeEnvironment, program, programProcesses, Session, sleep, webProcesses } from './harness.mjs';

let environment;
before(async () => {
	environment = await makeEnvironment();
});
after(() => environment.close());

const ORIGIN = 'https://api.example.test';

// Every file under `folder` wider than 0600 and every folder wider than 0700, as "mode path".
function widerThanPrivate(folder) {
	const found = [];
	for (const name of readdirSync(folder)) {
		const path = join(folder, name);
		const stat = lstatSync(path);
		const mode = stat.mode & 0o777;
		if (stat.isDirectory()) {
			if (mode & 0o077) found.push(`${mode.toString(8)} ${path}`);
			found.push(...widerThanPrivate(path));
		} else if (stat.isFile() && mode & 0o177) {
			found.push(`${mode.toString(8)} ${path}`);
		}
	}
	return found;
}

test('the page boots in the window and a call makes the round trip', { timeout: 60000 }, async () => {
	const session = await Session.start(environment);
	try {
		const [href, hasShell, label] = await session.execute(
			'return [location.href, !!window.__TQ_SHELL__, window.__TQ_SHELL__.window]'
		);
		assert.ok(href.startsWith('tq-app://localhost/'), href);
		assert.equal(hasShell, true);
		assert.equal(label, 'main');

		assert.deepEqual(await session.invoke('log_page_error', { level: 'warn', message: 'from the test' }), {
			kind: 'reply', id: 1000000001, ok: true, payload: null
		});
		const unknown = await session.invoke('Stop_capture');
		assert.deepEqual(unknown.error, { code: null, message: 'Command Stop_capture not found' });
		const missing = await session.invoke('set_private_mode', {});
		assert.deepEqual(missing.error, { code: null, message: 'command set_private_mode missing required key enabled' });
		const level = await session.invoke('log_page_error', { level: 'ERROR', message: 'x' });
		assert.deepEqual(level.error, { code: 'invalid-level', message: '' });
		// Calls the shell cannot take are still answered: a broken string (JSON.stringify writes an unpaired
		// surrogate as "\ud800"), arguments given as a list.
		const broken = await session.invoke('log_page_error', { level: 'warn', message: 'cut \ud83d' });
		assert.deepEqual(broken.error, { code: 'invalid-call', message: 'the call is not valid JSON text' });
		const listed = await session.invoke('set_private_mode', [true]);
		assert.deepEqual(listed.error, { code: 'invalid-call', message: "the call's args are not an object" });
		const scoped = await session.invoke('plugin:opener|open_url', { url: 'https://evil.example/' });
		assert.equal(scoped.ok, false);
		// One version: the package file's, reported by the native side and shown by the page.
		const { version: packageVersion } = JSON.parse(readFileSync(new URL('../../../web/package.json', import.meta.url), 'utf8'));
		const version = await session.invoke('plugin:app|version');
		assert.equal(version.payload, packageVersion);
		// A component operation the page may call but the shell does not have still gets its reply.
		const absent = await session.invoke('plugin:app|bundle_type');
		assert.deepEqual(absent.error, { code: null, message: 'Command plugin:app|bundle_type not found' });
		assert.ok((await session.execute('return document.body.innerText')).includes(`v${packageVersion}`));

		// A missing script is not found, not the page; a route address is the page with its policy.
		const [scriptStatus, routeStatus, routeType] = await session.executeAsync(`const done = arguments[0];
			Promise.all([fetch('/_app/immutable/missing.js'), fetch('/fr/settings')]).then(
				([a, b]) => done([a.status, b.status, b.headers.get('content-type')]), (e) => done(String(e)));`);
		assert.equal(scriptStatus, 404);
		assert.equal(routeStatus, 200);
		assert.match(routeType, /^text\/html/);
	} finally {
		await session.end();
	}
});

test('frames and other origins cannot call anything', { timeout: 60000 }, async () => {
	const session = await Session.start(environment);
	try {
		// A frame with an origin of its own: none of the ways to the shell's handler reach it.
		await session.execute(`const frame = document.createElement('iframe');
			frame.setAttribute('sandbox', 'allow-scripts');
			frame.id = 'foreign';
			frame.srcdoc = '<p>framed</p>';
			document.documentElement.appendChild(frame);`);
		await sleep(500);
		const frame = await session.execute('return document.getElementById("foreign")');
		await session.call('POST', '/frame', { id: frame });
		const call = JSON.stringify({
			id: 5, command: 'auth_token_set', args: { origin: 'https://api.example.test', token: 'framed' }
		});
		const tries = await session.execute(
			`const text = arguments[0]; const out = [document.body ? document.body.textContent : ''];
			try { out.push(typeof window.__TQ_SHELL__); } catch (e) { out.push('blocked'); }
			try { window.webkit.messageHandlers.tq.postMessage(text); out.push('posted'); } catch (e) { out.push('no handler'); }
			try { parent.__TQ_SHELL__.post(text); out.push('posted'); } catch (e) { out.push('blocked'); }
			document.dispatchEvent(new CustomEvent('tq-shell:call', { detail: text }));
			try { parent.document.dispatchEvent(new CustomEvent('tq-shell:call', { detail: text })); out.push('posted'); }
			catch (e) { out.push('blocked'); }
			return out;`,
			[call]
		);
		assert.deepEqual(tries, ['framed', 'undefined', 'no handler', 'blocked', 'blocked']);
		await session.call('POST', '/frame/parent', {});
		await sleep(300);
		const token = await session.invoke('auth_token_get', { origin: ORIGIN });
		assert.deepEqual([token.ok, token.payload], [true, null]);

		// The window never leaves the program's origin, not even for a blank document.
		await session.execute('location.href = "http://127.0.0.1:9/elsewhere"');
		await sleep(500);
		assert.ok((await session.execute('return location.href')).startsWith('tq-app://localhost/'));
		// A blank document is turned back to the page it replaced.
		const before = await session.execute('return location.href');
		await session.execute('location.href = "about:blank"').catch(() => {});
		await sleep(500);
		const [blankHref, title] = await session.waitFor(
			'return document.readyState === "complete" && location.protocol === "tq-app:" && [location.href, document.title]'
		);
		assert.equal(blankHref, before);
		assert.match(title, /Tolvane Manager/);
	} finally {
		await session.end();
	}
});

test('store files, tokens and the window state are kept across a restart', { timeout: 90000 }, async () => {
	let session = await Session.start(environment);
	try {
		const rid = (await session.invoke('plugin:store|load', { path: 'settings.json', autoSave: false })).payload;
		await session.invoke('plugin:store|set', { rid, key: 'tq-manager:theme', value: 'light' });
		// A reply is data for the page: a text that would end a script literal or a line comes back whole.
		const hostile = '")alert(1)//\u2028\u2029</script>\\"\n';
		await session.invoke('plugin:store|set', { rid, key: 'hostile', value: hostile });
		assert.deepEqual((await session.invoke('plugin:store|get', { rid, key: 'hostile' })).payload, [hostile, true]);
		assert.equal((await session.invoke('plugin:store|delete', { rid, key: 'hostile' })).payload, true);
		assert.equal((await session.invoke('plugin:store|save', { rid })).ok, true);
		const set = await session.invoke('auth_token_set', { origin: ORIGIN, token: 'sessiontoken123' });
		assert.equal(set.ok, true, JSON.stringify(set.error));
	} finally {
		await session.end();
	}
	// No keyring answers on this bus: the token went to the sealed fallback file, never in the clear.
	const file = join(environment.dirs.state, 'com.qorvelan.tqmanager', 'cloud-session.json');
	assert.ok(existsSync(file));
	assert.ok(!readFileSync(file, 'utf8').includes('sessiontoken123'));

	session = await Session.start(environment);
	try {
		const rid = (await session.invoke('plugin:store|load', { path: 'settings.json', autoSave: false })).payload;
		const value = await session.invoke('plugin:store|get', { rid, key: 'tq-manager:theme' });
		assert.deepEqual(value.payload, ['light', true]);
		const token = await session.invoke('auth_token_get', { origin: ORIGIN });
		assert.equal(token.payload, 'sessiontoken123');
		assert.equal((await session.invoke('auth_token_clear', { origin: ORIGIN })).ok, true);
		assert.equal((await session.invoke('auth_token_get', { origin: ORIGIN })).payload, null);
	} finally {
		await session.end();
	}
	assert.ok(existsSync(join(environment.dirs.config, 'com.qorvelan.tqmanager', '.window-state.json')));
	// What the runs wrote, the web view's own data and cache included, is the user's alone.
	assert.ok(existsSync(join(environment.dirs.data, 'tq-manager')));
	assert.ok(existsSync(join(environment.dirs.cache, 'tq-manager')));
	const { data, state, config, cache } = environment.dirs;
	assert.deepEqual([data, state, config, cache].flatMap(widerThanPrivate), []);
});

test('two starts at the same moment open one window, and both of their links reach it', { timeout: 120000 }, async () => {
	const links = ['tqmanager://auth?code=first', 'tqmanager://auth?code=second'];
	const starts = await Promise.allSettled(links.map((link) => Session.start(environment, { args: [link] })));
	const windows = starts.filter((s) => s.status === 'fulfilled').map((s) => s.value);
	try {
		assert.equal(windows.length, 1, `windows that came up: ${windows.length}`);
		assert.equal(programProcesses(environment).length, 1);
		// The start that handed over may have done so while the window's page was still loading, before it
		// listened for links: the page still finds both among the links of this run.
		let current = null;
		for (let i = 0; i < 100 && current?.length !== 2; i++) {
			if (i > 0) await sleep(200);
			current = (await windows[0].invoke('plugin:deep-link|get_current')).payload;
		}
		assert.deepEqual([...current].sort(), links);
	} finally {
		for (const session of windows) await session.end();
	}
});

test('a second start hands its link to the first, and quitting ends the process', { timeout: 60000 }, async () => {
	const session = await Session.start(environment);
	// A client of the instance socket that connects and says nothing.
	const silent = createConnection(join(environment.dirs.runtime, 'com.qorvelan.tqmanager.instance'));
	silent.on('error', () => {});
	try {
		await new Promise((resolve, reject) => silent.once('connect', resolve).once('error', reject));
		await sleep(200);
		// The window still answers at once while it is connected.
		let started = Date.now();
		assert.equal((await session.invoke('log_page_error', { level: 'warn', message: 'beside a silent client' })).ok, true);
		assert.ok(Date.now() - started < 1500, `a call took ${Date.now() - started} ms`);

		await session.invoke('plugin:event|listen', { event: 'deep-link://new-url', window: 'main' });
		started = Date.now();
		const second = spawnSync(program, ['tqmanager://auth?code=abc123'], {
			env: environment.env,
			timeout: 20000
		});
		assert.equal(second.status, 0);
		assert.ok(Date.now() - started < 5000, `the second start took ${Date.now() - started} ms`);
		await session.waitFor('return window.__tqTest.events.some((e) => e.event === "deep-link://new-url")');
		const events = await session.events();
		assert.deepEqual(events.find((e) => e.event === 'deep-link://new-url').payload, ['tqmanager://auth?code=abc123']);
		assert.equal(programProcesses(environment).length, 1);

		// An argument that is not UTF-8 text is left out with a message; the link beside it still arrives.
		const latin = spawnSync('bash', ['-c', `exec "$0" $'tqmanager://\\xff\\xfe' $'r\\xe9sum\\xe9.json' 'tqmanager://auth?code=after'`, program], {
			env: environment.env,
			timeout: 20000
		});
		assert.equal(latin.status, 0, latin.stderr.toString());
		assert.match(latin.stderr.toString(), /2 argument\(s\) that are not UTF-8 text were left out/);
		await session.waitFor(
			'return window.__tqTest.events.some((e) => e.event === "deep-link://new-url" && e.payload[0] === "tqmanager://auth?code=after")'
		);
		assert.equal(programProcesses(environment).length, 1);

		// The window goes before any reply could reach it: post the call and do not wait for one.
		await session
			.execute(`window.__TQ_SHELL__.post(JSON.stringify({ id: 7, command: 'plugin:window|destroy', args: {} }))`)
			.catch(() => {});
		for (let i = 0; i < 50 && programProcesses(environment).length > 0; i++) await sleep(100);
		assert.deepEqual(programProcesses(environment), []);
	} finally {
		silent.destroy();
		await session.end();
	}
});

/** Whether something accepts connections on 127.0.0.1:`port`. */
const listening = (port) =>
	new Promise((resolve) => {
		const socket = createConnection({ host: '127.0.0.1', port });
		socket.on('connect', () => (socket.destroy(), resolve(true)));
		socket.on('error', () => resolve(false));
	});

test('a start outside the automation opens no web inspector, whatever its environment names', { timeout: 60000 }, async () => {
	const ports = [await freePort(), await freePort()];
	const started = spawn(program, [], {
		env: {
			...environment.env,
			WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${ports[0]}`,
			WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${ports[1]}`
		},
		stdio: 'ignore'
	});
	try {
		// The inspector would listen from the web context's start, before the web view's process runs.
		for (let i = 0; i < 300 && !webProcesses(environment).length; i++) await sleep(50);
		assert.ok(webProcesses(environment).length, "the window's web view started");
		for (const port of ports) assert.equal(await listening(port), false, `an inspector listens on ${port}`);
	} finally {
		started.kill('SIGTERM');
		for (let i = 0; i < 100 && programProcesses(environment).length; i++) await sleep(100);
		for (const pid of programProcesses(environment)) process.kill(pid, 'SIGKILL');
	}
});
