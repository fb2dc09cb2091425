// Speed of the frame in headless Chromium against the built page: the JavaScript a tool route loads before
// its tool shows, and the time to open the "More" sheet and a dialog. Prints figures; asserts nothing.
import { gzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../browser.js';
import { startStaticServer } from '../static-server.js';

const root = fileURLToPath(new URL('../../build', import.meta.url));
const RUNS = Number(process.env.TQ_BENCH_RUNS ?? 15);

const median = (values) => {
	const sorted = [...values].sort((a, b) => a - b);
	return sorted[Math.floor(sorted.length / 2)];
};

/** Every script a fresh load of the route fetched until its tool was shown. */
async function initialScripts(browser, origin, path) {
	const page = await browser.context.newPage();
	const scripts = new Map();
	page.on('response', async (response) => {
		if (!response.url().endsWith('.js')) return;
		try {
			scripts.set(response.url(), await response.body());
		} catch {
			// A response whose body is gone (navigation) is not part of the figure.
		}
	});
	await page.goto(origin + path);
	await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
	await page.waitForLoadState('networkidle');
	await page.close();
	let raw = 0;
	let gzip = 0;
	for (const body of scripts.values()) {
		raw += body.length;
		gzip += gzipSync(body).length;
	}
	return { files: scripts.size, raw, gzip };
}

/** Milliseconds from the click to the open panel's content being in the page, after a first warm-up open. */
async function openTimes(browser, origin, { path, width, height, trigger, content, close }) {
	const page = await browser.context.newPage();
	await page.setViewportSize({ width, height });
	await page.goto(origin + path);
	await page.locator(trigger).waitFor();
	const times = [];
	for (let run = 0; run <= RUNS; run++) {
		const ms = await page.evaluate(
			async ({ trigger, content }) => {
				const button = document.querySelector(trigger);
				button.focus();
				const began = performance.now();
				button.click();
				while (!document.querySelector(content)) await new Promise((r) => requestAnimationFrame(r));
				return performance.now() - began;
			},
			{ trigger, content }
		);
		if (run > 0) times.push(ms);
		await page.keyboard.press(close);
		await page.locator(content).waitFor({ state: 'detached' });
	}
	// The first open also loads the code of the sheet.
	await page.close();
	return times;
}

const server = await startStaticServer(root);
const browser = await launchBrowser();
try {
	const tool = await initialScripts(browser, server.origin, '/crafting');
	console.log(
		`initial JavaScript of /crafting: ${tool.files} files, ${(tool.raw / 1024).toFixed(1)} KiB (${(tool.gzip / 1024).toFixed(1)} KiB gzip)`
	);
	const sheet = await openTimes(browser, server.origin, {
		path: '/crafting',
		width: 390,
		height: 844,
		trigger: '[data-slot="bottom-bar-more"]',
		content: '[data-slot="more-sheet"]',
		close: 'Escape'
	});
	console.log(
		`"More" sheet open: median ${median(sheet).toFixed(1)} ms over ${sheet.length} runs (max ${Math.max(...sheet).toFixed(1)} ms)`
	);
	const dialog = await openTimes(browser, server.origin, {
		path: '/dev/ui',
		width: 1440,
		height: 900,
		trigger: '[data-slot="gallery-open-modal"]',
		content: '[data-slot="modal"]',
		close: 'Escape'
	});
	console.log(
		`dialog open: median ${median(dialog).toFixed(1)} ms over ${dialog.length} runs (max ${Math.max(...dialog).toFixed(1)} ms)`
	);
} finally {
	await browser.close();
	await server.close();
}
