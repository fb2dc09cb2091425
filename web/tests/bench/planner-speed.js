// Speed of the crafting page in Chromium: the time from a change of a setting (Premium) to the updated table
// and figures on the page. Measured twice: on the app itself with the longest list it keeps (210 rows of the
// sample world), and on a harness of the same crafting tool with 1,000 rows of the generator's full-size
// world, a list the app never holds (see tests/bench/crafting-page). Prints figures; asserts nothing.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser, skipFirstRunSetup } from '../browser.js';
import { startStaticServer } from '../static-server.js';

const RUNS = Number(process.env.TQ_BENCH_RUNS ?? 15);
const HARNESS_ROWS = Number(process.env.TQ_BENCH_ROWS ?? 1000);
const web = fileURLToPath(new URL('../../', import.meta.url));
const appRoot = join(web, 'build');
const generator = process.env.TQ_SAMPLE_WORLD ?? join(web, '../build/page-data/tools/sample-world/tq-sample-world');
const recipes = JSON.parse(readFileSync(join(web, '../build/page-data/page-tables/recipes.json'), 'utf8'));

/** The stored list of the app: every recipe variant of the sample world, up to the 210-row cap. */
function storedList(limit) {
	const rows = [];
	const resourcePrices = {};
	for (const [id, entry] of Object.entries(recipes)) {
		const match = /^T(\d)_(.+)$/.exec(id);
		if (!match || /^JOURNAL_/.test(match[2])) continue;
		for (const [level, sheet] of Object.entries(entry.levels)) {
			if (rows.length >= limit) break;
			rows.push({
				baseId: match[2],
				tier: Number(match[1]),
				enchant: Number(level),
				qty: 10,
				craft: true,
				manualSell: sheet.itemValue * 40,
				sellType: 'Sell Order'
			});
			for (const [material] of sheet.materials)
				resourcePrices[material] = { manual: 50 + (material.length % 7) * 10, buyType: 'Sell Order' };
		}
	}
	return { recipes: rows, resourcePrices };
}

/** Median and worst time from a click on Premium to the first table row and the profit tile both changed, and the next frame. */
async function settingChange(page, runs) {
	return page.evaluate(async (count) => {
		const firstRow = () => document.querySelector('[data-tool="crafting"] table tbody tr')?.textContent ?? '';
		const tile = () =>
			[...document.querySelectorAll('[data-slot="stat-tile"]')].find((t) => t.textContent.includes('Profit'))
				.children[1].textContent;
		const toggle = document.querySelector('[data-setting="premium"]');
		const out = [];
		for (let i = 0; i < count; i++) {
			const before = [firstRow(), tile()];
			const start = performance.now();
			toggle.click();
			await new Promise((resolve) => {
				const check = () =>
					firstRow() !== before[0] && tile() !== before[1] ? resolve() : requestAnimationFrame(check);
				check();
			});
			// The frame after the figures changed has been painted.
			await new Promise((resolve) => requestAnimationFrame(() => resolve()));
			out.push(performance.now() - start);
		}
		out.sort((a, b) => a - b);
		return { median: out[Math.floor(out.length / 2)], worst: out.at(-1), runs: out.length };
	}, runs);
}

const report = (what, rows, t) =>
	console.log(
		`crafting page (${what}): ${rows} rows, setting change to updated table ${t.median.toFixed(1)} ms (median of ${t.runs}), worst ${t.worst.toFixed(1)} ms`
	);

const browser = await launchBrowser();
const harness = mkdtempSync(join(tmpdir(), 'tq-crafting-bench-'));
try {
	// The app, with the longest list it keeps.
	const list = storedList(210);
	const app = await startStaticServer(appRoot);
	const page = await browser.context.newPage();
	await page.setViewportSize({ width: 1440, height: 900 });
	await page.addInitScript((stored) => sessionStorage.setItem('tq-manager:recipes', JSON.stringify(stored)), list);
	// The first-run setup dialog would cover the page, and its blurred backdrop be repainted on every change.
	await skipFirstRunSetup(page);
	await page.goto(`${app.origin}/crafting`);
	await page.locator('[data-tool="crafting"] table tbody tr').first().waitFor();
	report('app', list.recipes.length, await settingChange(page, RUNS));
	await page.close();
	await app.close();

	// The same tool on 1,000 rows of the full-size world.
	execFileSync('npx', ['vite', 'build', '--config', 'tests/bench/crafting-page/vite.config.ts'], {
		cwd: web,
		stdio: ['ignore', 'ignore', 'inherit'],
		env: { ...process.env, TQ_BENCH_OUT: harness }
	});
	const world = mkdtempSync(join(tmpdir(), 'tq-full-world-'));
	execFileSync(generator, ['--size', 'full', '--page-out', world], { stdio: ['ignore', 'ignore', 'inherit'] });
	mkdirSync(join(harness, 'world'));
	for (const name of ['items.json', 'recipes.json']) copyFileSync(join(world, name), join(harness, 'world', name));
	rmSync(world, { recursive: true, force: true });
	const bench = await startStaticServer(harness);
	const big = await browser.context.newPage();
	await big.setViewportSize({ width: 1440, height: 900 });
	await big.goto(`${bench.origin}/index.html?rows=${HARNESS_ROWS}`);
	await big.locator('[data-tool="crafting"] table tbody tr').first().waitFor({ timeout: 120_000 });
	const rows = Number(await big.locator('body').getAttribute('data-rows'));
	report('full-size world', rows, await settingChange(big, RUNS));
	await big.close();
	await bench.close();
} finally {
	rmSync(harness, { recursive: true, force: true });
	await browser.close();
}
