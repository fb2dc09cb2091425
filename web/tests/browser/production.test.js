// The production planners in Chromium, over the sample world's recipes: a list kept in the tab renders its
// figures, and a change of a setting changes them.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { eventually, ITEM_IMAGE_HOST, message, shotsEveryWay, openTool, usePageBed } from '../browser.js';

const shots = process.env.TQ_SCREENSHOTS ?? null;

const MARKET = 'https://europe.market-data.example';

let goldRequests = 0;

const bed = usePageBed(
	{ hosts: { connect: [MARKET], frame: [], img: [ITEM_IMAGE_HOST] }, itemImages: true, shots },
	async () => {
		// The market-data service answers the gold price only: two points a day apart, times without a zone.
		await bed.browser.context.route(`${MARKET}/**`, (route) => {
			const url = new URL(route.request().url());
			const headers = { 'access-control-allow-origin': '*', 'content-type': 'application/json' };
			if (!url.pathname.endsWith('/stats/gold.json')) return route.fulfill({ status: 200, headers, body: '[]' });
			goldRequests++;
			const at = (hoursAgo) => new Date(Date.now() - hoursAgo * 3_600_000).toISOString().slice(0, 19);
			return route.fulfill({
				status: 200,
				headers,
				body: JSON.stringify([
					{ timestamp: at(25), price: 4000 },
					{ timestamp: at(1), price: 4200 }
				])
			});
		});
	}
);

const CRAFTING_LIST = {
	'tq-manager:recipes': {
		recipes: [
			{
				baseId: 'MAIN_SWORD',
				tier: 4,
				enchant: 0,
				qty: 10,
				craft: true,
				manualSell: 9000,
				sellType: 'Sell Order',
				sellCity: 'martlock'
			},
			{ baseId: 'CAPE', tier: 4, enchant: 0, qty: 10, craft: true, manualSell: 4000 }
		],
		resourcePrices: {
			T4_METALBAR: { manual: 120, buyType: 'Sell Order', buyCity: 'thetford' },
			T4_PLANKS: { manual: 90 }
		}
	}
};

const open = (path, options) => openTool(bed, path, options);

const shot = async (page, name) => shots && page.screenshot({ path: `${shots}/${name}.png`, fullPage: true });
const tileValue = (page, label) =>
	page.locator('[data-slot="stat-tile"]', { hasText: label }).locator('div').nth(1).textContent();

/** Starts the marked rows through the naming dialog under its default name. */
async function startBatch(page, action = 'start-craft') {
	await page.locator(`[data-action="${action}"]`).click();
	await page.locator('[data-slot="start-batch"] [data-action="confirm-start"]').click();
	await page.locator('[data-slot="start-batch"]').waitFor({ state: 'detached' });
}

describe('the crafting planner', () => {
	it('renders the kept list, and Premium changes the profit', async () => {
		const { page, problems } = await open('/crafting', { tab: CRAFTING_LIST });
		const table = page.locator('[data-tool="crafting"] table').first();
		await eventually(async () => (await table.locator('tbody tr').count()) >= 2, true);
		await page.getByText('Adept’s Broadsword').or(page.getByText("Adept's Broadsword")).first().waitFor();
		const withPremium = await tileValue(page, 'Profit');
		await page.locator('[data-setting="premium"]').click();
		await eventually(async () => (await tileValue(page, 'Profit')) !== withPremium, true);
		// Premium back on gives the same figures again: the change is the tax, nothing else.
		await page.locator('[data-setting="premium"]').click();
		await eventually(() => tileValue(page, 'Profit'), withPremium);
		// No row is crafted fewer than once: typed 0, the field shows the 1 the row is computed for. A pasted
		// "1,000" is a thousand crafts, shown as the page writes it.
		const crafts = page.getByRole('textbox', { name: 'Crafts' }).first();
		assert.equal(await crafts.inputValue(), '10');
		for (const [typed, shown] of [
			['0', '1'],
			['1,000', '1,000']
		]) {
			await crafts.fill(typed);
			await crafts.press('Tab');
			await eventually(() => crafts.inputValue(), shown);
		}
		await shot(page, 'crafting-light-1440');
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('a crafted material moves its materials to the shopping list', async () => {
		const { page, problems } = await open('/crafting', { tab: CRAFTING_LIST });
		await page.getByRole('tab', { name: 'Result' }).click();
		await page.locator('[data-line="T4_METALBAR"]').waitFor();
		await page.getByRole('tab', { name: 'Buy' }).click();
		await page.locator('[data-material="T4_METALBAR"] [data-slot="switch"]').click();
		await page.getByRole('tab', { name: 'Result' }).click();
		await page.locator('[data-line="T4_ORE"]').waitFor();
		assert.match(await page.locator('[data-line="T4_METALBAR"]').textContent(), /crafts/);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('the optimizer spread over every family tells the part of the budget no family could use', async () => {
		const { page, problems } = await open('/crafting', { tab: CRAFTING_LIST });
		await page.locator('[data-action="open-optimizer"]').click();
		const optimizer = page.locator('[data-slot="optimizer"]');
		await optimizer.locator('[data-action="optimize"]').click();
		// No daily sales are known before a sync: nothing is picked, and spread over any family nothing is left over.
		await optimizer.getByText('0 recipes picked').waitFor();
		await optimizer.getByText('Sync prices first').waitFor();
		assert.equal(await optimizer.getByText('of the target left').count(), 0);
		// Spread over every family, the whole budget is left, and the note goes with the spread choice.
		await optimizer.getByLabel('Spread').selectOption('all');
		await optimizer.locator('[data-action="optimize"]').click();
		await optimizer.getByText('30,000 of the target left').waitFor();
		await optimizer.getByLabel('Spread').selectOption('any');
		await optimizer.getByText('of the target left').waitFor({ state: 'detached' });
		assert.deepEqual(problems, []);
		await page.close();
	});
});

const REFINING_LIST = {
	'tq-manager:refining': {
		rows: [
			{ id: 'T4_METALBAR', qty: 10 },
			{ id: 'T5_METALBAR', qty: 10, useFocus: true }
		],
		buyPrices: { T2_ORE: 5, T3_ORE: 9, T4_ORE: 20, T5_ORE: 45, T2_METALBAR: 8 },
		sellPrices: { T4_METALBAR: 120, T5_METALBAR: 400 }
	}
};

describe('the refining planner', () => {
	it('prices each refine through its chain, and the city bonus changes the figures', async () => {
		const { page, problems } = await open('/refining', { tab: REFINING_LIST });
		const table = page.locator('[data-tool="refining"] table').first();
		await eventually(async () => (await table.locator('tbody tr').count()) >= 2, true);
		const before = await tileValue(page, 'Total cost');
		await page.locator('[data-setting="bonusCity"]').click();
		await eventually(async () => (await tileValue(page, 'Total cost')) !== before, true);
		await page.getByRole('tab', { name: 'Result' }).click();
		await page.locator('[data-line="T4_ORE"]').waitFor();
		await shot(page, 'refining-light-1440');

		// Buy: each input names its own market; a raw resource with transmutations offers its sources.
		await page.getByRole('tab', { name: 'Buy' }).click();
		const ore = page.locator('[data-input="T4_ORE"]');
		await ore.locator('[data-field="buy-type"]').selectOption('Buy Order');
		await eventually(() => ore.locator('[data-field="buy-type"]').inputValue(), 'Buy Order');
		// Sell: without synced sales the saturation is unknown.
		await page.getByRole('tab', { name: 'Sell' }).click();
		const sell = page.locator('[data-sell="T4_METALBAR"]');
		assert.equal(await sell.getAttribute('data-saturation'), 'unknown');
		await sell.locator('[data-field="sell-city"]').selectOption('caerleon');
		await eventually(() => sell.locator('[data-field="sell-city"]').inputValue(), 'caerleon');
		await shotsEveryWay(page, 'refining-sell', page.locator('[data-slot="refining-sell"]'));

		// The recipe detail of a row: its ore line costs what the row's materials cost.
		await page.getByRole('tab', { name: 'List' }).click();
		await page.locator('[data-action="recipe-detail"]').first().click();
		const detail = page.locator('[data-slot="recipe-detail"]');
		await detail.locator('[data-detail-line="T4_ORE"]').waitFor();
		assert.match(await detail.locator('[data-slot="detail-total"]').textContent(), /\d/);
		await shotsEveryWay(page, 'refining-detail', detail);
		await page.keyboard.press('Escape');
		await detail.waitFor({ state: 'detached' });

		// The optimizer sizes rows by their daily sales: none are known before a sync, so nothing is picked.
		await page.locator('[data-action="open-optimizer"]').click();
		const optimizer = page.locator('[data-slot="refining-optimizer"]');
		await optimizer.locator('[data-action="optimize"]').click();
		await optimizer.getByText('0 resources picked.').waitFor();
		await shot(page, 'refining-optimizer-light-1440');
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('the refining planner’s sets, batch and study panel', () => {
	it('a saved set loads back its focus and settings, a started batch shows on the production page, and studying counts its cost', async () => {
		const { page, problems } = await open('/refining', { tab: REFINING_LIST });
		const focus = () =>
			page
				.locator('[data-tool="refining"] table')
				.first()
				.locator('tbody tr')
				.evaluateAll((rows) => rows.map((r) => r.querySelector('[role="switch"]')?.getAttribute('aria-checked')));
		await eventually(focus, ['false', 'true']);
		await page.locator('[data-setting="premium"]').click();
		await page.locator('[data-action="saved-sets"]').click();
		const dialog = page.locator('[data-slot="saved-sets"]');
		await dialog.getByRole('textbox').fill('Bars');
		await dialog.locator('[data-action="save-set"]').click();
		await dialog.locator('[data-set="Bars"]').getByText('Active').waitFor();
		await page.keyboard.press('Escape');
		await page.locator('[data-setting="premium"]').click();
		await page
			.locator('[data-tool="refining"] table')
			.first()
			.locator('tbody tr')
			.first()
			.getByRole('button', { name: 'Remove' })
			.click();
		await eventually(focus, ['true']);
		await page.locator('[data-action="saved-sets"]').click();
		await dialog.locator('[data-set="Bars"] [data-action="load-set"]').click();
		await eventually(focus, ['false', 'true']);
		assert.equal(await page.locator('[data-setting="premium"]').getAttribute('aria-checked'), 'false');

		await page.getByRole('tab', { name: 'Result' }).click();
		const panel = page.locator('[data-slot="study-panel"]');
		await panel.locator('[data-study-node]').first().waitFor();
		assert.equal(await panel.locator('[data-slot="study-costs"]').count(), 0);
		await panel.locator('[data-study-node]:not([data-mastery])').first().getByRole('checkbox').click();
		await panel.locator('[data-slot="study-costs"]', { hasText: /^Studying: / }).waitFor();
		if (shots) {
			for (const colorScheme of ['light', 'dark']) {
				await page.emulateMedia({ colorScheme });
				for (const width of [1440, 390]) {
					await page.setViewportSize({ width, height: 900 });
					await panel.screenshot({ path: `${shots}/refining-study-${colorScheme}-${width}.png` });
				}
			}
			await page.setViewportSize({ width: 1440, height: 900 });
		}

		await startBatch(page);
		await page.locator('[data-slot="started"]').click();
		await page
			.locator('[data-tool="production"] [data-slot="in-progress"] [data-launch]', { hasText: 'Refine batch' })
			.waitFor();
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('launched crafts', () => {
	it('a batch named and started once however often Start is hit, tracked, finished with nothing made and kept in the history', async () => {
		const { page, problems } = await open('/crafting', { tab: CRAFTING_LIST });
		await page.locator('[data-action="start-craft"]').click();
		const naming = page.locator('[data-slot="start-batch"]');
		assert.equal(await naming.locator('[data-field="batch-name"]').inputValue(), 'Craft batch');
		await naming.locator('[data-field="batch-name"]').fill('  Morning swords ');
		await naming.locator('[data-action="confirm-start"]').dblclick();
		await naming.waitFor({ state: 'detached' });
		await page.locator('[data-slot="started"]').click();
		const inProgress = page.locator('[data-tool="production"] [data-slot="in-progress"] [data-launch]');
		await inProgress.waitFor();
		assert.equal(await inProgress.count(), 1);
		assert.match(await inProgress.textContent(), /Morning swords/);
		await page.locator('[data-action="finish"]').click();
		await page.getByRole('alertdialog').getByRole('button', { name: 'Finish' }).click();
		await page.getByText('Mark recipes to craft on the Crafting page').waitFor();
		assert.equal(await tileValue(page, 'Launches finished'), '1');
		// Nothing was made: nothing is realised, whatever the batch expected.
		assert.equal(await tileValue(page, 'Realized profit'), '0');
		assert.equal(await tileValue(page, 'Items made'), '0');
		// The chart steps through its bars by keyboard, and reads gains and losses with a cumulative line.
		const chart = page.locator('[data-slot="profit-chart"]');
		assert.equal(await chart.getAttribute('data-bucket'), 'day');
		await chart.locator('[data-slot="chart-bars"]').focus();
		await page.keyboard.press('End');
		const today = new Date().toLocaleDateString('sv');
		await eventually(
			async () => (await chart.locator('[data-slot="chart-readout"]').textContent()).trim().startsWith(today),
			true
		);
		await page.keyboard.press('Home');
		await eventually(
			async () => (await chart.locator('[data-slot="chart-readout"]').textContent()).trim().startsWith(today),
			false
		);
		await chart.locator('[data-chart-mode="gainLoss"]').click();
		await chart.locator('[data-field="cumulative"]').check();
		// Nothing was realised: the line lies flat on the zero line.
		await chart.locator('[data-slot="cumulative-line"]').waitFor({ state: 'attached' });
		// The kind filter is kept with the tab: refining alone shows no launch.
		await page.locator('[data-slot="kind-filter"] [data-kind="refining"]').click();
		assert.equal(await tileValue(page, 'Launches finished'), '0');
		await page.reload();
		await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
		assert.equal(
			await page.locator('[data-slot="kind-filter"] [data-kind="refining"]').getAttribute('aria-pressed'),
			'true'
		);
		await page.locator('[data-slot="kind-filter"] [data-kind="all"]').click();
		await shotsEveryWay(page, 'production-summary', chart);
		await page.getByRole('tab', { name: 'History' }).click();
		await page.locator('[data-slot="history"] li').first().waitFor();
		await shot(page, 'production-light-1440');
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('a batch opened from the production page', () => {
	it('brings the batch’s list back to the crafting page, whose Tracking tab follows it', async () => {
		const { page, problems } = await open('/crafting', { tab: CRAFTING_LIST });
		await startBatch(page);
		await page.locator('[data-slot="started"]').waitFor();
		await page.getByRole('button', { name: 'Clear list' }).click();
		await page.locator('[data-slot="started"]').click();
		const row = page.locator('[data-tool="production"] [data-slot="in-progress"] [data-launch]').first();
		const id = await row.getAttribute('data-launch');
		await row.locator('[data-action="open"]').click();
		await page.waitForURL(/\/crafting$/);
		await page.locator(`[data-slot="tracking"][data-launch="${id}"]`).waitFor();
		assert.equal(await page.locator('[data-tool="crafting"] [data-slot="tracking"] [data-item]').count(), 2);
		await page.getByRole('tab', { name: 'List' }).click();
		await eventually(() => page.locator('[data-tool="crafting"] table').first().locator('tbody tr').count(), 2);
		assert.deepEqual(problems, []);
		await page.close();
	});
});

/** Picks a family through a panel's item picker by searching its base id, then chooses it. */
async function pickItem(page, panel, baseId) {
	await panel.locator('[data-action="open-picker"]').click();
	const dialog = page.locator('[data-slot="item-picker"]');
	await dialog.locator('[data-field="picker-search"]').fill(baseId);
	await dialog.locator(`[data-family="${baseId}"]`).click();
	await dialog.locator('[data-action="picker-choose"]').click();
	await dialog.waitFor({ state: 'detached' });
}

describe('the toolbox', () => {
	it('answers the return rate, repair and reroll calculators', async () => {
		const { page, problems } = await open('/toolbox');
		// The gold price loads by itself on opening, without Refresh.
		await eventually(() => page.locator('[data-slot="gold-price"]').textContent(), '4,200');
		assert.equal(goldRequests, 1);
		const rates = page.locator('[data-slot="return-rates"]');
		await eventually(async () => (await rates.textContent()).includes('15.3%'), true);
		await page.locator('[data-field="activity"]').selectOption('refining');
		await page.locator('[data-field="place"]').selectOption('bonusCity');
		await eventually(async () => (await rates.textContent()).includes('36.7%'), true);

		const repair = page.locator('[data-panel="repair"]');
		await pickItem(page, repair, 'MAIN_SWORD');
		await page.locator('[data-action="repair-add"]').click();
		await eventually(
			async () => Number((await page.locator('[data-slot="repair-total"]').textContent()).replace(/\D/g, '')) > 0,
			true
		);

		const reroll = page.locator('[data-panel="reroll"]');
		await pickItem(page, reroll, 'MAIN_SWORD');
		await page.locator('[data-slot="reroll-result"]').waitFor();
		assert.match(await page.locator('[data-slot="reroll-result"]').textContent(), /Expected attempts\s*\d/);
		await shot(page, 'toolbox-light-1440');
		assert.deepEqual(problems, []);
		await page.close();
	});
});

// Last: choosing Arabic is remembered on the device for the pages after it.
describe('a planner in Arabic', () => {
	it('reads right to left in Arabic at phone width', async () => {
		const { page, problems } = await open('/ar/crafting', {
			width: 390,
			height: 844,
			colorScheme: 'dark',
			tab: CRAFTING_LIST
		});
		assert.equal(await page.locator('html').getAttribute('dir'), 'rtl');
		await page.getByText(message('ar-SA', 'crafting.planner.settings.premium')).first().waitFor();
		await shot(page, 'crafting-dark-390-ar');
		assert.deepEqual(problems, []);
		await page.close();
	});
});
