// Signing in, in Debian's Chromium: a page built with an account API origin, inside the fake desktop shell,
// against the loopback fake of the account API. The page's requests to that origin are handed to the fake.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { ACCOUNT_API, startAccountPage } from '../account-page.js';
import { eventually, skipFirstRunSetup } from '../browser.js';

const shots = process.env.TQ_SCREENSHOTS ?? fileURLToPath(new URL('../../test-results/screenshots', import.meta.url));
const API = ACCOUNT_API;

let server;
let browser;
let fake;
let fakeShellScript;
let bed;

before(async () => {
	({ server, browser, fake, fakeShellScript } = bed = await startAccountPage());
	await mkdir(shots, { recursive: true });
});

after(() => bed?.close());

/**
 * What the native side does in the sign-in: it verifies the code with the API and keeps the token of a good
 * answer before it answers the page. `answered` false: the page is gone (reloaded) before the answer.
 */
async function verifyNatively(native, email, otp, answered) {
	const response = await fetch(`${fake.origin}/auth/sign-in/email-otp`, {
		method: 'POST',
		headers: { Accept: 'application/json', 'Content-Type': 'application/json' },
		body: JSON.stringify({ email, otp })
	});
	const body = Buffer.from(await response.arrayBuffer()).toString('base64');
	const token = response.headers.get('set-auth-token');
	const kept = response.ok && /^[\x21-\x7e]{1,2048}$/.test(token ?? '');
	if (kept) native.token = token;
	if (!answered()) return new Promise(() => {});
	return { status: response.status, statusText: response.statusText, headers: [...response.headers], body, kept };
}

/**
 * A desktop page with its native side: a keychain (none to begin with, unless given) that the page's reloads
 * find again, and the native verification of an e-mail code. `page.native` shows what the native side holds.
 */
async function open(path = '/', { theme = 'dark', width = 1440, token: kept = null, answered = () => true } = {}) {
	const page = await browser.context.newPage();
	await page.setViewportSize({ width, height: 900 });
	await page.addInitScript((value) => {
		if (!sessionStorage.getItem('account-test-seeded')) {
			sessionStorage.setItem('account-test-seeded', '1');
			localStorage.clear();
			localStorage.setItem('tq-manager:theme', value);
		}
	}, theme);
	const native = { token: kept };
	page.native = native;
	await page.exposeFunction('__nativeKeychain', (op, token) => {
		if (op === 'set') native.token = token;
		if (op === 'clear') native.token = null;
		return op === 'get' ? native.token : null;
	});
	await page.exposeFunction('__nativeSignIn', (email, otp) => verifyNatively(native, email, otp, answered));
	await page.addInitScript(fakeShellScript);
	await page.addInitScript(() => {
		window.__fakeShell
			.on('auth_token_get', () => window.__nativeKeychain('get'))
			.on('auth_token_set', (args) => window.__nativeKeychain('set', args.token))
			.on('auth_token_clear', () => window.__nativeKeychain('clear'))
			.on('auth_email_sign_in', (args) => window.__nativeSignIn(args.email, args.otp));
	});
	// The first-run setup stays closed: these tests are about the account.
	await skipFirstRunSetup(page);
	await page.goto(server.origin + path);
	return page;
}

const accountRequests = () => fake.state.requests.map((r) => `${r.method} ${r.path.split('?')[0]}`);

/**
 * A signed-in start gives an account without them the device's language and region. A test that counts the
 * requests of a later step waits for these first: on a busy machine they can land well after the page shows
 * the account, inside the counted window.
 */
async function startWritesLanded() {
	await eventually(
		() => ['/settings/ui.language', '/settings/market.region'].every((key) => fake.state.rows.has(key)),
		true,
		{ within: 30000, message: "the start's writes reach the account" }
	);
}

/** Asks for a code in the open sign-in dialog; gives the dialog once it waits for the code. */
async function askForCode(page, email) {
	await page.locator('[data-slot="sign-in-button"]').click();
	const dialog = page.getByRole('dialog', { name: 'Sign in' });
	await dialog.getByLabel('Email address').fill(email);
	await dialog.getByRole('button', { name: 'Email me a code' }).click();
	// The fake knows the code once the dialog says it was sent: reading it earlier races the request.
	await dialog.getByText(`Enter the code we sent to ${email}.`).waitFor();
	return dialog;
}

/** Signs in with the code the fake sent, and waits for the header's account menu. */
async function signInWithCode(page, email) {
	const dialog = await askForCode(page, email);
	await dialog.getByLabel('Code').fill(fake.state.codes.get(email));
	await dialog.getByRole('button', { name: 'Sign in', exact: true }).click();
	await page.locator('[data-slot="account-button"]').waitFor();
}

describe('signing in', () => {
	it('with an e-mail code keeps the token, carries the tab into the account, and signs out', async () => {
		fake.state.rows.clear();
		const page = await open('/settings?section=characters');
		await page.getByRole('button', { name: 'Sign in' }).first().waitFor();
		// Made while signed out: lives in the tab until the account takes it.
		await page.getByPlaceholder('New crafter name').fill('Alt Smith');
		await page.getByRole('button', { name: 'Add', exact: true }).click();
		await page.locator('[data-slot="character"]', { hasText: 'Alt Smith' }).waitFor();

		await page.locator('[data-slot="sign-in-button"]').click();
		const dialog = page.getByRole('dialog', { name: 'Sign in' });
		await dialog.waitFor();
		await page.screenshot({ path: `${shots}/sign-in-dark-1440.png` });
		await dialog.getByLabel('Email address').fill('  smith@mail.example ');
		await dialog.getByRole('button', { name: 'Email me a code' }).click();
		await dialog.getByText('Enter the code we sent to smith@mail.example.').waitFor();

		await dialog.getByLabel('Code').fill('999999');
		await dialog.getByRole('button', { name: 'Sign in', exact: true }).click();
		await dialog.getByRole('alert').filter({ hasText: 'This code is not right' }).waitFor();

		await dialog.getByLabel('Code').fill(fake.state.codes.get('smith@mail.example'));
		await dialog.getByRole('button', { name: 'Sign in', exact: true }).click();
		await dialog.waitFor({ state: 'detached' });
		await page.locator('[data-slot="account-button"]').waitFor();
		// The native side kept the token; the page does not write it again.
		assert.ok(fake.state.tokens.has(page.native.token));
		assert.equal(await page.evaluate(() => window.__fakeShell.callsOf('auth_token_set').length), 0);
		await eventually(() => [...fake.state.rows.values()].some((row) => row.data?.name === 'Alt Smith'), true, {
			message: 'the character made while signed out reaches the account'
		});

		await page.locator('[data-slot="account-button"]').click();
		const menu = page.locator('[data-slot="account-menu"]');
		await menu.waitFor();
		await page.screenshot({ path: `${shots}/account-menu-dark-1440.png` });
		await menu.getByRole('menuitem', { name: 'Sign out' }).click();
		await page.getByText("Signed out. This tab's copy of your data was erased; your account keeps it.").waitFor();
		await page.locator('[data-slot="sign-in-button"]').waitFor();
		assert.ok(accountRequests().includes('POST /auth/sign-out'));
		assert.equal(await page.evaluate(() => window.__fakeShell.callsOf('auth_token_clear').length), 1);
		assert.equal(page.native.token, null);
		await page.close();
	});

	it('through Discord in the system browser, completed by the deep link, and refuses a late second link', async () => {
		const page = await open('/settings?section=account', { theme: 'light' });
		await page.locator('[data-slot="settings-sign-in"]').click();
		const dialog = page.getByRole('dialog', { name: 'Sign in' });
		await dialog.getByRole('button', { name: 'Continue with Discord' }).click();
		await dialog.getByText('Finish the sign-in in your browser').waitFor();
		const opened = await page.evaluate(() =>
			window.__fakeShell.callsOf('plugin:opener|open_url').map((c) => c.args.url)
		);
		const url = new URL(opened.at(-1));
		assert.equal(url.origin + url.pathname, `${API}/desktop/discord`);
		assert.match(url.searchParams.get('challenge'), /^[A-Za-z0-9_-]{43}$/);

		// The maker's site signs the user in and hands a one-time code back through the deep link.
		fake.state.browserCodes.set('code-1', url.searchParams.get('challenge'));
		await page.evaluate(() => window.__fakeShell.emit('deep-link://new-url', ['tqmanager://auth?code=code-1']));
		await dialog.waitFor({ state: 'detached' });
		await page.getByText('Signed in as player@mail.example').waitFor();
		await page.getByText('Signed in: what your account keeps is now saved on the server.').first().waitFor();
		await page.screenshot({ path: `${shots}/settings-account-light-1440.png` });

		const exchanges = () => accountRequests().filter((r) => r === 'POST /desktop/exchange').length;
		assert.equal(exchanges(), 1);
		await page.evaluate(() => window.__fakeShell.emit('deep-link://new-url', ['tqmanager://auth?code=code-2']));
		await page.waitForTimeout(300);
		assert.equal(exchanges(), 1, 'a link with no sign-in pending is ignored');
		await page.close();
	});

	it('falls back to the tab while the server is down and tells the user', async () => {
		fake.state.healthy = true;
		const page = await open('/settings?section=account');
		await signInWithCode(page, 'player@mail.example');

		await page.locator('[data-tab="characters"]').click();
		await page.locator('[data-slot="character"]').first().waitFor();
		// A write finds the server down: the data source checks again and the banner says nothing is saved.
		fake.state.healthy = false;
		fake.state.script.push({ status: 503, body: { error: 'database-unavailable' } });
		await page.getByPlaceholder('New crafter name').fill('Offline Smith');
		await page.getByRole('button', { name: 'Add', exact: true }).click();
		await page
			.getByText('Server unavailable: nothing you change is saved until it is back.')
			.waitFor({ timeout: 15000 });
		await page.locator('[data-slot="character"]', { hasText: 'Offline Smith' }).waitFor();
		fake.state.healthy = true;
		await page.close();
	});

	it('ends signed in on the desktop when the page is reloaded after the server used the code, its answer lost', async () => {
		let answered = false;
		const page = await open('/settings?section=account', { answered: () => answered });
		const dialog = await askForCode(page, 'reload@mail.example');
		const asked = fake.state.requests.length;
		await dialog.getByLabel('Code').fill(fake.state.codes.get('reload@mail.example'));
		await dialog.getByRole('button', { name: 'Sign in', exact: true }).click();
		// The server has used the code and the native side kept the token; the answer never reaches the page.
		await eventually(() => page.native.token !== null, true);
		answered = true;
		await page.reload();
		await page.getByText('Signed in as reload@mail.example').waitFor({ timeout: 15000 });
		await page.getByText('Signed in: what your account keeps is now saved on the server.').first().waitFor();
		assert.equal(
			accountRequests()
				.slice(asked)
				.filter((r) => r === 'POST /auth/sign-in/email-otp').length,
			1,
			'the server sees the code once'
		);
		assert.ok(fake.state.tokens.has(page.native.token));
		assert.equal(
			await page.evaluate(() => sessionStorage.getItem('tq-manager/signing-in-code')),
			null,
			'the code is not kept once used'
		);
		await page.close();
	});
});

describe('the data of the account on screen', () => {
	it('follows the account: a change made in an outage reaches the server when it is back, and sign-out keeps the copy', async () => {
		fake.state.rows.clear();
		const watched = (baseId, addedAt) => ({ version: 1, data: { baseId, tier: 4, enchant: 0, addedAt } });
		fake.state.rows.set('/watch-items/T4_BAG', watched('T4_BAG', 1));
		fake.state.rows.set('/watch-items/T4_CAPE', watched('T4_CAPE', 2));
		const opened = fake.state.requests.length;
		const page = await open('/prices', { token: 'good-token' });
		const rows = page.locator('[data-slot="price-row"]');
		await eventually(() => rows.count(), 2, { within: 30000, message: "the account's watched items are listed" });
		// Every setting of the page is a row of one collection, read once.
		assert.deepEqual(
			accountRequests()
				.slice(opened)
				.filter((r) => r === 'GET /settings'),
			['GET /settings']
		);
		const banner = page.getByText('Server unavailable: nothing you change is saved until it is back.');

		// The server goes away: the removal is shown at once and waits in the tab.
		fake.state.down = true;
		await rows.first().getByRole('button', { name: 'Remove from the list' }).click();
		await banner.waitFor({ timeout: 15000 });
		await eventually(() => rows.count(), 1);
		const sent = fake.state.requests.length;
		// Back: the browser is online again, the page looks, and the removal is made on the server.
		fake.state.down = false;
		await page.evaluate(() => window.dispatchEvent(new Event('online')));
		await banner.waitFor({ state: 'detached' });
		const watchedOnServer = () => [...fake.state.rows.keys()].filter((key) => key.startsWith('/watch-items/')).join();
		await eventually(watchedOnServer, '/watch-items/T4_CAPE', { message: 'the removal reaches the server' });
		await eventually(
			() =>
				accountRequests()
					.slice(sent)
					.filter((r) => r.startsWith('DELETE'))
					.join(),
			'DELETE /watch-items/T4_BAG'
		);
		assert.equal(await rows.count(), 1);

		// Signed out, the program keeps what the account showed as the device's own copy: no reload, nothing gone.
		await page.locator('[data-slot="account-button"]').click();
		await page.locator('[data-slot="account-menu"]').getByRole('menuitem', { name: 'Sign out' }).click();
		await page.locator('[data-slot="sign-in-button"]').waitFor();
		assert.equal(await rows.count(), 1, 'the account items stay in view after sign-out');
		assert.match(await rows.first().textContent(), /Cape/);

		// Another device watched one more item meanwhile: signing in again shows it, still without a reload.
		fake.state.rows.set('/watch-items/T4_MAIN_SWORD', watched('T4_MAIN_SWORD', 3));
		const signingIn = fake.state.requests.length;
		await signInWithCode(page, 'player@mail.example');
		await eventually(() => rows.count(), 2, { message: 'the account rows are read again after signing in' });
		assert.match(await rows.nth(1).textContent(), /Broadsword/);
		assert.ok(accountRequests().slice(signingIn).includes('GET /watch-items'));
		// Signing out revoked the token on the server: the tests after this one still sign in with it.
		fake.state.tokens.set('good-token', 'acc-1');
		await page.close();
	});
});

describe('the settings of the account on screen', () => {
	it('read a row by its key, and going back to the default in an outage removes the row once the server is back', async () => {
		fake.state.rows.clear();
		fake.state.rows.set('/settings/premium', { version: 3, data: { value: true } });
		const page = await open('/flips', { token: 'good-token' });
		const premium = page.getByRole('switch', { name: 'Premium' });
		await eventually(() => premium.getAttribute('aria-checked'), 'true', {
			within: 30000,
			message: 'the account holds Premium on'
		});

		await startWritesLanded();
		fake.state.down = true;
		await premium.click();
		await page
			.getByText('Server unavailable: nothing you change is saved until it is back.')
			.waitFor({ timeout: 15000 });
		assert.equal(await premium.getAttribute('aria-checked'), 'false');
		const sent = fake.state.requests.length;
		fake.state.down = false;
		await page.evaluate(() => window.dispatchEvent(new Event('online')));
		await eventually(() => fake.state.rows.has('/settings/premium'), false, {
			message: 'the default is no row at all'
		});
		assert.equal(await premium.getAttribute('aria-checked'), 'false');
		// Premium on again is the closing mark: a stray write of the outage would have come before it.
		await premium.click();
		await eventually(() => fake.state.rows.get('/settings/premium')?.data?.value, true);
		assert.deepEqual(
			accountRequests()
				.slice(sent)
				.filter((r) => !r.startsWith('GET')),
			['DELETE /settings/premium', 'PUT /settings/premium']
		);
		await page.close();
	});
});

describe('the dashboard of an account kept on the server', () => {
	const DAY = 86_400_000;
	const now = Date.now();
	function seed() {
		const { state } = fake;
		state.rows.clear();
		state.liveSessions.clear();
		state.summaryAnswers.length = 0;
		const finishedAt = now - 2 * DAY;
		state.rows.set('/launched-crafts/lc-1', {
			version: 1,
			data: {
				characterId: 'main',
				kind: 'crafting',
				name: 'Bags',
				createdAt: finishedAt - DAY,
				finishedAt,
				items: [{ id: 'T4_BAG', made: 4, units: 4, profit: 1200 }],
				profit: 1200,
				cost: 3000,
				focus: 0
			}
		});
		const lot = {
			itemId: 'T4_CAPE',
			quality: 1,
			quantity: 1,
			buy: { kind: 'instantBuy', unitPrice: 1000, city: 'martlock', at: now - 4 * DAY },
			status: 'sold',
			filled: true,
			received: 1,
			fills: [{ quantity: 1, at: now - 4 * DAY }],
			listings: [],
			sales: [
				{
					id: 's',
					kind: 'instantSell',
					unitPrice: 1500,
					quantity: 1,
					city: 'martlock',
					at: now - 3 * DAY,
					premium: true,
					tax: 60
				}
			],
			writeOffs: [],
			orderMoves: [],
			orderId: null,
			source: 'manual',
			overflow: 0,
			closedAt: now - 3 * DAY,
			cost: 1000,
			revenue: 1440,
			fees: 0
		};
		state.rows.set('/flips/lots/manual-1', { version: 1, data: { lot, sources: [] } });
		// Only the server holds the Live session: the page's own sum cannot count it.
		state.liveSessions.set('acc-1', [
			{
				id: 'ls-1',
				startedAt: now - DAY,
				endedAt: now - DAY + 3_600_000,
				segments: [{ durationS: 3600, silver: 7000, fame: 900, player: 'Me' }]
			}
		]);
	}
	const liveLine = (page) => page.locator('[data-slot="dashboard-readout"] div', { hasText: 'Live' }).locator('dd');
	const totalLine = (page) =>
		page.locator('[data-slot="dashboard-readout"] div', { hasText: 'Period total' }).locator('dd');

	it('shows what the server added up, and the page’s own sum when the server’s answer is malformed', async () => {
		seed();
		const summaries = () => fake.state.requests.filter((r) => r.path.startsWith('/dashboard/summary'));
		const page = await open('/dashboard', { theme: 'light', token: 'good-token' });
		// The page first reads the account's collections, which on a loaded machine takes a while.
		await eventually(() => summaries().length > 0, true, { within: 30000, message: 'the dashboard asks the server' });
		const query = new URL(summaries()[0].path, 'http://fake').searchParams;
		assert.deepEqual(
			[query.get('top'), query.get('characterId'), query.has('from'), query.has('to'), query.has('tz')],
			['4', 'main', true, true, true]
		);
		// 1,200 from the launch, 440 from the cape (1,500 less 4 % tax, less 1,000), 7,000 from the session.
		await eventually(() => totalLine(page).textContent(), '+8.64K');
		assert.equal(await liveLine(page).textContent(), '+7K');
		await page.locator('[data-slot="card-live"]').getByText('Sessions', { exact: true }).waitFor();
		await page.screenshot({ path: `${shots}/dashboard-server-light-1440.png`, fullPage: true });

		// A broken answer is never shown: the page falls back to its own records and says why.
		const good = await (
			await fetch(`${fake.origin}${summaries().at(-1).path}`, { headers: { authorization: 'Bearer good-token' } })
		).json();
		for (let i = 0; i < 4; i++) fake.state.summaryAnswers.push({ ...good, series: 'garbage' });
		await page.getByRole('button', { name: '7 days' }).click();
		await page.getByText('These figures could not be read from the server. Try again in a moment.').waitFor();
		await eventually(() => totalLine(page).textContent(), '+1.64K');
		assert.equal(await liveLine(page).textContent(), '0');
		await page.screenshot({ path: `${shots}/dashboard-server-fallback-light-1440.png`, fullPage: true });
		await page.close();
	});
});
