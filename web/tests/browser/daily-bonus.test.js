// Today's production bonus in Chromium: the festivities the market-data service reports show as craft
// categories in the header, and the crafting planner takes the bonus into its rows when asked.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { eventually, ITEM_IMAGE_HOST, skipFirstRunSetup, usePageBed } from '../browser.js';

const shots = process.env.TQ_SCREENSHOTS ?? null;
const MARKET = 'https://europe.market-data.example';
const ticks = (ms) => ms * 10000 + 621355968000000000;

const bed = usePageBed(
	{ hosts: { connect: [MARKET], frame: [], img: [ITEM_IMAGE_HOST] }, itemImages: true, shots },
	async () => {
		await bed.browser.context.route(`${MARKET}/**`, (route) => {
			const headers = { 'access-control-allow-origin': '*', 'content-type': 'application/json' };
			if (!route.request().url().includes('/api/v2/stats/festivities'))
				return route.fulfill({ status: 404, headers, body: '{}' });
			const now = Date.now();
			const events = [
				{ UniqueName: 'FESTIVAL_SWORD', StartTime: ticks(now - 3_600_000), EndTime: ticks(now + 7_200_000) },
				{ UniqueName: 'FESTIVAL_SWORD_GRAND', StartTime: ticks(now - 3_600_000), EndTime: ticks(now + 3_600_000) },
				{ UniqueName: 'FESTIVAL_ORE', StartTime: ticks(now - 3_600_000), EndTime: ticks(now + 3_600_000) },
				{ UniqueName: 'FESTIVAL_BOW', StartTime: ticks(now - 7_200_000), EndTime: ticks(now - 3_600_000) },
				{ UniqueName: 'ACTIVITY_FAME_', StartTime: ticks(now - 3_600_000), EndTime: ticks(now + 3_600_000) }
			];
			return route.fulfill({
				status: 200,
				headers,
				body: JSON.stringify({ Events: events, ConfirmedAt: new Date(now).toISOString() })
			});
		});
	}
);

const LIST = {
	'tq-manager:recipes': {
		recipes: [{ baseId: 'MAIN_SWORD', tier: 4, enchant: 0, qty: 10, craft: true, manualSell: 9000 }],
		resourcePrices: { T4_METALBAR: { manual: 120 }, T4_PLANKS: { manual: 90 } }
	}
};

async function open(path, { width = 1440, height = 900, colorScheme = 'light' } = {}) {
	const page = await bed.browser.context.newPage();
	await page.setViewportSize({ width, height });
	await page.emulateMedia({ colorScheme });
	const problems = [];
	page.on(
		'console',
		(m) =>
			m.type() === 'error' &&
			!/Failed to load resource|Price sync failed/.test(m.text()) &&
			problems.push(`console: ${m.text()}`)
	);
	page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
	await page.addInitScript((entries) => {
		for (const [key, value] of Object.entries(entries)) sessionStorage.setItem(key, JSON.stringify(value));
	}, LIST);
	await skipFirstRunSetup(page);
	await page.goto(bed.server.origin + path);
	await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
	return { page, problems };
}

describe('the daily production bonus', () => {
	it('the header lists the craft categories of the running festivities, the best percentage of each', async () => {
		for (const [width, height, colorScheme] of [
			[1440, 900, 'light'],
			[390, 844, 'dark']
		]) {
			const { page, problems } = await open('/crafting', { width, height, colorScheme });
			const button = page.locator('[data-slot="daily-bonus"]');
			await button.click();
			const crafts = page.locator('[data-slot="daily-bonus-crafts"]');
			await crafts.waitFor();
			assert.deepEqual(await crafts.locator('li').evaluateAll((items) => items.map((li) => li.dataset.category)), [
				'sword',
				'ore'
			]);
			assert.match(await crafts.locator('[data-category="sword"]').textContent(), /\+20%/);
			// An event the name tables do not know reads as its id in words.
			assert.deepEqual(await page.locator('[data-slot="daily-bonus-events"] li > span:first-child').allTextContents(), [
				'Activity Fame'
			]);
			// The button shows each category's bonus (a web site reads them once the menu opened); its badge
			// counts the one activity, not the festivities.
			assert.equal(await button.getAttribute('aria-label'), 'Daily bonus: Sword +20%, Ore +10%, 1 event running');
			assert.deepEqual(
				await button
					.locator('[data-slot="daily-bonus-chip"]')
					.evaluateAll((chips) => chips.map((c) => c.textContent.trim())),
				['+20%', '+10%']
			);
			assert.equal(await button.locator('[data-slot="daily-bonus-badge"]').textContent(), '1');
			if (shots) await page.screenshot({ path: `${shots}/daily-bonus-${colorScheme}-${width}.png` });
			assert.deepEqual(problems, []);
			await page.close();
		}
	});

	it('the crafting planner writes today’s bonus into its rows, and the column shows it', async () => {
		const { page, problems } = await open('/crafting');
		const table = page.locator('[data-tool="crafting"] table').first();
		await table.locator('tbody tr').first().waitFor();
		const rate = () => table.locator('tbody tr').first().locator('[title="Return"]').textContent();
		// The royal city's rate without focus, then with 20 points of bonus.
		await eventually(rate, '24.8%');
		await page.locator('[data-setting="applyDailyBonus"]').click();
		await eventually(rate, '34.6%');
		assert.equal(
			await table.locator('tbody tr').first().getByRole('combobox', { name: 'Daily bonus' }).inputValue(),
			'20'
		);
		assert.deepEqual(problems, []);
		await page.close();
	});
});
