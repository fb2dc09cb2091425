// What the user keeps survives the program: a setting, a crafting list, a watched item, a price alert, a
// flip and an island added by hand just before the close, made on the pages, are back after the window is
// closed and the program started again, a change made two seconds before the program is killed is back too, and a store
// file cut in half before a start is set aside (never saved over) while the program starts and says so. A
// Live session captured on the loopback device and ended is kept, even when the program is killed after.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { spawnSync } from 'node:child_process';
import { makeEnvironment, programProcesses, Session, sleep } from './harness.mjs';

const traffic = process.env.TQ_TRAFFIC;
const recording = new URL('../../../tools/tq-inspect/sample/sample-recording.jsonl', import.meta.url).pathname;

let environment;
before(async () => {
	environment = await makeEnvironment();
});
after(() => environment.close());

const appData = () => join(environment.dirs.data, 'com.qorvelan.tqmanager');
const SETTINGS_KEY = 'tq-manager/data/character-settings/character-settings';
const PREMIUM = '[data-setting="premium"]';

/** Starts the program on the crafting page, its list and settings shown. */
function start() {
	return Session.start(environment, {
		ready: `const toggle = document.querySelector('${PREMIUM}');
			return document.readyState === 'complete' && toggle && toggle.getAttribute('aria-checked');`
	});
}

const premium = (session) => session.execute(`return document.querySelector('${PREMIUM}').getAttribute('aria-checked')`);

// Page helpers for the steps below: a button by the start of its text, a field filled as typing does.
const HELPERS = `const button = (root, text) => [...root.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith(text));
	const fill = (field, value) => {
		Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), 'value').set.call(field, value);
		field.dispatchEvent(new Event('input', { bubbles: true }));
		field.dispatchEvent(new Event('change', { bubbles: true }));
	};
	// A number field takes what was typed when the player presses Enter (or leaves it).
	const enter = (field, value) => {
		fill(field, value);
		field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
	};
	const dialog = () => document.querySelector('[role="dialog"]');
	const tool = (name) => document.querySelector('[data-tool="' + name + '"]');`;

/** Runs a step on the page with its real controls, then waits until the page shows what it did. */
async function step(session, name, script, shown) {
	await session.execute(`${HELPERS} ${script}`);
	return session.waitFor(`${HELPERS} ${shown}`, 15000).catch((error) => assert.fail(`${name}: ${error.message}`));
}

const goTo = (session, path, name) => step(session, `open ${path}`, `document.querySelector('a[href="${path}"]').click()`, `return tool('${name}') ? true : null`);

/** A crafting list, watched items with a price alert and a flip, each made with the page's own controls. */
async function makeKeptWork(session) {
	await session.execute(`${HELPERS} button(dialog() ?? document, 'Skip setup')?.click()`);
	await step(session, 'the recipe picker', `tool('crafting').querySelector('[data-action="add"]').click()`, `return dialog() && [...dialog().querySelectorAll('label')].some((l) => l.textContent.includes('Broadsword'))`);
	const recipes = await step(
		session,
		'a recipe',
		`[...dialog().querySelectorAll('label')].find((l) => l.textContent.includes('Broadsword')).click();
		button(dialog(), 'T4').click();
		setTimeout(() => button(dialog(), 'Add').click(), 300);`,
		`return tool('crafting').querySelectorAll('table tbody tr').length || null`
	);
	await goTo(session, '/prices', 'prices');
	await step(session, 'the item picker', `button(tool('prices'), 'Add items').click()`, `return document.querySelector('[data-slot="add-items"] input') ? true : null`);
	await step(session, 'the item search', `fill(document.querySelector('[data-slot="add-items"] input[placeholder="Search items"]'), 'bag')`, `return document.querySelector('[data-slot="add-items"] label') ? true : null`);
	const watched = await step(
		session,
		'watched items',
		`const picker = document.querySelector('[data-slot="add-items"]');
		picker.querySelector('label').click();
		setTimeout(() => button(picker, 'T4').click(), 200);
		setTimeout(() => button(picker, 'Add 1 item').click(), 500);`,
		`return document.querySelectorAll('[data-slot="price-row"]').length || null`
	);
	await step(session, 'the alert dialog', `document.querySelector('[data-slot="price-row"] button[aria-label="Price alert"]').click()`, `return dialog() && button(dialog(), 'Save alert') ? true : null`);
	// A watch alert needs no price yet: the test has no market data.
	await step(
		session,
		'a price alert',
		`fill(dialog().querySelector('select'), 'watch'); setTimeout(() => button(dialog(), 'Save alert').click(), 300);`,
		ALERT_SHOWN
	);
	await session.execute(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
	await goTo(session, '/flips', 'flips');
	await step(session, 'the flip dialog', `button(tool('flips'), 'Add flip').click()`, `return document.querySelector('[data-slot="flip-form"]') ? true : null`);
	const picker = `document.querySelector('[data-slot="item-picker"]')`;
	await step(session, 'the flip item picker', `document.querySelector('[data-picker="flip-item"] [data-action="open-picker"]').click()`, `return ${picker} ? true : null`);
	await step(session, 'the flip item search', `fill(${picker}.querySelector('[data-field="picker-search"]'), 'broadsword')`, `return ${picker}.querySelector('[data-slot="picker-results"] [data-family="MAIN_SWORD"]') ? true : null`);
	await step(
		session,
		'the flip item',
		`${picker}.querySelector('[data-slot="picker-results"] [data-family="MAIN_SWORD"]').click();
		setTimeout(() => ${picker}.querySelector('[data-action="picker-choose"]').click(), 300);`,
		`return !${picker} && document.querySelector('[data-picker="flip-item"] [data-slot="level-text"]') ? true : null`
	);
	await step(
		session,
		'a flip',
		`const form = document.querySelector('[data-slot="flip-form"]');
		const [quantity, price] = form.querySelectorAll('[data-slot="number-input"]');
		enter(quantity, '3');
		enter(price, '1500');
		setTimeout(() => button(form, 'Save').click(), 300);`,
		FLIP_SHOWN
	);
	// Last, so that its save still waits when the window closes: the farm sites are written seconds later.
	await goTo(session, '/islands', 'islands');
	await step(session, 'the island form', `button(document, 'Add an island').click()`, `return document.querySelector('[data-slot="island-form"] input') ? true : null`);
	await step(
		session,
		'an island',
		`const form = document.querySelector('[data-slot="island-form"]');
		fill(form.querySelector('input'), 'Thetford');
		setTimeout(() => button(form, 'Save').click(), 300);`,
		ISLAND_SHOWN
	);
	return { recipes, watched };
}

const ISLAND_SHOWN = `return [...document.querySelectorAll('[data-slot="farm-site"]')].some((site) => site.textContent.includes('Thetford')) || null`;

const ALERT_SHOWN = `return document.querySelector('[data-slot="price-row"] button[aria-label="Price alert"].text-primary') ? true : null`;
// Three bought at 1,500 each: the capital the flip ties up.
const FLIP_SHOWN = `return !document.querySelector('[data-slot="flip-form"]') && tool('flips').textContent.includes('4,500') || null`;

/** After a restart: the same crafting list, the watched item with its alert, and the flip, as the pages show them. */
async function findKeptWork(session, { recipes, watched }) {
	await session.waitFor(`${HELPERS} return tool('crafting').querySelectorAll('table tbody tr').length || null`, 15000);
	assert.equal(await session.execute(`${HELPERS} return tool('crafting').querySelectorAll('table tbody tr').length`), recipes, 'the crafting list');
	await goTo(session, '/prices', 'prices');
	await session.waitFor(`${HELPERS} ${ALERT_SHOWN}`, 15000).catch(() => assert.fail('the watched items and the price alert'));
	assert.equal(await session.execute(`return document.querySelectorAll('[data-slot="price-row"]').length`), watched, 'the watched items');
	await goTo(session, '/flips', 'flips');
	await session.waitFor(`${HELPERS} ${FLIP_SHOWN}`, 15000).catch(() => assert.fail('the flip'));
	await goTo(session, '/islands', 'islands');
	await session.waitFor(ISLAND_SHOWN, 15000).catch(() => assert.fail('the island added by hand'));
	await goTo(session, '/crafting', 'crafting');
}

/** The character settings as the program's local store holds them (not the page's memory). */
async function kept(session) {
	const reply = await session.invoke('local_store_read', { key: SETTINGS_KEY });
	assert.equal(reply.ok, true, JSON.stringify(reply));
	return reply.payload === null ? null : JSON.parse(reply.payload);
}

/** Whether the kept settings of the active character say premium is on. */
function premiumKept(settings) {
	const row = (settings ?? []).find(([, entry]) => entry?.data?.value && 'premium' in entry.data.value);
	return row ? row[1].data.value.premium : null;
}

/** Closes the window as the user does (the page writes what waits first) and waits for the process to end. */
async function quit(session) {
	await session.execute(`window.__TQ_SHELL__.post(JSON.stringify({ id: 9, command: 'plugin:window|close', args: {} }))`).catch(() => {});
	for (let i = 0; i < 100 && programProcesses(environment).length > 0; i++) await sleep(100);
	assert.deepEqual(programProcesses(environment), [], 'the program ended with its window');
	await session.end();
}

test('a change survives a restart and a kill, and a damaged store file is set aside and told', { timeout: 120000 }, async () => {
	// First start: one change on the page, then the window is closed.
	let session = await start();
	const initial = await premium(session);
	await session.execute(`document.querySelector('${PREMIUM}').click()`);
	const changed = initial === 'true' ? 'false' : 'true';
	await session.waitFor(`return document.querySelector('${PREMIUM}').getAttribute('aria-checked') === '${changed}'`);
	const work = await makeKeptWork(session);
	await quit(session);

	// Started again: all of it is there. One more change, and the program is killed two seconds later.
	session = await start();
	try {
		assert.equal(await premium(session), changed);
		await findKeptWork(session, work);
		await session.execute(`document.querySelector('${PREMIUM}').click()`);
		await sleep(2000);
		assert.equal(String(premiumKept(await kept(session))), initial, 'written within two seconds of the change');
	} finally {
		for (const pid of programProcesses(environment)) process.kill(pid, 'SIGKILL');
		await session.end();
	}

	session = await start();
	try {
		assert.equal(await premium(session), initial);
	} finally {
		await quit(session);
	}

	// A store file cut in half: set aside under a name of its own, the program starts, the user is told.
	const store = join(appData(), 'tq-manager-store.json');
	const text = readFileSync(store, 'utf8');
	writeFileSync(store, text.slice(0, Math.floor(text.length / 2)));
	session = await start();
	try {
		const aside = readdirSync(appData()).filter((name) => name.startsWith('tq-manager-store.json.corrupt-'));
		assert.equal(aside.length, 1, readdirSync(appData()).join(', '));
		assert.equal(readFileSync(join(appData(), aside[0]), 'utf8'), text.slice(0, Math.floor(text.length / 2)));
		await session.waitFor(
			`return [...document.querySelectorAll('[data-slot="toast"]')].some((t) => t.textContent.includes('${aside[0]}'))`
		);
		// What the local store keeps was not in that file: it is still there.
		assert.equal(await premium(session), initial);
	} finally {
		await quit(session);
	}
	assert.ok(existsSync(join(appData(), 'local-store.db')));
});

const SESSIONS_AREA = 'tq-manager.live-sessions/';

test('a finished Live session is kept, also when the program is killed after it ended', { timeout: 90000 }, async (t) => {
	if (!traffic) throw new Error('TQ_TRAFFIC must name the tq-traffic program');
	// The same user folder as above: the session the earlier runs left is resumed by the auto-start.
	const storeFile = join(appData(), 'tq-manager-store.json');
	mkdirSync(appData(), { recursive: true });
	const stored = existsSync(storeFile) ? JSON.parse(readFileSync(storeFile, 'utf8')) : {};
	writeFileSync(storeFile, JSON.stringify({ ...stored, 'tq-manager:live-settings': { autoStart: true, device: 'lo', privateMode: true } }));
	let session = await Session.start(environment, {
		ready: `return document.querySelector('[data-slot="session-buttons"]')?.dataset.status ?? null`
	});
	try {
		const status = await session.waitFor(
			`const s = document.querySelector('[data-slot="session-buttons"]').dataset.status; return s === 'running' ? s : null`,
			30000
		).catch(() => null);
		if (!status) {
			// The page's start failed: ask again to learn why.
			const started = await session.invoke('start_capture', {
				device: 'lo', record: false, locale: 'EN-US', privateMode: true, keepMeterAcrossZones: false, onEvent: 'tq-channel:1000000007'
			});
			if (started.error?.code === 'capture-permission') {
				t.skip(`this machine does not permit packet capture: ${started.error.message}`);
				return;
			}
			const shown = await session.execute(`return document.querySelector('[data-slot="session-buttons"]').dataset.status`);
			assert.fail(`the Live session did not begin (${shown}): ${JSON.stringify(started)}`);
		}
		const sent = spawnSync(traffic, ['--recording', recording, '--rate', '500', '--client-port', '51000'], { encoding: 'utf8', timeout: 20000 });
		assert.equal(sent.status, 0, sent.stderr);
		// Snapshots come every second: let the session take up what the traffic brought, with room for a
		// loaded two-core machine, where the page can take seconds to follow.
		await sleep(6000);
		await session.execute(`document.querySelector('[data-slot="session-buttons"] button[aria-label="End session"]').click()`);
		const saved = async () => (await session.invoke('local_store_read_prefix', { prefix: SESSIONS_AREA })).payload ?? [];
		for (let i = 0; i < 50 && (await saved()).length === 0; i++) await sleep(100);
		const toasts = await session.execute(`return [...document.querySelectorAll('[data-slot="toast"]')].map((t) => t.textContent)`);
		assert.equal((await saved()).length, 1, `no saved session; the page said: ${JSON.stringify(toasts)}`);
	} finally {
		for (const pid of programProcesses(environment)) process.kill(pid, 'SIGKILL');
		await session.end();
	}

	session = await start();
	try {
		const rows = (await session.invoke('local_store_read_prefix', { prefix: SESSIONS_AREA })).payload;
		assert.equal(rows.length, 1);
		const record = JSON.parse(rows[0].value);
		assert.equal(typeof record.startedAt, 'number');
		assert.ok(record.segments.length >= 1);
	} finally {
		await quit(session);
	}
});
