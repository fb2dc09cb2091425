// Game play for the desktop tests: the program starts its capture on the loopback device by itself,
// tq-traffic plays a made-up stretch of play to the game port, and the steps wait for the page to show it.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { Session, writeCapturingSettings } from './harness.mjs';

const traffic = process.env.TQ_TRAFFIC;

/**
 * Starts the program with its capture running on the loopback device, the setup done; answers null
 * (and skips the test) where this machine does not permit packet capture.
 */
export async function startCapturing(environment, t) {
	if (!traffic) throw new Error('TQ_TRAFFIC must name the tq-traffic program');
	writeCapturingSettings(environment);
	const session = await Session.start(environment);
	try {
		await session.watch();
		const running = await session
			.waitFor(
				`return window.__tqTest.channels.some((m) => m.payload?.type === 'status' && m.payload.capturing && m.payload.device === 'lo')`,
				20000
			)
			.catch(() => false);
		if (running) return session;
		// The page's own start failed: ask again to learn why.
		const started = await session.invoke('start_capture', {
			device: 'lo', record: false, locale: 'EN-US', privateMode: true, keepMeterAcrossZones: false,
			onEvent: 'tq-channel:1000000007'
		});
		if (started.error?.code === 'capture-permission') {
			t.skip(`this machine does not permit packet capture: ${started.error.message}`);
			await session.end();
			return null;
		}
		assert.fail(`the page's capture did not start: ${JSON.stringify(started)}`);
	} catch (error) {
		await session.end();
		throw error;
	}
}

/** Plays one tq-traffic scenario to the game port and waits until the capture counted all its datagrams. */
export async function play(session, scenario) {
	const counted = () =>
		session.execute(
			`return Math.max(0, ...window.__tqTest.channels.filter((m) => m.payload?.type === 'status').map((m) => m.payload.packets ?? 0))`
		);
	const before = await counted();
	const sent = spawnSync(traffic, ['--scenario', scenario, '--rate', '100', '--client-port', '51000'], {
		encoding: 'utf8',
		timeout: 20000
	});
	assert.equal(sent.status, 0, sent.stderr);
	const { sent: datagrams } = JSON.parse(sent.stdout);
	await session
		.waitFor(`return Math.max(0, ...window.__tqTest.channels.filter((m) => m.payload?.type === 'status').map((m) => m.payload.packets ?? 0)) >= ${before + datagrams}`, 20000)
		.catch(() => assert.fail(`the capture did not count the ${datagrams} datagrams of the ${scenario} scenario`));
}

/** Clicks the first element of `selector` whose text starts with `text` (any, without a text); false while there is none. */
export function click(session, selector, text = '') {
	return session.execute(
		`const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim().startsWith(arguments[1]) && !e.disabled);
		if (!el) return false;
		el.click();
		return true;`,
		[selector, text]
	);
}

/** Waits until `click` finds its element, then clicks it. */
export async function clickWhenShown(session, selector, text = '', what = `${selector} "${text}"`) {
	for (const end = Date.now() + 15000; Date.now() < end; ) {
		if (await click(session, selector, text)) return;
		await new Promise((r) => setTimeout(r, 100));
	}
	assert.fail(`no ${what} to click`);
}

/** Sets a field's value as typing does. */
export function fill(session, selector, value) {
	return session.execute(
		`const field = document.querySelector(arguments[0]);
		if (!field) return false;
		Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), 'value').set.call(field, arguments[1]);
		field.dispatchEvent(new Event('input', { bubbles: true }));
		field.dispatchEvent(new Event('change', { bubbles: true }));
		return true;`,
		[selector, value]
	);
}

/** Waits until the text of `selector` matches `pattern`; answers that text. */
export async function textShown(session, selector, pattern, what, timeoutMs = 20000) {
	const end = Date.now() + timeoutMs;
	let text = '';
	for (;;) {
		text = await session.execute(
			`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent).join(' | ')`,
			[selector]
		);
		if (pattern.test(text)) return text;
		if (Date.now() > end) assert.fail(`${what}: ${selector} shows "${text.slice(0, 2000)}", not ${pattern}`);
		await new Promise((r) => setTimeout(r, 150));
	}
}

/** Opens a page from the navigation and waits for its tool. */
export async function openPage(session, path, tool) {
	await clickWhenShown(session, `a[href="${path}"]`, '', `link to ${path}`);
	await session.waitFor(`return !!document.querySelector('[data-tool="${tool}"]')`, 15000);
}
