// The page's frame in Debian's Chromium: shell, navigation, menus and dialogs, errors, close handling.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import {
	ITEM_IMAGE_HOST,
	LOCALE_PREFIXES,
	MARKET_DATA_HOST,
	eventually,
	launchBrowser,
	message,
	navigateInPage,
	skipFirstRunSetup,
	usePageBed
} from '../browser.js';

// The frame's screenshots stay in the test output for a person to look at.
const shots = process.env.TQ_SCREENSHOTS ?? fileURLToPath(new URL('../../test-results/screenshots', import.meta.url));

/** Every route of the route table, as the navigation names them (the guide and root are checked apart). */
const NAV_ROUTES = [
	'dashboard',
	'production',
	'crafting',
	'refining',
	'farming',
	'labor',
	'prices',
	'flips',
	'maps',
	'toolbox',
	'islands',
	'journal',
	'live/summary',
	'live/pve',
	'live/pvp',
	'live/gathering',
	'live/dungeons',
	'live/loot',
	'live/stream',
	'profile',
	'guild',
	'battles',
	'guides',
	'settings'
];
const ALL_PAGES = [
	'dashboard',
	'production',
	'crafting',
	'refining',
	'farming',
	'labor',
	'prices',
	'flips',
	'maps',
	'toolbox',
	'islands',
	'journal',
	'live-summary',
	'live-pve',
	'live-pvp',
	'live-gathering',
	'live-dungeons',
	'live-loot',
	'live-stream',
	'profile',
	'guild',
	'battles'
];

const bed = usePageBed({
	hosts: { connect: [MARKET_DATA_HOST], frame: [], img: [ITEM_IMAGE_HOST] },
	itemImages: true,
	emptyMarketData: true,
	fakeShell: true,
	shots
});

async function open(
	path,
	{ desktop = false, theme, width = 1440, height = 900, storage = {}, context = bed.browser.context, shell } = {}
) {
	const page = await context.newPage();
	await page.setViewportSize({ width, height });
	const problems = [];
	page.on('console', (message) => {
		if (message.type() === 'error') problems.push(`console: ${message.text()}`);
	});
	page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
	const values = { ...storage, ...(theme ? { 'tq-manager:theme': theme } : {}) };
	await page.addInitScript((entries) => {
		// The profile is shared by every page of the run: each test starts from empty storage.
		if (sessionStorage.getItem('frame-test-seeded')) return;
		sessionStorage.setItem('frame-test-seeded', '1');
		localStorage.clear();
		for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
	}, values);
	if (desktop) await page.addInitScript(bed.fakeShellScript);
	// What the fake program does differently, set up before the page starts.
	if (shell) await page.addInitScript(shell);
	await skipFirstRunSetup(page);
	await page.goto(bed.server.origin + path);
	return { page, problems };
}

const shell = (page) => page.locator('[data-slot="shell"]');
const shot = async (page, name) => shots && page.screenshot({ path: `${shots}/${name}.png`, fullPage: true });

describe('the frame', () => {
	it('draws the frame in dark and light, and the toggle switches and keeps the theme', async () => {
		for (const theme of ['dark', 'light']) {
			for (const [prefix, width, height] of [
				['ja', 390, 844],
				['ar', 390, 844],
				['', 390, 844],
				['ja', 1440, 900]
			]) {
				const other = await open(`/${prefix}${prefix ? '/' : ''}crafting`, { theme, width, height });
				await other.page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
				await shot(other.page, `frame-${theme}-${prefix || 'en'}-${width}`);
				await other.page.close();
			}
			const { page, problems } = await open('/crafting', { theme });
			await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
			assert.equal(await page.evaluate(() => document.documentElement.classList.contains('dark')), theme === 'dark');
			assert.equal(await shell(page).getAttribute('data-layout'), 'tool');
			await shot(page, `frame-${theme}`);
			await page.locator('[data-slot="theme-toggle"]').click();
			const flipped = theme === 'dark' ? 'light' : 'dark';
			await eventually(() => page.evaluate(() => localStorage.getItem('tq-manager:theme')), flipped);
			await eventually(() => page.evaluate(() => document.documentElement.style.colorScheme), flipped);
			assert.deepEqual(problems, []);
			await page.close();
		}
	});

	it('shows the sidebar at desktop width, and the bottom bar with five items and "More" at phone width', async () => {
		const wide = await open('/crafting');
		await wide.page.locator('[data-slot="sidebar"]').waitFor();
		assert.equal(await wide.page.locator('[data-slot="bottom-bar"]').isVisible(), false);
		const current = wide.page.locator('[data-slot="sidebar"] a[aria-current="page"]');
		assert.equal(await current.getAttribute('data-nav-id'), 'crafting');
		await wide.page.close();

		const narrow = await open('/crafting', {
			width: 390,
			height: 844,
			storage: { 'tq-manager:nav-favorites': '["flips"]' }
		});
		const bar = narrow.page.locator('[data-slot="bottom-bar"]');
		await bar.waitFor();
		assert.equal(await narrow.page.locator('[data-slot="sidebar"]').isVisible(), false);
		assert.deepEqual(await bar.locator('a').evaluateAll((links) => links.map((a) => a.dataset.navId)), [
			'flips',
			'dashboard',
			'production',
			'crafting',
			'refining'
		]);
		await shot(narrow.page, 'frame-phone');
		assert.deepEqual(narrow.problems, []);
		await narrow.page.close();
	});

	it('shows whole labels in the bottom bar in every locale, and no footer beside it', async () => {
		const { page, problems } = await open('/crafting', { width: 390, height: 844 });
		await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
		// Each locale's address is reached through the page's router, as a link reaches it: the same frame draws
		// every locale without the whole program loading fifteen times.
		for (const [prefix, folder] of LOCALE_PREFIXES) {
			await navigateInPage(page, `${prefix ? `/${prefix}` : ''}/crafting`, { lang: folder });
			await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
			// On fresh storage the bar holds the first five pages of the navigation, in its order.
			const expected = ['dashboard', 'production', 'crafting', 'refining', 'farming', 'more'].map((k) =>
				message(folder, `nav.${k}`)
			);
			await eventually(() => page.locator('[data-slot="bottom-bar-label"]').allTextContents(), expected, {
				message: prefix
			});
			const cut = await page
				.locator('[data-slot="bottom-bar-label"]')
				.evaluateAll((labels) =>
					labels
						.filter((l) => l.scrollWidth > l.clientWidth + 1 || l.scrollHeight > l.clientHeight + 1)
						.map((l) => l.textContent)
				);
			assert.deepEqual(cut, [], `labels cut in /${prefix}`);
			// Header and bar leave the page most of the screen.
			const chrome = await page.evaluate(() => {
				const style = getComputedStyle(document.querySelector('[data-slot="shell"]'));
				return parseFloat(style.getPropertyValue('--shell-top')) + parseFloat(style.getPropertyValue('--shell-bottom'));
			});
			assert.ok(chrome <= 140, `header and bar take ${chrome} px in /${prefix}`);
		}
		assert.equal(await page.locator('[data-slot="footer"]').isVisible(), false);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('ends the "More" sheet with the footer', async () => {
		const { page, problems } = await open('/crafting', { width: 390, height: 844 });
		await page.locator('[data-slot="bottom-bar-more"]').click();
		const footer = page.locator('[data-slot="more-sheet"] [data-slot="sheet-footer"]');
		await footer.waitFor();
		assert.match(await footer.textContent(), /Tolvane Manager\s*v1\.0\.0/);
		assert.ok((await footer.textContent()).includes(message('en-US', 'header.footer.notice')));
		assert.equal(await footer.locator('a[href="/privacy"]').textContent(), message('en-US', 'header.footer.privacy'));
		await eventually(
			() =>
				footer
					.locator('[data-slot="capture-status"]')
					.textContent()
					.then((text) => text.trim()),
			message('en-US', 'header.footer.off')
		);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('keeps the language of a prefixed address through a plain link and a reload', async () => {
		const { page, problems } = await open('/ar/crafting');
		await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
		await page.locator('[data-slot="sidebar"] a[data-nav-id="refining"]').click();
		await page.waitForURL('**/refining');
		await eventually(() => page.locator('main h1').textContent(), message('ar-SA', 'nav.refining'));
		assert.equal(await page.evaluate(() => document.documentElement.dir), 'rtl');
		await page.reload();
		await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
		await eventually(() => page.locator('main h1').textContent(), message('ar-SA', 'nav.refining'));
		assert.deepEqual(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir]), [
			'ar-SA',
			'rtl'
		]);
		// A language chosen on a prefixed address moves the address to the new prefix, and is kept.
		await page.goto(`${bed.server.origin}/ar/refining`);
		await page.locator('[data-slot="language-button"]').click();
		await page.locator('[data-slot="language-menu"] [role="menuitemradio"][lang="ja-JP"]').click();
		await page.waitForURL('**/ja/refining');
		await page.goto(`${bed.server.origin}/crafting`);
		await eventually(() => page.locator('main h1').textContent(), message('ja-JP', 'nav.crafting'));
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('tells that the sidebar scrolls when its sections do not fit the window', async () => {
		const { page, problems } = await open('/crafting', { width: 1440, height: 700 });
		const hint = page.locator('[data-slot="sidebar-more-below"]');
		await hint.waitFor();
		await page.locator('[data-slot="sidebar-scroll"]').evaluate((list) => list.scrollTo(0, list.scrollHeight));
		await hint.waitFor({ state: 'detached' });
		await page.setViewportSize({ width: 1440, height: 1400 });
		await eventually(() => page.locator('[data-slot="sidebar-scroll"]').getAttribute('data-more-below'), 'false');
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('opens the "More" sheet, closes it with Escape and when a link is chosen', async () => {
		const { page, problems } = await open('/crafting', { width: 390, height: 844 });
		const more = page.locator('[data-slot="bottom-bar-more"]');
		await more.waitFor();
		await more.hover();
		const sheetMs = await page.evaluate(async () => {
			const button = document.querySelector('[data-slot="bottom-bar-more"]');
			button.focus();
			const began = performance.now();
			button.click();
			while (!document.querySelector('[data-slot="more-sheet"]')) await new Promise((r) => requestAnimationFrame(r));
			return performance.now() - began;
		});
		const sheet = page.locator('[data-slot="side-panel"]');
		await sheet.waitFor();
		const box = await sheet.boundingBox();
		assert.ok(box.height <= 844 * 0.85 + 1, `sheet height ${box.height}`);
		await shot(page, 'more-sheet');
		await page.keyboard.press('Escape');
		await sheet.waitFor({ state: 'detached' });
		await eventually(() => page.evaluate(() => document.activeElement?.dataset.slot), 'bottom-bar-more');
		await more.click();
		await page.locator('[data-slot="more-sheet"] a[data-nav-id="toolbox"]').click();
		await page.waitForURL('**/toolbox');
		await sheet.waitFor({ state: 'detached' });
		console.log(`# time to open the "More" sheet: ${sheetMs.toFixed(1)} ms`);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('springs the "More" sheet back after a short drag of its header, and dismisses it after a long one', async () => {
		const { page, problems } = await open('/crafting', { width: 390, height: 844 });
		const more = page.locator('[data-slot="bottom-bar-more"]');
		const sheet = page.locator('[data-slot="side-panel"]');
		const header = page.locator('[data-slot="side-panel-header"]');
		const drag = async (by) => {
			const box = await header.boundingBox();
			const x = box.x + 60;
			const y = box.y + box.height / 2;
			await page.mouse.move(x, y);
			await page.mouse.down();
			await page.mouse.move(x, y + by, { steps: 12 });
			await page.mouse.up();
		};
		await more.click();
		await sheet.waitFor();
		// Past its slide in.
		await page.waitForFunction(() => document.querySelector('[data-slot="side-panel"]').getAnimations().length === 0);
		const rest = (await sheet.boundingBox()).y;
		await drag(60);
		await page.waitForFunction(() => !document.querySelector('[data-slot="side-panel"]')?.style.transform);
		assert.ok(Math.abs((await sheet.boundingBox()).y - rest) < 1, 'the sheet is back in its place');
		await drag(500);
		await sheet.waitFor({ state: 'detached' });
		assert.equal(await page.locator('[data-slot="more-sheet"]').count(), 0);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('reaches every route of the route table from the navigation', async () => {
		const visible = JSON.stringify({ visible: ALL_PAGES, known: ALL_PAGES });
		const { page, problems } = await open('/crafting', { storage: { 'tq-manager:nav-pages': visible } });
		for (const to of NAV_ROUTES) {
			await page.locator(`[data-slot="sidebar"] a[href="/${to}"]`).click();
			await page.waitForURL(`**/${to}`);
			await page.locator('main h1').first().waitFor();
			const current = await page.locator('[data-slot="sidebar"] a[aria-current="page"]').getAttribute('href');
			assert.equal(current, `/${to}`);
		}
		await page.locator('[data-slot="footer"] a[href="/privacy"]').click();
		await page.waitForURL('**/privacy');
		await eventually(() => page.locator('main h1').textContent(), 'Privacy policy');
		await page.locator('[data-slot="footer"] a[href="/guides"]').click();
		await page.locator('[data-slot="guide-list"] a').first().click();
		await page.waitForURL('**/guides/crafting-profit');
		await eventually(() => page.locator('main h1').textContent(), 'Crafting profit, step by step');
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('keeps the sidebar of the page layout clear of the sticky footer', async () => {
		const { page, problems } = await open('/privacy', { height: 700 });
		await page.locator('main h1').waitFor();
		for (const scroll of [0, 1200]) {
			await page.evaluate((y) => window.scrollTo(0, y), scroll);
			const sidebar = await page.locator('[data-slot="sidebar"]').boundingBox();
			const footer = await page.locator('[data-slot="footer"]').boundingBox();
			assert.ok(
				sidebar.y + sidebar.height <= footer.y + 0.5,
				`sidebar ends at ${sidebar.y + sidebar.height}, footer starts at ${footer.y}`
			);
			assert.ok(await page.locator('[data-slot="sidebar-toggle"]').isVisible());
		}
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('moves the page header actions under the title on a phone, rather than squeezing the title', async () => {
		const { page, problems } = await open('/dev/ui', { width: 390, height: 844 });
		const header = page.locator('[data-slot="page-header"]').first();
		await header.waitFor();
		const title = await header.locator('h1').boundingBox();
		const about = await header.locator('[data-slot="page-header-about"]').boundingBox();
		assert.ok(about.y >= title.y + title.height, 'the actions sit below the title');
		assert.ok(title.width > 250, `title ${title.width} px wide`);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('replaces the root by the crafting tool without a history entry', async () => {
		const { page, problems } = await open('/privacy');
		await page.locator('main h1').waitFor();
		await page.goto(bed.server.origin + '/');
		await page.waitForURL('**/crafting');
		await page.goBack();
		await page.waitForURL('**/privacy');
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('shows the 404 page inside the frame for an unknown prefix and an unknown guide', async () => {
		const { page } = await open('/xx/crafting');
		const error = page.locator('[data-slot="error-page"]');
		await error.locator('h1', { hasText: 'Page not found' }).waitFor();
		assert.match(await error.textContent(), /404\s*Page not found/);
		assert.equal(await page.title(), 'Tolvane Manager — Page not found');
		assert.equal(await page.locator('meta[name="robots"]').getAttribute('content'), 'noindex');
		await shell(page).waitFor();
		await page.goto(bed.server.origin + '/guides/no-such-guide');
		await error.locator('h1', { hasText: 'Page not found' }).waitFor();
		assert.match(await error.textContent(), /404/);
		await page.locator('[data-slot="error-page"] a').click();
		await page.waitForURL('**/crafting');
		await page.close();
	});

	it('lists the English guides with a note in German and the French ones without it', async () => {
		const { page, problems } = await open('/de/guides');
		await page.locator('[data-slot="guide-list"]').waitFor();
		assert.equal(await page.locator('[data-slot="english-only"]').count(), 1);
		assert.match(await page.locator('[data-slot="guide-list"]').textContent(), /Crafting profit, step by step/);
		await page.goto(bed.server.origin + '/fr/guides');
		await page.locator('[data-slot="guide-list"]').waitFor();
		assert.equal(await page.locator('[data-slot="english-only"]').count(), 0);
		assert.match(await page.locator('[data-slot="guide-list"]').textContent(), /Le profit de l'artisanat/);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('lays Arabic out right to left, the sidebar at the start', async () => {
		const { page, problems } = await open('/ar/crafting');
		await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
		assert.equal(await page.evaluate(() => document.documentElement.dir), 'rtl');
		const sidebar = await page.locator('[data-slot="sidebar"]').boundingBox();
		const main = await page.locator('#main').boundingBox();
		assert.ok(sidebar.x > main.x, 'the sidebar stands on the right');
		assert.equal(await page.locator('[data-slot="titlebar"]').count(), 0);
		await shot(page, 'frame-arabic');
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('frame behaviour', () => {
	it('follows the system theme while the preference is "system", and not once it is explicit', async () => {
		const { page, problems } = await open('/crafting', { storage: { 'tq-manager:theme': 'system' } });
		await page.locator('[data-slot="theme-toggle"]').waitFor();
		const dark = () => page.evaluate(() => document.documentElement.classList.contains('dark'));
		await page.emulateMedia({ colorScheme: 'light' });
		await page.waitForFunction(() => !document.documentElement.classList.contains('dark'));
		await page.emulateMedia({ colorScheme: 'dark' });
		await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
		await page.locator('[data-slot="theme-toggle"]').click();
		await eventually(dark, false);
		await page.emulateMedia({ colorScheme: 'dark' });
		await page.emulateMedia({ colorScheme: 'light' });
		await page.emulateMedia({ colorScheme: 'dark' });
		assert.equal(await dark(), false);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('turns an unreadable saved value into a toast that stays until clicked', async () => {
		const { page } = await open('/crafting', { storage: { 'tq-manager:nav-favorites': '{not json' } });
		const toast = page.locator('[data-slot="toast"]');
		await toast.waitFor();
		assert.match(await toast.textContent(), /A saved setting could not be read/);
		assert.equal(await toast.getAttribute('title'), 'Dismiss');
		assert.ok(
			await page.evaluate(() =>
				Object.keys(localStorage).some((k) => k.startsWith('tq-manager:nav-favorites:corrupt-'))
			)
		);
		await page.waitForTimeout(300);
		await toast.click();
		await toast.waitFor({ state: 'detached' });
		await page.close();
	});

	it('keeps the sync button disabled without a price source', async () => {
		const { page, problems } = await open('/crafting');
		const sync = page.locator('[data-slot="sync"]');
		await sync.waitFor();
		assert.equal(await sync.getAttribute('data-state'), 'off');
		assert.equal(await page.locator('[data-slot="sync-button"]').isDisabled(), true);
		assert.equal(await sync.locator('[title]').first().getAttribute('title'), "Prices can't be loaded on this page");
		assert.equal(await page.locator('[data-slot="sync-dot"]').getAttribute('data-tone'), 'faint');
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('collapses the sidebar to an icon rail and keeps it so', async () => {
		const { page, problems } = await open('/crafting');
		await page.locator('[data-slot="sidebar-toggle"]').click();
		const sidebar = page.locator('[data-slot="sidebar"]');
		await eventually(() => sidebar.getAttribute('data-collapsed'), 'true');
		assert.equal(
			await page.locator('[data-slot="sidebar"] a[data-nav-id="refining"]').getAttribute('title'),
			'Refining'
		);
		await page.waitForFunction(() => localStorage.getItem('tq-manager:sidebar-collapsed') === 'true');
		await page.reload();
		await page.locator('[data-slot="sidebar"][data-collapsed="true"]').waitFor();
		await shot(page, 'frame-rail');
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('pages the data table, handing the focus on when a pager button turns off', async () => {
		const { page, problems } = await open('/dev/ui');
		const table = page.locator('[data-slot="data-table"]').first();
		await table.waitFor();
		const next = table.locator('[data-slot="pager-next"]');
		const rows = () => table.locator('[data-slot="data-table-row"]').count();
		const focused = () => page.evaluate(() => document.activeElement?.dataset.slot);
		await eventually(rows, 5);
		await next.focus();
		await page.keyboard.press('Enter');
		await eventually(() => table.locator('[data-slot="pager-page"]').textContent(), 'Page 2 of 3');
		// Paging on with the keyboard: the button keeps the focus.
		await eventually(focused, 'pager-next');
		await page.keyboard.press('Enter');
		await eventually(rows, 2);
		await eventually(() => next.isDisabled(), true);
		await eventually(focused, 'pager-previous');
		await eventually(() => table.locator('[aria-live="polite"]').textContent(), 'Page 3 of 3, rows 11–12 of 12');
		const header = table.locator('th', { hasText: 'City' }).locator('button');
		await header.click();
		await eventually(() => table.locator('th', { hasText: 'City' }).getAttribute('aria-sort'), 'ascending');
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('the data table', () => {
	it('opens a row from the button of its first cell, by keyboard or by a click anywhere on the row', async () => {
		for (const [width, height, part] of [
			[1440, 900, 'data-table-row'],
			[390, 844, 'data-table-card']
		]) {
			const { page, problems } = await open('/dev/ui', { width, height });
			const table = page.locator('[data-slot="data-table"]').first();
			const action = table.locator('[data-slot="data-table-row-action"]').first();
			await action.waitFor();
			assert.equal(
				await table.locator(`[data-slot="${part}"][role], [data-slot="${part}"][tabindex]`).count(),
				0,
				'rows keep their own role'
			);
			assert.equal(await action.getAttribute('aria-expanded'), 'false');
			await action.focus();
			await page.keyboard.press('Enter');
			await eventually(() => action.getAttribute('aria-expanded'), 'true');
			await page.keyboard.press(' ');
			await eventually(() => action.getAttribute('aria-expanded'), 'false');
			// A click on the row away from its controls works as the button does.
			await table
				.locator(`[data-slot="${part}"]`)
				.first()
				.locator(part === 'data-table-row' ? 'td >> nth=2' : 'dd >> nth=0')
				.click();
			await eventually(() => action.getAttribute('aria-expanded'), 'true');
			if (width < 1000)
				assert.equal(
					await page
						.locator('label:has([data-slot="data-table-sort"])')
						.first()
						.innerText()
						.then((t) => t.split('\n')[0]),
					'Sort by'
				);
			assert.deepEqual(problems, []);
			await page.close();
		}
	});
});

describe('keyboard use', () => {
	it('works the language and region menu with the keyboard', async () => {
		const { page, problems } = await open('/crafting');
		const button = page.locator('[data-slot="language-button"]');
		await button.waitFor();
		await button.focus();
		await page.keyboard.press('Enter');
		const menu = page.locator('[data-slot="language-menu"]');
		await menu.waitFor();
		assert.equal(await menu.locator('[role="menuitemradio"]').count(), 3 + 15);
		// No tooltip of the button over the menu's first heading while it is open.
		assert.equal(await button.getAttribute('title'), null);
		// The first item is the first region: move to "America" and choose it.
		await page.keyboard.press('ArrowDown');
		await page.keyboard.press('ArrowDown');
		await page.keyboard.press('Enter');
		await page.waitForFunction(() => localStorage.getItem('tq-manager:region') === '"america"');
		if (await menu.isVisible()) await page.keyboard.press('Escape');
		await menu.waitFor({ state: 'detached' });
		await eventually(() => page.evaluate(() => document.activeElement?.dataset.slot), 'language-button');
		assert.match(await button.getAttribute('aria-label'), /English · America/);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('changes the language from the menu and reloads the texts in it', async () => {
		const { page, problems } = await open('/crafting');
		await page.locator('[data-slot="language-button"]').click();
		await page.locator('[data-slot="language-menu"] [role="menuitemradio"][lang="fr-FR"]').click();
		await page.waitForFunction(() => document.documentElement.lang === 'fr-FR');
		await page.locator('main h1', { hasText: 'Artisanat' }).waitFor();
		assert.equal(await page.evaluate(() => localStorage.getItem('tq-manager:ui-locale')), '"FR-FR"');
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('opens and closes a dialog with the keyboard, the focus coming back to its trigger', async () => {
		const { page, problems } = await open('/dev/ui');
		const trigger = page.locator('[data-slot="gallery-open-modal"]');
		await trigger.waitFor();
		await trigger.focus();
		const dialogMs = await page.evaluate(async () => {
			const began = performance.now();
			document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
			document.activeElement.click();
			while (!document.querySelector('[data-slot="modal"]')) await new Promise((r) => requestAnimationFrame(r));
			return performance.now() - began;
		});
		const dialog = page.locator('[data-slot="modal"]');
		await dialog.waitFor();
		assert.equal(await dialog.getAttribute('role'), 'dialog');
		const focusInModal = () =>
			page.evaluate(() => document.querySelector('[data-slot="modal"]').contains(document.activeElement));
		await eventually(focusInModal, true);
		await page.keyboard.press('Tab');
		await eventually(focusInModal, true);
		await page.keyboard.press('Escape');
		await dialog.waitFor({ state: 'detached' });
		await eventually(() => page.evaluate(() => document.activeElement?.dataset.slot), 'gallery-open-modal');
		await page.locator('[data-slot="gallery-menu-trigger"]').focus();
		await page.keyboard.press('Enter');
		await page.locator('[data-slot="menu-content"]').waitFor();
		await page.keyboard.press('Escape');
		await page.locator('[data-slot="menu-content"]').waitFor({ state: 'detached' });
		console.log(`# time to open a dialog: ${dialogMs.toFixed(1)} ms`);
		await shot(page, 'gallery');
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('the desktop window', () => {
	it('has its title bar with the window buttons', async () => {
		const { page, problems } = await open('/crafting', { desktop: true });
		const bar = page.locator('[data-slot="titlebar"]');
		await bar.waitFor();
		const buttons = page.locator('[data-slot="window-buttons"] button');
		assert.equal(await buttons.count(), 3);
		assert.match(await bar.textContent(), /Tolvane Manager — Crafting Platform/);
		const [barBox, closeBox] = [await bar.boundingBox(), await buttons.last().boundingBox()];
		assert.equal(closeBox.y, barBox.y);
		assert.equal(closeBox.x + closeBox.width, barBox.x + barBox.width);
		await page.waitForFunction(() => window.__fakeShell.callsOf('plugin:window|show').length === 1);
		// A dialog's scrim over the whole page, with the page's pointer taken away as a modal dialog does: the
		// close button still takes the click.
		await page.evaluate(() => {
			const scrim = document.createElement('div');
			scrim.className = 'fixed inset-0 z-50 bg-black/60';
			document.body.append(scrim);
			document.body.style.pointerEvents = 'none';
		});
		await buttons.last().click();
		await page.waitForFunction(() => window.__fakeShell.callsOf('plugin:window|close').length === 1);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('leaves the window buttons to macOS, keeping room for them, and has no title bar on the web site', async () => {
		const browserPage = await bed.browser.context.newPage();
		await browserPage.addInitScript(() => {
			Object.defineProperty(navigator, 'userAgent', { get: () => 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)' });
		});
		await browserPage.addInitScript(bed.fakeShellScript);
		await browserPage.goto(bed.server.origin + '/crafting');
		const bar = browserPage.locator('[data-slot="titlebar"]');
		await bar.waitFor();
		assert.equal(await bar.locator('button').count(), 0);
		const spacer = await bar.locator(':scope > div').first().boundingBox();
		assert.equal(spacer.x, 0);
		assert.equal(spacer.width, 78);
		await browserPage.close();

		const web = await open('/crafting');
		await web.page.locator('[data-slot="header"]').waitFor();
		assert.equal(await web.page.locator('[data-slot="titlebar"]').count(), 0);
		assert.deepEqual(web.problems, []);
		await web.page.close();
	});

	it('says when the data folder can be neither read nor written, keeps running, and a saved change clears its notice', async () => {
		// A data folder made read-only: the program can open neither the kept data nor save the store files.
		const readOnly = () => {
			const fake = window.__fakeShell;
			window.__folderBack = {
				read: fake.scripts.get('local_store_read_prefix'),
				write: fake.scripts.get('local_store_write')
			};
			const refused = () => {
				throw fake.failWith('io-error', 'unable to open database file');
			};
			fake.on('local_store_read_prefix', refused);
			fake.on('local_store_write', refused);
			fake.saveBehaviour.set('tq-manager-store.json', 'fail');
		};
		const expected = /Reading the local store failed|Saving "[^"]+" failed/;
		for (const [theme, width] of [
			['dark', 1440],
			['light', 1440],
			['dark', 390],
			['light', 390]
		]) {
			const { page, problems } = await open('/crafting', { desktop: true, theme, width, shell: readOnly });
			const toasts = page.locator('[data-slot="toast"]');
			await toasts.filter({ hasText: 'Your kept data could not be read' }).waitFor();
			assert.match(
				await toasts.filter({ hasText: 'Your kept data could not be read' }).textContent(),
				/runs will not be saved/
			);
			// A change the store files cannot save: one notice, and the page goes on.
			const unsaved = toasts.filter({ hasText: 'A setting could not be saved' });
			if (width === 390) await page.locator('[data-slot="bottom-bar-more"]').click();
			else await page.locator('[data-slot="sidebar-toggle"]').click();
			await unsaved.waitFor();
			if (width === 390) await page.keyboard.press('Escape');
			await shot(page, `storage-read-only-${theme}-${width}`);
			if (width === 1440 && theme === 'dark') {
				await page.goto(bed.server.origin + '/toolbox');
				await page.locator('[data-slot="header"]').waitFor();
				await toasts.filter({ hasText: 'Your kept data could not be read' }).waitFor();
				await page.locator('[data-slot="sidebar-toggle"]').click();
				await unsaved.waitFor();
				// The folder takes writes again: the retry saves the file and its notice goes by itself.
				await page.evaluate(() => {
					const fake = window.__fakeShell;
					fake.saveBehaviour.delete('tq-manager-store.json');
					fake.on('local_store_read_prefix', window.__folderBack.read);
					fake.on('local_store_write', window.__folderBack.write);
				});
				await unsaved.waitFor({ state: 'detached', timeout: 20000 });
				assert.ok(await page.evaluate(() => window.__fakeShell.files.get('tq-manager-store.json').saved.size > 0));
			}
			assert.deepEqual(
				problems.filter((problem) => !expected.test(problem)),
				[]
			);
			await page.close();
		}
	});

	it('waits for a slow save when the window closes, but never longer than 1500 ms', async (t) => {
		// Timed in the page's own clock, which only the test moves on, so the load of the machine changes
		// nothing: the close waits for a save of 400 ms, and gives up on a save that never ends at 1500 ms.
		// The clock belongs to the whole browser context: this test has one of its own.
		const own = await launchBrowser();
		t.after(() => own.close());
		await own.context.clock.install();
		for (const [saveMs, least, most] of [
			[400, 400, 1499],
			[null, 1500, 1520]
		]) {
			const { page, problems } = await open('/crafting', { desktop: true, context: own.context });
			await page.locator('[data-slot="sidebar-toggle"]').waitFor();
			await page.waitForFunction(() => window.__fakeShell.listened.has('window://close-requested'));
			// Far enough for the start's own timers, short of the bridge's time limit for a call, so that a reply
			// still on its way at the jump is not given up on.
			// Counted from the page's own clock, which the run before may have moved past the test's.
			await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 30_000);
			await page.evaluate((ms) => {
				const fake = window.__fakeShell;
				fake.on('plugin:store|save', () =>
					ms === null ? new Promise(() => {}) : new Promise((r) => setTimeout(() => r(null), ms))
				);
				fake.on('plugin:window|destroy', () => {
					window.__destroyedAt ??= performance.now();
					return null;
				});
			}, saveMs);
			// A change whose debounced save is still pending when the close arrives: the paused clock holds it.
			await page.locator('[data-slot="sidebar-toggle"]').click();
			await page.evaluate(() => {
				window.__closeAt = performance.now();
				window.__fakeShell.emit('window://close-requested');
			});
			// The title bar says that the window saves before it goes.
			assert.equal(await page.locator('[data-slot="titlebar-text"]').textContent(), 'Saving before closing…');
			const state = () =>
				page.evaluate(() => ({
					saves: window.__fakeShell.callsOf('plugin:store|save').length,
					waited: window.__destroyedAt === undefined ? null : window.__destroyedAt - window.__closeAt
				}));
			let seen = await state();
			for (let step = 0; seen.waited === null && step < 300; step++) {
				await page.clock.runFor(10);
				seen = await state();
			}
			assert.ok(seen.saves >= 1, 'the pending save ran');
			assert.ok(seen.waited !== null && seen.waited >= least && seen.waited <= most, `closed after ${seen.waited} ms`);
			assert.deepEqual(problems, []);
			await page.clock.resume();
			await page.close();
		}
	});
});
