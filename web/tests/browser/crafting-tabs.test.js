// The crafting planner's tabs in Chromium: only the tab shown is drawn, so a change of the list does not
// redraw the Buy, Result and Tracking tabs behind the List; each one is drawn, current, when it is opened.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { eventually, skipFirstRunSetup, usePageBed } from '../browser.js';

const bed = usePageBed();

const LIST = {
	recipes: [{ baseId: 'MAIN_SWORD', tier: 4, enchant: 0, qty: 4, craft: true, manualSell: 9000 }],
	resourcePrices: { T4_METALBAR: { manual: 120 }, T4_PLANKS: { manual: 90 } }
};

describe('the crafting planner’s tabs', () => {
	it('draws only the tab shown, and a tab opened after a change shows the changed figures', async () => {
		const page = await bed.browser.context.newPage();
		const problems = [];
		page.on('pageerror', (error) => problems.push(error.message));
		await page.addInitScript((list) => sessionStorage.setItem('tq-manager:recipes', JSON.stringify(list)), LIST);
		await skipFirstRunSetup(page);
		await page.goto(bed.server.origin + '/crafting');
		await page.locator('[data-tool="crafting"] table tbody tr').first().waitFor();
		const drawn = () =>
			page.evaluate(() =>
				['buy-tab', 'result-tab', 'tracking', 'tracking-empty'].filter((slot) =>
					document.querySelector(`[data-slot="${slot}"]`)
				)
			);
		assert.deepEqual(await drawn(), []);

		await page.getByRole('tab', { name: 'Result' }).click();
		await eventually(drawn, ['result-tab']);
		const profit = () => page.locator('[data-result-row]').first().textContent();
		const before = await profit();
		await page.getByRole('tab', { name: 'List' }).click();
		await eventually(drawn, []);
		await page.locator('[data-setting="premium"]').click();
		await page.getByRole('tab', { name: 'Result' }).click();
		await eventually(async () => (await profit()) !== before, true);

		await page.getByRole('tab', { name: 'Buy' }).click();
		await eventually(drawn, ['buy-tab']);
		assert.deepEqual(problems, []);
		await page.close();
	});
});
