// Speed of the crafting page in Chromium: a full list (the 210-row cap, every row priced) and the time from
// a change of a setting (Premium) to the updated figures on the page. Prints figures; asserts nothing.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../browser.js';
import { startStaticServer } from '../static-server.js';

const RUNS = Number(process.env.TQ_BENCH_RUNS ?? 15);
const root = fileURLToPath(new URL('../../build', import.meta.url));
const recipes = JSON.parse(readFileSync(fileURLToPath(new URL('../../../build/page-data/page-tables/recipes.json', import.meta.url)), 'utf8'));

const rows = [];
const resourcePrices = {};
for (const [id, entry] of Object.entries(recipes)) {
	const match = /^T(\d)_(.+)$/.exec(id);
	if (!match || /^JOURNAL_/.test(match[2])) continue;
	for (const [level, sheet] of Object.entries(entry.levels)) {
		if (rows.length >= 210) break;
		rows.push({ baseId: match[2], tier: Number(match[1]), enchant: Number(level), qty: 10, craft: true, manualSell: sheet.itemValue * 40, sellType: 'Sell Order' });
		for (const [material] of sheet.materials) resourcePrices[material] = { manual: 50 + (material.length % 7) * 10, buyType: 'Sell Order' };
	}
}

const server = await startStaticServer(root);
const browser = await launchBrowser();
const page = await browser.context.newPage();
await page.setViewportSize({ width: 1440, height: 900 });
await page.addInitScript((list) => sessionStorage.setItem('tq-manager:recipes', JSON.stringify(list)), { recipes: rows, resourcePrices });
await page.goto(`${server.origin}/crafting`);
await page.locator('[data-tool="crafting"] table tbody tr').first().waitFor();

const times = await page.evaluate(async (runs) => {
	const tile = () => [...document.querySelectorAll('[data-slot="stat-tile"]')].find((t) => t.textContent.includes('Profit')).children[1].textContent;
	const toggle = document.querySelector('[data-setting="premium"]');
	const out = [];
	for (let i = 0; i < runs; i++) {
		const before = tile();
		const start = performance.now();
		toggle.click();
		await new Promise((resolve) => {
			const check = () => (tile() !== before ? resolve() : requestAnimationFrame(check));
			check();
		});
		// The frame after the figures changed has been painted.
		await new Promise((resolve) => requestAnimationFrame(() => resolve()));
		out.push(performance.now() - start);
	}
	return out;
}, RUNS);
times.sort((a, b) => a - b);
console.log(`crafting page: ${rows.length} rows, setting change to updated figures ${times[Math.floor(times.length / 2)].toFixed(1)} ms (median of ${times.length}), worst ${times.at(-1).toFixed(1)} ms`);
await browser.close();
await server.close();
