// The built page in Debian's Chromium, served as the desktop shell serves it and under its real policy.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { buildFakeShellScript, eventually, launchBrowser } from '../browser.js';
import { startStaticServer } from '../static-server.js';

const root = fileURLToPath(new URL('../../build', import.meta.url));
const PREFIXES = ['', 'fr', 'de', 'es', 'it', 'ru', 'pl', 'pt-br', 'zh-cn', 'zh-tw', 'ja', 'ko', 'tr', 'ar', 'id'];

let server;
let browser;
let fakeShellScript;

before(async () => {
	server = await startStaticServer(root);
	browser = await launchBrowser();
	fakeShellScript = await buildFakeShellScript();
});

after(async () => {
	await browser?.close();
	await server?.close();
});

/** Opens a page and collects console errors, page errors and policy violations while it runs. */
async function open(path, { desktop = false } = {}) {
	const page = await browser.context.newPage();
	const problems = [];
	page.on('console', (message) => {
		if (message.type() === 'error') problems.push(`console: ${message.text()}`);
	});
	page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
	await page.addInitScript(() => {
		document.addEventListener('securitypolicyviolation', (event) => {
			console.error(`policy violation: ${event.violatedDirective} ${event.blockedURI}`);
		});
	});
	if (desktop) await page.addInitScript(fakeShellScript);
	await page.goto(server.origin + path);
	return { page, problems };
}

function assertClean(problems) {
	assert.deepEqual(problems, []);
	assert.deepEqual(server.violations, []);
}

describe('the built page', () => {
	it('renders a tool page in the web mode with the desktop note', async () => {
		const { page, problems } = await open('/crafting');
		await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
		assert.equal(await page.locator('h1').textContent(), 'Crafting');
		assert.match(await page.locator('[data-slot="tool-header"]').textContent(), /Desktop app recommended/);
		await eventually(() => page.title(), 'Crafting — Tolvane Manager');
		assertClean(problems);
		await page.close();
	});

	it('renders a tool page in the desktop mode through the fake shell', async () => {
		const { page, problems } = await open('/live/pve', { desktop: true });
		await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
		assert.equal(await page.locator('h1').textContent(), 'Open-world PvE');
		assert.doesNotMatch(await page.locator('[data-slot="tool-header"]').textContent(), /Desktop app/);
		assert.equal(await page.evaluate(() => typeof window.__TQ_SHELL__?.receive), 'function');
		assertClean(problems);
		await page.close();
	});

	it('renders every route of the table', async () => {
		const { page, problems } = await open('/');
		const tools = ['battles', 'crafting', 'dashboard', 'farming', 'flips', 'guild', 'islands', 'journal', 'labor',
			'live/dungeons', 'live/gathering', 'live/loot', 'live/pve', 'live/pvp', 'live/stream', 'live/summary', 'maps',
			'prices', 'production', 'profile', 'refining', 'settings', 'toolbox'];
		for (const path of tools) {
			await page.goto(`${server.origin}/${path}`);
			await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
			assert.ok((await page.locator('h1').textContent()).length > 0, path);
		}
		for (const path of ['/', '/guides', '/guides/first-steps', '/privacy', '/dev/ui']) {
			await page.goto(server.origin + path);
			await page.waitForLoadState('networkidle');
		}
		assert.equal(await page.locator('[data-slot="gallery"]').count(), 1);
		assertClean(problems);
		await page.close();
	});

	it('reads the saved UI locale from the desktop store files at boot', async () => {
		const { page, problems } = await open('/crafting', { desktop: true });
		await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
		const calls = await page.evaluate(() => window.__fakeShell.calls.map((c) => ({ command: c.command, args: c.args })));
		assert.ok(calls.some((c) => c.command === 'plugin:store|load' && c.args.path === 'tq-manager-store.json'));
		assert.ok(calls.some((c) => c.command === 'plugin:store|get' && c.args.key === 'tq-manager:ui-locale'));
		assertClean(problems);
		await page.close();
	});

	it('renders every locale route, Arabic right to left', async () => {
		const { page, problems } = await open('/');
		for (const prefix of PREFIXES) {
			await page.goto(`${server.origin}${prefix ? `/${prefix}` : ""}/toolbox`);
			await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
			const { lang, dir, title } = await page.evaluate(() => ({
				lang: document.documentElement.lang,
				dir: document.documentElement.dir,
				title: document.querySelector('h1')?.textContent ?? ''
			}));
			assert.equal(dir, prefix === 'ar' ? 'rtl' : 'ltr', prefix);
			assert.ok(title.length > 0, `title of /${prefix}`);
			if (prefix === 'ar') assert.equal(lang, 'ar-SA');
			if (prefix === 'pt-br') assert.equal(lang, 'pt-BR');
		}
		assertClean(problems);
		await page.close();
	});
});
