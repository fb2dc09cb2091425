// The labourer and farming planners in Chromium, over the sample world's journals and farm: each renders its
// table, and a change of a setting changes the figures; the farm list is optimized, launched, saved and
// planned for an island.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { assertNoSideScroll, eventually, openTool, usePageBed } from '../browser.js';

const shots = process.env.TQ_SCREENSHOTS ?? null;
const MARKET = 'https://europe.market-data.example';
const DAY = 86_400_000;

const bed = usePageBed({ hosts: { connect: [MARKET], frame: [], img: [] }, shots }, async () => {
	await bed.browser.context.route(`${MARKET}/**`, answerMarket);
});

const open = (path, options) => openTool(bed, path, options);

/**
 * The market-data service: turnip seeds sell at 100 and are bought at 90 in every city, and turnips sold
 * 400 a day at 20 for the last week.
 */
function answerMarket(route) {
	const url = new URL(route.request().url());
	const headers = { 'access-control-allow-origin': '*', 'content-type': 'application/json' };
	const ids = decodeURIComponent(url.pathname.split('/').pop()).split(',');
	const locations = (url.searchParams.get('locations') ?? '').split(',');
	const now = Date.now();
	const at = new Date(now - 3_600_000).toISOString().slice(0, 19);
	let rows;
	if (url.pathname.includes('/stats/prices/'))
		rows = ids
			.filter((id) => id === 'T4_FARM_TURNIP_SEED')
			.flatMap((id) =>
				locations.map((city) => ({
					item_id: id,
					city,
					quality: 1,
					sell_price_min: 100,
					sell_price_min_date: at,
					sell_price_max: 100,
					sell_price_max_date: at,
					buy_price_min: 90,
					buy_price_min_date: at,
					buy_price_max: 90,
					buy_price_max_date: at
				}))
			);
	else if (url.pathname.includes('/stats/history/'))
		rows = ids
			.filter((id) => id === 'T4_TURNIP')
			.flatMap((id) =>
				locations.map((location) => ({
					item_id: id,
					location,
					quality: 1,
					data: Array.from({ length: 7 }, (_, i) => ({
						timestamp: new Date(now - (i + 1) * DAY).toISOString().slice(0, 19),
						avg_price: 20,
						item_count: 400
					}))
				}))
			);
	else return route.fulfill({ status: 404, headers, body: '{}' });
	return route.fulfill({ status: 200, headers, body: JSON.stringify(rows) });
}

const shot = async (page, name) => shots && page.screenshot({ path: `${shots}/${name}.png`, fullPage: true });
const tileValue = (page, label) =>
	page.locator('[data-slot="stat-tile"]', { hasText: label }).first().locator('div').nth(1).textContent();

const LABOR_LIST = {
	'tq-manager:labor': {
		rows: [
			{ id: 'T4_JOURNAL_ORE_FULL', qty: 10, craft: true },
			{ id: 'T5_JOURNAL_MERCENARY_FULL', qty: 4, craft: true }
		],
		buyPrices: { T4_JOURNAL_ORE_FULL: 2000, T5_JOURNAL_MERCENARY_FULL: 3000 },
		sellPrices: {
			T4_ORE: 40,
			'T4_ORE@1': 120,
			T4_JOURNAL_ORE_EMPTY: 300,
			T5_METALBAR: 90,
			T5_LEATHER: 80,
			T5_JOURNAL_MERCENARY_EMPTY: 400
		}
	}
};

/** Starts the marked rows through the naming dialog under its default name. */
async function startBatch(page, action = 'start-craft') {
	await page.locator(`[data-action="${action}"]`).click();
	await page.locator('[data-slot="start-batch"] [data-action="confirm-start"]').click();
	await page.locator('[data-slot="start-batch"]').waitFor({ state: 'detached' });
}

describe('the labourer planner', () => {
	it('renders the kept journals, and happiness changes the profit', async () => {
		const { page, problems } = await open('/labor', { tab: LABOR_LIST });
		const table = page.locator('[data-tool="labor"] table').first();
		await eventually(async () => (await table.locator('tbody tr').count()) >= 2, true);
		const full = await tileValue(page, 'Profit');
		const happiness = page.locator('[data-setting="happiness"]');
		await happiness.fill('60');
		await happiness.blur();
		await eventually(async () => (await tileValue(page, 'Profit')) !== full, true);
		await shot(page, 'labor-light-1440');
		await page.getByRole('tab', { name: 'Result' }).click();
		await page.locator('[data-line="T4_JOURNAL_ORE_FULL"]').waitFor();
		await page.locator('[data-return="T4_ORE"]').waitFor();
		await page.getByRole('tab', { name: 'Sell' }).click();
		await page.locator('[data-output="T4_JOURNAL_ORE_EMPTY"]').waitFor();
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('the labourer planner’s saved sets', () => {
	it('saves the journals under a name, and the set chosen on the settings page loads them back on arrival', async () => {
		const { page, problems } = await open('/labor', { tab: LABOR_LIST });
		const rows = () =>
			page
				.locator('[data-tool="labor"] table tbody tr input[aria-label$="Journals"]')
				.evaluateAll((inputs) => inputs.map((i) => i.value));
		await eventually(rows, ['10', '4']);
		const happiness = page.locator('[data-setting="happiness"]');
		await happiness.fill('120');
		await happiness.blur();
		await page.locator('[data-action="saved-sets"]').click();
		const dialog = page.locator('[data-slot="saved-sets"]');
		await dialog.getByRole('textbox').fill('Ore run');
		await dialog.locator('[data-action="save-set"]').click();
		await dialog.locator('[data-set="Ore run"]').getByText('Active').waitFor();
		await page.keyboard.press('Escape');
		// Changed after saving: one row gone, happiness back to 100.
		await page.locator('[data-tool="labor"] table tbody tr').first().getByRole('button', { name: 'Remove' }).click();
		await happiness.fill('100');
		await happiness.blur();
		await eventually(async () => (await rows()).length, 1);
		await page.waitForTimeout(400);

		await page.goto(bed.server.origin + '/settings');
		await page.locator('[data-tab="saved"]').click();
		await page.locator('[data-slot="saved-set"]', { hasText: 'Ore run' }).getByRole('button', { name: 'Load' }).click();
		await page.waitForURL(/\/labor$/);
		await eventually(rows, ['10', '4']);
		await eventually(() => happiness.inputValue(), '120');
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('the farming planner', () => {
	it('renders every seed of the farm, prices a row, and Premium changes its figures', async () => {
		const { page, problems } = await open('/farming');
		const table = page.locator('[data-tool="farming"] table').first();
		await eventually(async () => (await table.locator('tbody tr').count()) >= 8, true);
		const row = table.locator('tbody tr').first();
		await row.locator('input').nth(1).fill('100');
		await row.locator('input').nth(1).blur();
		await row.locator('input').nth(2).fill('40');
		await row.locator('input').nth(2).blur();
		await eventually(async () => (await row.locator('[data-slot="missing-price"]').count()) === 0, true);
		const month = await row.locator('[data-slot="row-month"]').textContent();
		await page.locator('[data-setting="premium"]').click();
		await eventually(async () => (await row.locator('[data-slot="row-month"]').textContent()) !== month, true);
		await row.locator('[data-action="add-entry"]').click();
		await page.locator('[data-slot="farm-list"] [data-entry]').first().waitFor();
		// Every column fits the page at 1440 px: the table does not scroll sideways.
		assert.equal(await table.evaluate((t) => t.parentElement.scrollWidth - t.parentElement.clientWidth), 0);
		await shot(page, 'farming-light-1440');
		await page.locator('[data-group="kennel"]').click();
		await eventually(async () => (await table.locator('tbody tr').count()) >= 1, true);
		await page.locator('[data-slot="mount-prices"]').waitFor();
		// A mount whose foods have no price says so, rather than feeding it nothing.
		await table.locator('tbody tr').first().locator('[data-slot="feed-unpriced"]').waitFor();
		assert.doesNotMatch(await table.locator('tbody tr').first().textContent(), /Feed: 0 ×/);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('fits a phone in the dark', async () => {
		const { page, problems } = await open('/farming', { width: 390, height: 844, colorScheme: 'dark' });
		await page.locator('[data-group="product"]').click();
		await page.locator('[data-tool="farming"] [data-slot="missing-price"]').first().waitFor();
		await assertNoSideScroll(page);
		await shot(page, 'farming-dark-390');
		assert.deepEqual(problems, []);
		await page.close();
	});
});

const FARM_LIST = {
	'tq-manager:farming': {
		entries: [
			{ group: 'farm', id: 'T4_FARM_TURNIP_SEED', use: false },
			{ group: 'kennel', id: 'T5_FARM_WOLF_BABY', use: false }
		]
	}
};
const entryText = (page, id) => page.locator(`[data-slot="farm-list"] [data-entry="${id}"]`).textContent();

describe('the farm list', () => {
	it('is optimized from the synced prices and daily sales, launched, recorded and finished', async () => {
		const { page, problems } = await open('/farming', { tab: FARM_LIST });
		await page.locator('[data-action="sync-list"]').click();
		await eventually(async () => !(await entryText(page, 'T4_FARM_TURNIP_SEED')).includes('Price missing'), true);
		await page.locator('[data-action="open-optimizer"]').click();
		await page.locator('[data-slot="farm-optimizer"] [data-action="optimize"]').click();
		// The turnips are priced and sell: the optimizer takes them; the wolf has no price and stays out.
		await eventually(async () => page.locator('[data-slot="optimizer-outcome"]').textContent(), 'Entries picked: 1');
		await page.keyboard.press('Escape');
		const use = (id) => page.locator(`[data-entry="${id}"] [role="checkbox"]`).getAttribute('aria-checked');
		assert.deepEqual([await use('T4_FARM_TURNIP_SEED'), await use('T5_FARM_WOLF_BABY')], ['true', 'false']);
		assert.notEqual(await tileValue(page, 'Per month'), '0');

		await startBatch(page, 'start-launch');
		const panel = page.locator('[data-slot="farm-launch"]');
		await panel.waitFor();
		const made = panel.locator('[data-row="farm:T4_FARM_TURNIP_SEED"] input');
		await made.fill('2');
		await made.blur();
		await eventually(
			async () => (await panel.locator('[data-slot="launch-progress"]').textContent()).startsWith('2/'),
			true
		);
		// Six plots in place of four: the batch takes them when updated.
		const plots = page
			.locator('[data-tool="farming"] table tbody tr', { hasText: 'Adept’s Turnips' })
			.or(page.locator('[data-tool="farming"] table tbody tr', { hasText: "Adept's Turnips" }))
			.first()
			.locator('input')
			.first();
		await plots.fill('6');
		await plots.blur();
		await panel.locator('[data-action="update-launch"]').click();
		await eventually(
			async () => (await panel.locator('[data-row="farm:T4_FARM_TURNIP_SEED"]').textContent()).includes('/ 6'),
			true
		);
		await shot(page, 'farming-launch-light-1440');
		// The production page opens the batch in progress back in the farm list, which tracks it again.
		await page.getByRole('link', { name: 'Production summary' }).click();
		await page.locator('[data-tool="production"] [data-action="open"]').first().click();
		await page.locator('[data-tool="farming"]').waitFor();
		await eventually(
			async () => (await panel.locator('[data-row="farm:T4_FARM_TURNIP_SEED"]').textContent()).includes('/ 6'),
			true
		);
		// Finishing asks first (the browser's own confirm outside the desktop program).
		page.once('dialog', (dialog) => dialog.accept());
		await panel.locator('[data-action="finish-launch"]').click();
		await eventually(async () => panel.count(), 0);
		await page.getByRole('link', { name: 'Production summary' }).click();
		await page.locator('[data-tool="production"]').waitFor();
		await eventually(async () => (await tileValue(page, 'Launches finished')) !== '0', true);
		await page.getByRole('tab', { name: 'History' }).click();
		await page.locator('[data-slot="history"] li', { hasText: 'Farm batch' }).waitFor();
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('is saved as a set, loaded back, and planned for an island whose city sets the bonus', async () => {
		const { page, problems } = await open('/farming', { tab: FARM_LIST });
		await page.locator('[data-action="sync-list"]').click();
		await eventually(async () => !(await entryText(page, 'T4_FARM_TURNIP_SEED')).includes('Price missing'), true);
		await page.locator('[data-entry="T4_FARM_TURNIP_SEED"] [role="checkbox"]').click();
		await page.locator('[data-action="saved-sets"]').click();
		await page.getByRole('textbox', { name: 'Name of the set' }).fill('Turnips');
		await page.locator('[data-action="save-set"]').click();
		await page.locator('[data-set="Turnips"]').waitFor();
		await page.keyboard.press('Escape');
		await page.getByRole('button', { name: 'Clear' }).click();
		await eventually(async () => page.locator('[data-slot="farm-list"] [data-entry]').count(), 0);
		await page.locator('[data-action="saved-sets"]').click();
		await page.locator('[data-set="Turnips"] [data-action="load-set"]').click();
		await eventually(async () => page.locator('[data-slot="farm-list"] [data-entry]').count(), 2);
		// Fort Sterling boosts turnips: on an island of Thetford they lose the bonus.
		const boosted = await entryText(page, 'T4_FARM_TURNIP_SEED');

		await page.goto(bed.server.origin + '/islands');
		await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
		await page.getByRole('button', { name: 'Add an island' }).click();
		await page.locator('[data-slot="island-form"] input').first().fill('Thetford');
		await page.locator('[data-slot="island-form"]').getByRole('button', { name: 'Save' }).click();
		await page.getByRole('button', { name: 'Link', exact: true }).click();
		await page.getByRole('link', { name: 'Optimize' }).click();
		const island = page.locator('[data-slot="island-mode"]');
		await island.waitFor();
		await page.locator('[data-action="sync-list"]').click();
		await eventually(async () => {
			const text = await entryText(page, 'T4_FARM_TURNIP_SEED');
			return !text.includes('Price missing') && text !== boosted;
		}, true);
		// The wolf needs a kennel the island has not: it goes before the list can be linked.
		assert.equal(await island.locator('[data-action="save-link"]').isDisabled(), true);
		await island.locator('[data-slot="island-foreign"] button').click();
		await island.locator('[data-action="save-link"]').click();
		await island.locator('[data-slot="island-linked"]').waitFor();
		await shot(page, 'farming-island-light-1440');

		await page.getByRole('link', { name: 'My islands' }).click();
		await page.locator('[data-tool="islands"]').waitFor();
		await page.locator('[data-action="recheck"]').click();
		await eventually(async () => page.locator('[data-action="recheck"]').isEnabled(), true);
		await page.locator('[data-slot="linked-set"]').getByText('a week').waitFor();
		await page.locator('[data-slot="linked-set"] [data-slot="checked-at"]').waitFor();
		assert.equal(await page.locator('[data-slot="linked-set"] [role="alert"]').count(), 0);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('keeps an island added by hand when the page is reloaded right after Save', async () => {
		const { page, problems } = await open('/islands');
		await page.getByRole('button', { name: 'Add an island' }).click();
		await page.locator('[data-slot="island-form"] input').first().fill('Thetford');
		await page.locator('[data-slot="island-form"]').getByRole('button', { name: 'Save' }).click();
		const site = page.locator('[data-slot="farm-site"]', { hasText: 'Thetford' });
		await site.waitFor();
		// Well within the farm sites' few seconds before they are written: leaving the page writes them.
		await page.reload();
		await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
		await site.waitFor();
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('fits a phone in the dark with its batch panel', async () => {
		const { page, problems } = await open('/farming', { width: 390, height: 844, colorScheme: 'dark', tab: FARM_LIST });
		await page.locator('[data-action="sync-list"]').click();
		await eventually(async () => !(await entryText(page, 'T4_FARM_TURNIP_SEED')).includes('Price missing'), true);
		await page.locator('[data-entry="T4_FARM_TURNIP_SEED"] [role="checkbox"]').click();
		await startBatch(page, 'start-launch');
		await page.locator('[data-slot="farm-launch"]').waitFor();
		await assertNoSideScroll(page);
		await shot(page, 'farming-launch-dark-390');
		assert.deepEqual(problems, []);
		await page.close();
	});
});

// Last: the Arabic page keeps its language for the pages opened after it.
describe('the labourer planner in Arabic', () => {
	it('adds journals from the dialog, and reads right to left in Arabic at phone width', async () => {
		const { page, problems } = await open('/ar/labor', {
			width: 390,
			height: 844,
			colorScheme: 'dark',
			tab: LABOR_LIST
		});
		assert.equal(await page.evaluate(() => document.documentElement.dir), 'rtl');
		await page.locator('[data-tool="labor"] [data-action="add"]').click();
		await page.locator('[data-action="confirm-add"]').click();
		await eventually(
			async () => (await page.locator('[data-tool="labor"] [data-slot="missing-price"]').count()) > 0,
			true
		);
		await assertNoSideScroll(page);
		// The add dialog fades out: the picture is of the page once it has gone.
		await page.getByRole('dialog').waitFor({ state: 'detached' });
		await shot(page, 'labor-dark-390-ar');
		assert.deepEqual(problems, []);
		await page.close();
	});
});
