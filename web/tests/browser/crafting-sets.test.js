// Saved sets of the crafting planner in Chromium: a list saved under a name loads back with its settings,
// an overwrite and a delete ask first.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { eventually, skipFirstRunSetup, usePageBed } from '../browser.js';

const bed = usePageBed();

const LIST = {
	'tq-manager:recipes': {
		recipes: [
			{ baseId: 'MAIN_SWORD', tier: 4, enchant: 0, qty: 4, craft: true, manualSell: 9000 },
			{ baseId: 'CAPE', tier: 4, enchant: 0, qty: 4, craft: true, manualSell: 4000 }
		]
	}
};

/** A new page on `path` with the list in the tab (unless the tab already holds one), its errors and dialogs collected. */
async function open(path) {
	const page = await bed.browser.context.newPage();
	const problems = [];
	page.on('pageerror', (error) => problems.push(error.message));
	const asked = [];
	page.on('dialog', (dialog) => {
		asked.push(dialog.message());
		void dialog.accept();
	});
	await page.addInitScript((entries) => {
		if (sessionStorage.getItem('tq-manager:recipes')) return;
		for (const [key, value] of Object.entries(entries)) sessionStorage.setItem(key, JSON.stringify(value));
	}, LIST);
	await skipFirstRunSetup(page);
	await page.goto(bed.server.origin + path);
	await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
	return { page, problems, asked };
}

/** Starts the marked rows through the naming dialog under its default name. */
async function startBatch(page, action = 'start-craft') {
	await page.locator(`[data-action="${action}"]`).click();
	await page.locator('[data-slot="start-batch"] [data-action="confirm-start"]').click();
	await page.locator('[data-slot="start-batch"]').waitFor({ state: 'detached' });
}

describe('the crafting planner’s saved sets', () => {
	it('saves the list, loads it back at ten crafts a row with its settings, and deletes it after asking', async () => {
		const { page, problems, asked } = await open('/crafting');
		const qty = () =>
			page
				.locator('[data-tool="crafting"] table tbody tr input[aria-label="Crafts"]')
				.evaluateAll((inputs) => inputs.map((i) => i.value));
		await eventually(qty, ['4', '4']);
		await page.locator('[data-setting="premium"]').click();
		await page.locator('[data-action="saved-sets"]').click();
		const dialog = page.locator('[data-slot="saved-sets"]');
		await dialog.getByRole('textbox').fill('Blades');
		await dialog.locator('[data-action="save-set"]').click();
		await dialog.locator('[data-set="Blades"]').waitFor();
		await page.keyboard.press('Escape');
		// Premium back on and a row removed; loading the set brings both back.
		await page.locator('[data-setting="premium"]').click();
		await page.locator('[data-tool="crafting"] table tbody tr').first().getByRole('button', { name: 'Remove' }).click();
		await eventually(async () => (await qty()).length, 1);
		await page.locator('[data-action="saved-sets"]').click();
		await dialog.locator('[data-set="Blades"] [data-action="load-set"]').click();
		await eventually(qty, ['10', '10']);
		assert.equal(await page.locator('[data-setting="premium"]').getAttribute('aria-checked'), 'false');
		await page.locator('[data-action="saved-sets"]').click();
		await dialog.locator('[data-set="Blades"] [data-action="overwrite-set"]').click();
		await dialog.locator('[data-set="Blades"] [data-action="remove-set"]').click();
		await dialog.getByText('No saved set yet.').waitFor();
		assert.deepEqual(asked, ['Overwrite “Blades” with the current list?', 'Delete this saved template?']);
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('the crafting planner’s Tracking tab', () => {
	it('follows the started batch: resources marked full and crafts made count against it', async () => {
		const { page, problems } = await open('/crafting');
		await page.getByRole('tab', { name: 'Tracking' }).click();
		await page.locator('[data-slot="tracking-empty"]').waitFor();
		await startBatch(page);
		const tracking = page.locator('[data-slot="tracking"]');
		await tracking.waitFor();
		const metal = tracking.locator('[data-resource="T4_METALBAR"]');
		await metal.locator('[data-action="full"]').click();
		await eventually(() => metal.getByRole('textbox').inputValue(), await metal.locator('td').nth(2).textContent());
		const sword = tracking.locator('[data-item="MAIN_SWORD|T4|E0"]');
		await sword.getByRole('textbox').fill('2');
		await sword.getByRole('textbox').press('Tab');
		// The count is kept with the launch: once the tab holds it, a reload still follows the batch with it.
		await eventually(
			() =>
				page.evaluate(() =>
					Object.values(
						JSON.parse(sessionStorage.getItem('tq-manager/data/launched-crafts/launched-craft-counters') ?? '{}')
					).some((counters) => Object.values(counters.made ?? {}).includes(2))
				),
			true,
			{ message: 'the count reaches the tab' }
		);
		await page.reload();
		await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
		await page.getByRole('tab', { name: 'Tracking' }).click();
		await eventually(
			() => page.locator('[data-slot="tracking"] [data-item="MAIN_SWORD|T4|E0"]').getByRole('textbox').inputValue(),
			'2'
		);
		if (process.env.TQ_SCREENSHOTS)
			await page.screenshot({ path: `${process.env.TQ_SCREENSHOTS}/crafting-tracking-light-1440.png`, fullPage: true });
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('the crafting planner’s Tracking tab per character', () => {
	it('follows the active character’s own batch: another crafter sees none until it starts one, and switching back shows the first again', async () => {
		const { page, problems } = await open('/crafting');
		const openTracking = async () => {
			await page.goto(bed.server.origin + '/crafting');
			await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
			await page.getByRole('tab', { name: 'Tracking' }).click();
		};
		const activate = async (add) => {
			await page.goto(bed.server.origin + '/settings');
			await page.locator('[data-tab="characters"]').click();
			if (add) {
				await page.getByPlaceholder('New crafter name').fill(add);
				await page.getByRole('button', { name: 'Add', exact: true }).click();
				await page.locator('[data-slot="character"]', { hasText: add }).getByText('Active').waitFor();
			} else {
				await page.locator('[data-character="main"] button').first().click();
				await page.locator('[data-character="main"]').getByText('Active').waitFor();
			}
		};
		await openTracking();
		await startBatch(page);
		const tracking = page.locator('[data-slot="tracking"]');
		await tracking.waitFor();
		const first = await tracking.getAttribute('data-launch');

		await activate('Second');
		await openTracking();
		await page.locator('[data-slot="tracking-empty"]').waitFor();
		await startBatch(page);
		await tracking.waitFor();
		const second = await tracking.getAttribute('data-launch');
		assert.notEqual(second, first);

		await activate(null);
		await openTracking();
		await eventually(() => tracking.getAttribute('data-launch'), first);
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('the crafting planner’s study panel', () => {
	it('studying the sword’s node turns its result into study figures, counts what it costs and raises the level', async () => {
		const { page, problems } = await open('/crafting');
		await page.getByRole('tab', { name: 'Result' }).click();
		const panel = page.locator('[data-slot="study-panel"]');
		const node = panel.locator('[data-study-node="CRAFT_SWORD_MAIN_SWORD"]');
		await node.waitFor();
		const sword = page.locator('[data-result-row="MAIN_SWORD|T4|E0"]');
		const profit = () => sword.locator('[data-slot="row-profit"]').textContent();
		const level = () => node.locator('[data-slot="level"]').textContent();
		const [sellingProfit, sellingLevel] = [await profit(), await level()];
		assert.equal(await panel.locator('[data-slot="study-costs"]').count(), 0);
		await node.getByRole('checkbox').click();
		await panel
			.locator('[data-slot="study-costs"]', { hasText: /^Studying: .+ fee · .+ of sales given up$/ })
			.waitFor();
		await sword.getByText('Studied').waitFor();
		assert.notEqual(await profit(), sellingProfit);
		assert.notEqual(await level(), sellingLevel);
		// The cape, not studied, keeps selling.
		assert.equal(await page.locator('[data-result-row="CAPE|T4|E0"][data-studied]').count(), 0);
		await panel.locator('[data-setting="studyFocus"]').click();
		await panel.locator('[data-slot="study-costs"]', { hasText: / focus · / }).waitFor();
		if (process.env.TQ_SCREENSHOTS) {
			for (const theme of ['light', 'dark']) {
				await page.emulateMedia({ colorScheme: theme });
				for (const width of [1440, 390]) {
					await page.setViewportSize({ width, height: 900 });
					await panel.screenshot({ path: `${process.env.TQ_SCREENSHOTS}/crafting-study-${theme}-${width}.png` });
					await sword.screenshot({ path: `${process.env.TQ_SCREENSHOTS}/crafting-studied-row-${theme}-${width}.png` });
				}
			}
		}
		assert.deepEqual(problems, []);
		await page.close();
	});
});
