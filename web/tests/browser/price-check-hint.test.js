// The price check's hint before the first price fetch, in Chromium in every locale: it names the header's
// button by the words the button itself shows, so the user finds the control it points to.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { LOCALE_PREFIXES, message, navigateInPage, skipFirstRunSetup, usePageBed } from '../browser.js';

const bed = usePageBed({ emptyMarketData: true });

describe('the price check hint', () => {
	it('names the header’s price button as it reads, in every locale', async () => {
		const page = await bed.browser.context.newPage();
		const problems = [];
		page.on('pageerror', (error) => problems.push(error.message));
		await skipFirstRunSetup(page);
		await page.goto(bed.server.origin + '/prices');
		const tool = page.locator('[data-tool="prices"]');
		await tool.getByRole('button', { name: 'Add items' }).first().click();
		await page.getByPlaceholder('Search items').fill('bag');
		await page.locator('[data-slot="add-items"] label').first().click();
		await page.locator('[data-slot="add-items"]').getByRole('button', { name: /^T4$/ }).click();
		await page
			.locator('[data-slot="add-items"]')
			.getByRole('button', { name: /Add 1 item/ })
			.click();
		await tool.locator('[data-slot="price-row"]').first().click();
		const hint = tool.locator('[data-slot="not-checked"]');
		for (const [prefix, folder] of LOCALE_PREFIXES) {
			if (prefix) await navigateInPage(page, `/${prefix}/prices`, { lang: folder });
			const button = message(folder, 'header.sync.prompt');
			await hint.waitFor();
			await page.waitForFunction(
				(label) => document.querySelector('[data-slot="sync-button"]')?.getAttribute('aria-label') === label,
				button
			);
			assert.ok((await hint.textContent()).includes(button), `${folder}: the hint names "${button}"`);
		}
		assert.deepEqual(problems, []);
		await page.close();
	});
});
