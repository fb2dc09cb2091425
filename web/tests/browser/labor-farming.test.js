// The labourer and farming planners in Chromium, over the sample world's journals and farm: each renders its
// table, and a change of a setting changes the figures.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { assertNoSideScroll, eventually, launchBrowser, skipFirstRunSetup } from '../browser.js';
import { startStaticServer } from '../static-server.js';

const root = fileURLToPath(new URL('../../build', import.meta.url));
const shots = process.env.TQ_SCREENSHOTS ?? null;

let server;
let browser;

before(async () => {
	server = await startStaticServer(root);
	browser = await launchBrowser();
	if (shots) await mkdir(shots, { recursive: true });
});

after(async () => {
	await browser?.close();
	await server?.close();
});

async function open(path, { width = 1440, height = 900, colorScheme = 'light', tab = {} } = {}) {
	const page = await browser.context.newPage();
	await page.setViewportSize({ width, height });
	await page.emulateMedia({ colorScheme });
	const problems = [];
	page.on('console', (m) => m.type() === 'error' && problems.push(`console: ${m.text()}`));
	page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
	await page.addInitScript((entries) => {
		for (const [key, value] of Object.entries(entries)) sessionStorage.setItem(key, JSON.stringify(value));
	}, tab);
	await skipFirstRunSetup(page);
	await page.goto(server.origin + path);
	await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
	return { page, problems };
}

const shot = async (page, name) => shots && page.screenshot({ path: `${shots}/${name}.png`, fullPage: true });
const tileValue = (page, label) => page.locator('[data-slot="stat-tile"]', { hasText: label }).first().locator('div').nth(1).textContent();

const LABOR_LIST = {
	'tq-manager:labor': {
		rows: [
			{ id: 'T4_JOURNAL_ORE_FULL', qty: 10, craft: true },
			{ id: 'T5_JOURNAL_MERCENARY_FULL', qty: 4, craft: true }
		],
		buyPrices: { T4_JOURNAL_ORE_FULL: 2000, T5_JOURNAL_MERCENARY_FULL: 3000 },
		sellPrices: { T4_ORE: 40, 'T4_ORE@1': 120, T4_JOURNAL_ORE_EMPTY: 300, T5_METALBAR: 90, T5_LEATHER: 80, T5_JOURNAL_MERCENARY_EMPTY: 400 }
	}
};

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
		const rows = () => page.locator('[data-tool="labor"] table tbody tr input[aria-label$="Journals"]').evaluateAll((inputs) => inputs.map((i) => i.value));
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

		await page.goto(server.origin + '/settings');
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
		await shot(page, 'farming-light-1440');
		await page.locator('[data-group="kennel"]').click();
		await eventually(async () => (await table.locator('tbody tr').count()) >= 1, true);
		await page.locator('[data-slot="mount-prices"]').waitFor();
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

// Last: the Arabic page keeps its language for the pages opened after it.
describe('the labourer planner in Arabic', () => {
	it('adds journals from the dialog, and reads right to left in Arabic at phone width', async () => {
		const { page, problems } = await open('/ar/labor', { width: 390, height: 844, colorScheme: 'dark', tab: LABOR_LIST });
		assert.equal(await page.evaluate(() => document.documentElement.dir), 'rtl');
		await page.locator('[data-tool="labor"] [data-action="add"]').click();
		await page.locator('[data-action="confirm-add"]').click();
		await eventually(async () => (await page.locator('[data-tool="labor"] [data-slot="missing-price"]').count()) > 0, true);
		await assertNoSideScroll(page);
		await shot(page, 'labor-dark-390-ar');
		assert.deepEqual(problems, []);
		await page.close();
	});
});
