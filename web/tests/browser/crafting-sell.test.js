// The crafting planner's selling side in Chromium: the Sell tab sets each row's sale and the full journals'
// market, the Buy tab the empty journals' market, and the Result tab shows what the last craft gives back.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { eventually, shotsEveryWay, skipFirstRunSetup, usePageBed } from '../browser.js';

const shots = process.env.TQ_SCREENSHOTS ?? null;
const bed = usePageBed({ emptyMarketData: true, shots });

const LIST = {
	recipes: [{ baseId: 'MAIN_SWORD', tier: 4, enchant: 0, qty: 10, craft: true, manualSell: 9000 }],
	resourcePrices: { T4_METALBAR: { manual: 120 }, T4_PLANKS: { manual: 90 } }
};

async function open() {
	const page = await bed.browser.context.newPage();
	await page.setViewportSize({ width: 1440, height: 900 });
	const problems = [];
	page.on('pageerror', (error) => problems.push(error.message));
	await page.addInitScript((list) => sessionStorage.setItem('tq-manager:recipes', JSON.stringify(list)), LIST);
	await skipFirstRunSetup(page);
	await page.goto(bed.server.origin + '/crafting');
	await page.locator('[data-tool="crafting"] table tbody tr').first().waitFor();
	return { page, problems };
}

const profit = (page) =>
	page
		.locator('[data-slot="stat-tile"]', { hasText: 'Profit' })
		.first()
		.locator('div')
		.nth(1)
		.textContent()
		.then((text) => Number(text.replace(/[^\d-]/g, '')));

/** Changes a figure and waits for the profit to move; answers the new profit. */
async function profitAfter(page, change) {
	const before = await profit(page);
	await change();
	await eventually(async () => (await profit(page)) !== before, true);
	return profit(page);
}

describe('the crafting planner’s selling side', () => {
	it('sells from the Sell tab, prices journals by their market, and shows the leftovers', async () => {
		const { page, problems } = await open();
		await page.getByRole('tab', { name: 'Sell' }).click();
		const sell = page.locator('[data-slot="sell-tab"]');
		const row = sell.locator('[data-sell-row="MAIN_SWORD|T4|E0"]');
		await row.waitFor();
		// Sold outside the auction house: no sales tax, so more profit.
		let last = await profit(page);
		const offMarket = await profitAfter(page, () => row.getByRole('checkbox').click());
		assert.ok(offMarket > last, `off the market ${offMarket} earns more than ${last}`);

		// The full journal, priced and then sold instantly: no setup fee, so more profit.
		const full = sell.locator('[data-journal$="_FULL"]');
		last = await profitAfter(page, () =>
			full
				.getByRole('textbox')
				.fill('20000')
				.then(() => full.getByRole('textbox').blur())
		);
		const instant = await profitAfter(page, () => full.locator('select').nth(1).selectOption('Buy Order'));
		assert.ok(instant > last, `an instant sale ${instant} earns more than a sell order ${last}`);
		assert.equal(await full.locator('select').first().inputValue(), 'lymhurst');
		await full.locator('select').first().selectOption('martlock');
		await shotsEveryWay(page, 'crafting-sell', sell);

		// The empty journal, bought by buy order: its 2.5 % fee costs profit.
		await page.getByRole('tab', { name: 'Buy' }).click();
		const empty = page.locator('[data-slot="buy-tab"] [data-journal$="_EMPTY"]');
		last = await profitAfter(page, () =>
			empty
				.getByRole('textbox')
				.fill('4000')
				.then(() => empty.getByRole('textbox').blur())
		);
		const byOrder = await profitAfter(page, () => empty.locator('select').nth(1).selectOption('Buy Order'));
		assert.ok(byOrder < last, `a buy order ${byOrder} costs more than ${last}`);
		// The list is kept in the tab a moment after each change.
		const kept = () =>
			page.evaluate(() => {
				// Not written yet at the first reads on a loaded machine.
				const prices = JSON.parse(sessionStorage.getItem('tq-manager:recipes') ?? 'null')?.journalPrices;
				const journal = prices ? Object.values(prices)[0] : null;
				return journal ? [journal.emptyType, journal.fullType, journal.fullCity] : null;
			});
		await eventually(kept, ['Buy Order', 'Buy Order', 'martlock']);

		// What the last craft returns of the bars, worth their price less 4 % and 2.5 %.
		await page.getByRole('tab', { name: 'Result' }).click();
		const bars = page.locator('[data-line="T4_METALBAR"] [data-slot="leftover"]');
		await bars.waitFor();
		const [, count, value] = /leftover (\d+), worth ([\d,]+) after tax/.exec(await bars.textContent());
		assert.ok(Number(count) > 0);
		assert.equal(Number(value.replace(/,/g, '')), Math.round(Number(count) * 120 * (1 - 0.065)));
		// The empty journals, bought by buy order, are marked so and cost their price with its 2.5 % fee.
		const journals = page.locator('[data-slot="result-tab"] li[data-line$="_EMPTY"]');
		assert.match(await journals.locator('[data-slot="by-order"]').textContent(), /^\s*Buy Order\s*$/);
		const [, journalCount] = /^(\d+) ×/.exec((await journals.textContent()).trim());
		assert.equal(
			await journals.locator(':scope > .tabular-nums').textContent(),
			Math.round(Number(journalCount) * 4000 * 1.025).toLocaleString('en-US')
		);
		// The total to buy adds up every line to buy, the journals included.
		const lines = await page
			.locator('[data-slot="result-tab"] li[data-line] > .tabular-nums')
			.allTextContents()
			.then((all) => all.reduce((sum, text) => sum + Number(text.replace(/,/g, '')), 0));
		assert.equal(Number((await page.locator('[data-figure="to-buy"]').textContent()).replace(/,/g, '')), lines);
		await shotsEveryWay(page, 'crafting-result', page.locator('[data-slot="result-tab"]'));
		assert.deepEqual(problems, []);
		await page.close();
	});
});
