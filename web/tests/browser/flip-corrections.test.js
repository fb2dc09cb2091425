// Hand corrections of a flip in Chromium: a sale recorded by hand counts in the period's figures at once, and a
// lot's sale, quantity, price and listings can be put right from its card, also once the lot has closed.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { eventually, navigateInPage, shotsEveryWay, skipFirstRunSetup, usePageBed } from '../browser.js';

const shots = process.env.TQ_SCREENSHOTS ?? null;
const bed = usePageBed({ emptyMarketData: true, shots });

const flat = async (locator) => (await locator.textContent()).replace(/\s+/g, ' ').trim();

describe('hand corrections of a flip', () => {
	it('counts a sale at once, and removes it, edits the lot, reprices and cancels its listing', async () => {
		const page = await bed.browser.context.newPage();
		await page.setViewportSize({ width: 1440, height: 900 });
		const problems = [];
		page.on('pageerror', (error) => problems.push(error.message));
		await skipFirstRunSetup(page);
		await page.goto(bed.server.origin + '/flips');
		const tool = page.locator('[data-tool="flips"]');
		await tool.getByText('No open flips').waitFor();

		// An instant buy of 3 bags at 1,000.
		await tool.getByRole('button', { name: 'Add flip' }).click();
		const form = page.locator('[data-slot="flip-form"]');
		// A saved form's dialog may still be closing when the next one opens, and both would match: a save waits
		// until its form is gone.
		const save = async () => {
			await form.locator('[data-action="save-flip"]').click();
			await form.waitFor({ state: 'detached' });
		};
		await form.locator('[data-picker="flip-item"] [data-action="open-picker"]').click();
		const picker = page.locator('[data-slot="item-picker"]');
		await picker.locator('[data-field="picker-search"]').fill('bag');
		await picker.locator('[data-slot="picker-results"] [data-family="BAG"]').click();
		await picker.locator('[data-action="picker-choose"]').click();
		await picker.waitFor({ state: 'detached' });
		// A quantity that cannot be read is refused with a word, never saved; full-width digits read, and a
		// pasted "1,000" is a thousand silver.
		const quantity = form.getByLabel('Quantity');
		await quantity.fill('abc');
		await quantity.press('Enter');
		await form.locator('[data-slot="number-refused"]').waitFor();
		assert.equal(await form.locator('[data-action="save-flip"]').isDisabled(), true);
		assert.equal(await quantity.inputValue(), 'abc');
		await shotsEveryWay(page, 'flip-refused', form);
		await quantity.fill('３');
		await form.getByLabel('Unit price').fill('1,000');
		await form.getByLabel('Unit price').press('Tab');
		assert.equal(await form.locator('[data-slot="number-refused"]').count(), 0);
		await save();
		const row = tool.locator('table tbody tr').first();
		await row.waitFor();
		await row.click();
		const lot = tool.locator('[data-slot="lot"]').first();
		const realized = tool.locator('[data-slot="stat-tile"]', { hasText: 'Realized, 7 days' }).locator('div').nth(1);
		assert.equal(await realized.textContent(), '0');

		// One bag sold by sell order at 1,200: without Premium, 1,200 less 8 % and 2.5 % is 1,074, a profit of 74. The page's
		// minute clock has not moved since it opened: the period must not end before the sale.
		await lot.locator('[data-action="sale"]').click();
		await form.getByLabel('Quantity').fill('1');
		await form.getByLabel('Unit price').fill('1200');
		await save();
		await eventually(() => realized.textContent(), '+74');
		const sale = lot.locator('[data-sale]');
		await sale.waitFor();
		assert.match(await flat(sale), /Sold by sell order: 1 × 1,200/);
		await shotsEveryWay(page, 'flips-lot', lot);

		// The sale was a mistake: removed, the figures drop back and all 3 bags are in stock again.
		await sale.locator('[data-action="remove-sale"]').click();
		await eventually(() => realized.textContent(), '0');
		assert.equal(await sale.count(), 0);
		await eventually(async () => /3 in stock/.test(await flat(row)), true);

		// The lot held 4 bags at 950, not 3 at 1,000.
		await lot.locator('[data-action="edit"]').click();
		await form.getByLabel('Quantity').fill('4');
		await form.getByLabel('Unit price').fill('950');
		await save();
		await eventually(async () => /4 × 950/.test(await flat(lot)), true);
		await eventually(async () => /4 in stock/.test(await flat(row)), true);

		// Two listed at 1,500, repriced to 1,400, then cancelled.
		await lot.locator('[data-action="list"]').click();
		await form.getByLabel('Quantity').fill('2');
		await form.getByLabel('Unit price').fill('1500');
		await save();
		const listing = lot.locator('[data-listing]');
		await eventually(async () => (await listing.count()) === 1 && /Listed: 2 × 1,500/.test(await flat(listing)), true);
		await listing.locator('[data-action="reprice"]').click();
		await form.getByLabel('Unit price').fill('1400');
		await save();
		await eventually(async () => /Listed: 2 × 1,400/.test(await flat(listing.first())), true);
		await eventually(async () => /2 in stock · 2 for sale/.test(await flat(row)), true);
		await listing.first().locator('[data-action="cancel-listing"]').click();
		await eventually(() => listing.count(), 0);
		await eventually(async () => /4 in stock · 0 for sale/.test(await flat(row)), true);

		// Every bag sold: the lot closes into the History, where its sale can still be taken back.
		await lot.locator('[data-action="sale"]').click();
		await save();
		await tool.getByText('No open flips').waitFor();

		// The period's summary: the bag among the best items; that none lost money does not read as no sale.
		await page.getByRole('tab', { name: 'Summary' }).click();
		const items = (list) => tool.locator(`[data-slot="summary-items"][data-list="${list}"]`);
		await eventually(async () => /Adept.s Bag/.test(await flat(items('best'))), true);
		assert.equal(await flat(items('worst')), 'Worst items —');
		await shotsEveryWay(page, 'flips-summary', tool);
		await page.getByRole('tab', { name: 'Positions' }).click();

		// The dashboard's Flips card: the best flip with the units sold of it, and its route with a profit bar.
		await navigateInPage(page, '/dashboard', { ready: '[data-slot="card-flips"] [data-slot="best-flip"]' });
		const card = page.locator('[data-slot="card-flips"]');
		assert.match(await flat(card.locator('[data-slot="best-flip"]')), /^Best flip: Adept.s Bag Units sold: 4$/);
		const route = card.locator('[data-slot="best-routes"] li');
		assert.equal(await route.count(), 1);
		assert.equal(await route.locator('[data-slot="profit-bar"] > span').getAttribute('style'), 'width: 100%;');
		await navigateInPage(page, '/flips', { ready: '[data-tool="flips"]' });
		await tool.getByText('No open flips').waitFor();
		await page.getByRole('tab', { name: 'History' }).click();
		const closed = tool.locator('table tbody tr').first();
		await closed.click();
		await tool.locator('[data-slot="lot"] [data-action="remove-sale"]').click();
		await tool.getByText('No closed position in this period').waitFor();
		await page.getByRole('tab', { name: 'Positions' }).click();
		await eventually(async () => /4 in stock/.test(await flat(tool.locator('table tbody tr').first())), true);
		assert.deepEqual(problems, []);
		await page.close();
	});
});
