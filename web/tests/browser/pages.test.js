// The built page in Debian's Chromium, served as the desktop shell serves it and under its real policy.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import {
	eventually,
	ITEM_IMAGE_HOST,
	LOCALE_PREFIXES,
	MARKET_DATA_HOST,
	message,
	navigateInPage,
	skipFirstRunSetup,
	usePageBed
} from '../browser.js';

const bed = usePageBed({
	hosts: { connect: [MARKET_DATA_HOST], frame: [], img: [ITEM_IMAGE_HOST] },
	itemImages: true,
	emptyMarketData: true,
	fakeShell: true
});

/** Opens a page and collects console errors, page errors and policy violations while it runs. */
async function open(path, { desktop = false } = {}) {
	const page = await bed.browser.context.newPage();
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
	if (desktop) await page.addInitScript(bed.fakeShellScript);
	await skipFirstRunSetup(page);
	await page.goto(bed.server.origin + path);
	return { page, problems };
}

function assertClean(problems) {
	assert.deepEqual(problems, []);
	assert.deepEqual(bed.server.violations, []);
}

describe('the built page', () => {
	it('renders a tool page in the web mode with the desktop note', async () => {
		const { page, problems } = await open('/crafting');
		await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
		assert.equal(await page.locator('h1').textContent(), 'Crafting');
		assert.equal(
			(await page.locator('[data-slot="page-header"] [data-slot="desktop-note"]').textContent()).trim(),
			`Desktop app recommended: ${message('en-US', 'seo.crafting.desktop')}`
		);
		await eventually(() => page.title(), 'Crafting — Tolvane Manager');
		// The start page offers a web visitor the desktop program: this system's build first, the others after.
		const downloads = page.locator('[data-slot="download-links"]');
		await eventually(
			async () => (await downloads.locator('a').first().textContent()).trim(),
			'Download the desktop app · Linux (.deb)'
		);
		assert.deepEqual(await downloads.locator('p a').allTextContents(), [
			'Windows',
			'macOS (Apple silicon)',
			'macOS (Intel)'
		]);
		assert.match(await downloads.locator('a').first().getAttribute('href'), /\/download\/tq-manager_amd64\.deb$/);
		assertClean(problems);
		await page.close();
	});

	it('renders a tool page in the desktop mode through the fake shell', async () => {
		const { page, problems } = await open('/live/pve', { desktop: true });
		await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
		assert.equal(await page.locator('h1').textContent(), 'Open-world PvE');
		assert.equal(await page.locator('[data-slot="page-header"]').count(), 1);
		assert.equal(await page.locator('[data-slot="desktop-note"]').count(), 0);
		assert.equal(await page.evaluate(() => typeof window.__TQ_SHELL__?.receive), 'function');
		await page.goto(`${bed.server.origin}/crafting`);
		await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
		assert.equal(
			await page.locator('[data-slot="download-links"]').count(),
			0,
			'the program offers no download of itself'
		);
		assertClean(problems);
		await page.close();
	});

	// Every address serves the same page, whose router draws the route: after the first load the routes are
	// reached through the router, as the page's own links reach them.
	it('renders every route of the table with its title', async () => {
		const { page, problems } = await open('/');
		await page.waitForURL('**/crafting');
		await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
		const tools = [
			['battles', 'nav.battles'],
			['crafting', 'nav.crafting'],
			['dashboard', 'nav.dashboard'],
			['farming', 'nav.farming'],
			['flips', 'nav.flips'],
			['guild', 'nav.guild'],
			['islands', 'nav.islands'],
			['journal', 'nav.journal'],
			['labor', 'nav.labor'],
			['live/dungeons', 'nav.liveDungeons'],
			['live/gathering', 'nav.liveGathering'],
			['live/loot', 'nav.liveLoot'],
			['live/pve', 'nav.livePve'],
			['live/pvp', 'nav.livePvp'],
			['live/stream', 'nav.liveStream'],
			['live/summary', 'nav.liveSummary'],
			['maps', 'nav.maps'],
			['prices', 'nav.prices'],
			['production', 'nav.production'],
			['profile', 'nav.profile'],
			['refining', 'nav.refining'],
			['settings', 'settings.title'],
			['toolbox', 'nav.toolbox']
		];
		for (const [path, titleKey] of tools) {
			await navigateInPage(page, `/${path}`, { ready: '[data-slot="tool-frame"][data-state="loaded"]' });
			await eventually(() => page.locator('main h1').textContent(), message('en-US', titleKey), { message: path });
		}
		for (const [path, title] of [
			['/guides', message('en-US', 'seo.guides.title')],
			['/guides/crafting-profit', 'Crafting profit, step by step'],
			['/privacy', message('en-US', 'privacy.title')]
		]) {
			await navigateInPage(page, path, { ready: 'main h1' });
			await eventually(() => page.locator('main h1').textContent(), title, { message: path });
		}
		await navigateInPage(page, '/dev/ui', { ready: '[data-slot="gallery"]' });
		assertClean(problems);
		await page.close();
	});

	it('answers a guide that does not exist with the page a user can leave', async () => {
		const { page } = await open('/guides/no-such-guide');
		const error = page.locator('[data-slot="error-page"]');
		await eventually(() => error.locator('h1').textContent(), message('en-US', 'common.error.notFoundTitle'));
		const text = await error.textContent();
		assert.match(text, /^\s*404/);
		assert.ok(text.includes(message('en-US', 'common.error.notFoundBody')), text);
		assert.equal(await error.locator('a').textContent(), message('en-US', 'common.error.backHome'));
		assert.equal(await page.locator('[data-slot="shell"]').count(), 1);
		await page.close();
	});

	it('reads the saved UI locale from the desktop store files at boot', async () => {
		const { page, problems } = await open('/crafting', { desktop: true });
		await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
		const calls = await page.evaluate(() =>
			window.__fakeShell.calls.map((c) => ({ command: c.command, args: c.args }))
		);
		assert.ok(calls.some((c) => c.command === 'plugin:store|load' && c.args.path === 'tq-manager-store.json'));
		assert.ok(calls.some((c) => c.command === 'plugin:store|get' && c.args.key === 'tq-manager:ui-locale'));
		assertClean(problems);
		await page.close();
	});

	it('renders every locale route in its language, Arabic right to left', async () => {
		const { page, problems } = await open('/');
		for (const [prefix, folder] of LOCALE_PREFIXES) {
			await page.goto(`${bed.server.origin}${prefix ? `/${prefix}` : ''}/toolbox`);
			await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
			await eventually(() => page.locator('main h1').textContent(), message(folder, 'nav.toolbox'), {
				message: `h1 of /${prefix}`
			});
			const { lang, dir, skip } = await page.evaluate(() => ({
				lang: document.documentElement.lang,
				dir: document.documentElement.dir,
				skip: document.querySelector('a[href="#main"]')?.textContent?.trim()
			}));
			assert.equal(lang, folder, prefix);
			assert.equal(dir, prefix === 'ar' ? 'rtl' : 'ltr', prefix);
			assert.equal(skip, message(folder, 'nav.skip'), `skip link of /${prefix}`);
		}
		assertClean(problems);
		await page.close();
	});
});
