// The settings page and the first-run setup in Debian's Chromium, as a web visitor: every tab changes the
// store that owns its setting, the setup walks through its four steps and stays closed once done.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { eventually, usePageBed } from '../browser.js';

const shots = process.env.TQ_SCREENSHOTS ?? fileURLToPath(new URL('../../test-results/screenshots', import.meta.url));

const bed = usePageBed({ shots });

async function open(path, { theme = 'light', width = 1440, setupDone = true } = {}) {
	const page = await bed.browser.context.newPage();
	await page.setViewportSize({ width, height: 900 });
	const problems = [];
	page.on('pageerror', (error) => problems.push(error.message));
	await page.addInitScript(
		({ theme, setupDone }) => {
			if (sessionStorage.getItem('settings-test-seeded')) return;
			sessionStorage.setItem('settings-test-seeded', '1');
			localStorage.clear();
			localStorage.setItem('tq-manager:theme', theme);
			if (setupDone) localStorage.setItem('tq-manager:onboarding', JSON.stringify({ version: 1 }));
		},
		{ theme, setupDone }
	);
	await page.goto(bed.server.origin + path);
	return { page, problems };
}

const local = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);
const tab = (page, key) => page.evaluate((k) => sessionStorage.getItem(k), key);
const tabSetting = async (page, key) => {
	const rows = JSON.parse((await tab(page, 'tq-manager/data/settings/settings')) ?? '[]');
	return rows.find(([id]) => id === key)?.[1]?.data?.value;
};

describe('the settings page', () => {
	it('opens the tab the address names, and every tab writes the store that owns its setting', async () => {
		const { page, problems } = await open('/settings?section=nothing');
		const panel = page.locator('#settings-panel');
		await eventually(() => panel.getAttribute('data-panel'), 'general');

		await page.getByRole('radio', { name: 'Compact' }).click();
		await eventually(() => local(page, 'tq-manager:density'), 'compact');

		await page.locator('[data-tab="market"]').click();
		await page.getByRole('group', { name: 'Sale quality' }).getByRole('button', { name: 'Q5' }).click();
		await eventually(() => tabSetting(page, 'sale-qualities'), [1, 2, 3, 4, 5]);

		await page.locator('[data-tab="menu"]').click();
		await page.getByRole('switch', { name: 'Show World map in the menu' }).click();
		await eventually(
			async () => JSON.parse((await local(page, 'tq-manager:nav-pages')) ?? '{}').visible?.includes('maps'),
			false
		);
		await page.getByRole('button', { name: 'Add Crafting to favorites' }).click();
		await eventually(async () => JSON.parse((await local(page, 'tq-manager:nav-favorites')) ?? '[]'), ['crafting']);

		await page.locator('[data-tab="characters"]').click();
		// The main character cannot be removed; a blank rename keeps its name.
		assert.equal(
			await page.locator('[data-character="main"]').getByRole('button', { name: 'Remove' }).isDisabled(),
			true
		);
		await page.locator('[data-character="main"]').getByRole('button', { name: 'Rename' }).click();
		await page.getByLabel('Rename').fill('   ');
		await page.keyboard.press('Enter');
		await page.locator('[data-character="main"]', { hasText: 'MasterCrafter' }).waitFor();
		await page.getByPlaceholder('New crafter name').fill('Second');
		await page.getByRole('button', { name: 'Add', exact: true }).click();
		await page.locator('[data-slot="character"]', { hasText: 'Second' }).getByText('Active').waitFor();

		await page.locator('[data-tab="saved"]').click();
		await page.getByText('Nothing saved on this page yet.').first().waitFor();

		await page.locator('[data-tab="live"]').click();
		await page.getByText('Live capture works only in the desktop app. These settings are used there.').waitFor();
		assert.equal(await page.getByLabel('Capture device').locator('option').first().textContent(), 'Automatic');
		await page.getByRole('switch', { name: 'Keep the DPS meter across maps' }).click();
		await eventually(() => tabSetting(page, 'live.keep-meter-across-zones'), false);

		await page.locator('[data-tab="alerts"]').click();
		await page.getByRole('switch', { name: 'Price alerts' }).click();
		await page.getByLabel('Check every').selectOption('24');
		await eventually(
			async () => [
				await tabSetting(page, 'price-alerts.enabled'),
				await tabSetting(page, 'price-alerts.interval-hours')
			],
			[true, 24]
		);
		await page.locator('[data-slot="alerts-status"]').getByText('No price alert yet', { exact: false }).waitFor();

		await page.locator('[data-tab="account"]').click();
		await page.getByText('This version of the app has no account server.').waitFor();

		await page.locator('[data-tab="data"]').click();
		await panel.getByRole('button', { name: 'Reset', exact: true }).waitFor();

		await page.locator('[data-tab="about"]').click();
		await panel.getByText('v1.0.0').waitFor();
		await page.getByRole('button', { name: 'Re-run setup' }).click();
		await page.getByRole('dialog', { name: 'Welcome to Tolvane Manager' }).waitFor();
		assert.deepEqual(problems, []);
		await page.close();
	});

	for (const theme of ['light', 'dark']) {
		it(`has drop-downs that answer the keyboard and show where the focus is (${theme})`, async () => {
			const { page, problems } = await open('/settings?section=alerts', { theme });
			const interval = page.locator('#settings-interval');
			const ring = () => interval.evaluate((el) => getComputedStyle(el).boxShadow);
			const unfocused = await ring();
			await page.getByRole('switch', { name: 'Price alerts' }).focus();
			await page.keyboard.press('Tab');
			assert.equal(
				await interval.evaluate((el) => el === document.activeElement && el.matches(':focus-visible')),
				true
			);
			await eventually(async () => (await ring()) !== unfocused, true, { message: 'no focus ring on the drop-down' });
			await page.screenshot({ path: `${shots}/settings-select-focus-${theme}-1440.png` });

			await page.keyboard.press('ArrowDown');
			assert.equal(await interval.inputValue(), '6');
			await eventually(() => tabSetting(page, 'price-alerts.interval-hours'), 6);
			await page.keyboard.press('Tab');
			await eventually(ring, unfocused);
			assert.deepEqual(problems, []);
			await page.close();
		});
	}

	it('keeps the live tab for the address that names it', async () => {
		const { page } = await open('/settings?section=live');
		await eventually(() => page.locator('#settings-panel').getAttribute('data-panel'), 'live');
		await page.close();
	});

	for (const theme of ['light', 'dark']) {
		for (const width of [1440, 390]) {
			it(`looks right in ${theme} at ${width} px`, async () => {
				const { page } = await open('/settings', { theme, width });
				await page.getByRole('radio', { name: 'Comfortable' }).waitFor();
				await page.screenshot({ path: `${shots}/settings-${theme}-${width}.png`, fullPage: false });
				await page.locator('[data-tab="characters"]').click();
				await page.locator('[data-slot="character"]').first().waitFor();
				// The tabs' colours ease in: the picture is taken once they have settled.
				await page.waitForTimeout(400);
				await page.screenshot({ path: `${shots}/settings-characters-${theme}-${width}.png` });
				await page.close();
			});
		}
	}
});

describe('the first-run setup', () => {
	it('walks through four steps on the web and stays closed once done', async () => {
		const { page, problems } = await open('/', { setupDone: false, width: 390, theme: 'dark' });
		const dialog = page.getByRole('dialog', { name: 'Welcome to Tolvane Manager' });
		await dialog.getByText('Step 1 of 4').waitFor();
		await page.screenshot({ path: `${shots}/setup-dark-390.png` });
		await dialog.getByRole('button', { name: 'Next' }).click();
		await dialog.getByRole('button', { name: 'Asia' }).click();
		await eventually(() => local(page, 'tq-manager:region'), JSON.stringify('asia'));
		await dialog.getByRole('button', { name: 'Next' }).click();
		await dialog.getByPlaceholder('In-game name').fill('a');
		assert.equal(await dialog.getByRole('button', { name: 'Search' }).isDisabled(), true);
		await dialog.getByRole('button', { name: 'Next' }).click();
		await dialog.getByText('Step 4 of 4').waitFor();
		await dialog.getByRole('button', { name: 'Done' }).click();
		await dialog.waitFor({ state: 'detached' });
		await eventually(() => local(page, 'tq-manager:onboarding'), JSON.stringify({ version: 1 }));
		await page.reload();
		await page.locator('[data-slot="header"]').waitFor();
		await page.waitForTimeout(500);
		assert.equal(await dialog.count(), 0);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('looks right in light at 1440 px', async () => {
		const { page } = await open('/', { setupDone: false });
		const dialog = page.getByRole('dialog', { name: 'Welcome to Tolvane Manager' });
		await dialog.getByText('Step 1 of 4').waitFor();
		await page.screenshot({ path: `${shots}/setup-light-1440.png` });
		for (let i = 0; i < 3; i++) await dialog.getByRole('button', { name: 'Next' }).click();
		await page.screenshot({ path: `${shots}/setup-pages-light-1440.png` });
		await page.close();
	});
});
