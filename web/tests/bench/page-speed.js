// Page speed figures: the JavaScript the initial route loads, and the time from navigation to the first
// paint of the tool pages /crafting and /live/pve in headless Chromium beside that of a static page of one
// paragraph (median of several fresh loads), the scripts fetched before that paint, with the main thread's
// work until the tool shows and its longest task: those two depend less on how busy the machine is. Run after
// `npm run build`; `TQ_BENCH_ROOT` measures another build folder.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../browser.js';
import { startStaticServer } from '../static-server.js';

const root = process.env.TQ_BENCH_ROOT ?? fileURLToPath(new URL('../../build', import.meta.url));
const RUNS = Number(process.env.TQ_BENCH_RUNS ?? 9);

/**
 * Resolves to the value of `expression` (of the page, in its main world) once it is truthy, read every 10 ms.
 * A locator or a function of Playwright would first evaluate Playwright's own script in the page, on its main
 * thread: tens of milliseconds in the middle of the load that a static page, painted by then, does not pay.
 */
async function inPage(cdp, expression) {
	for (;;) {
		try {
			const { result, exceptionDetails } = await cdp.send('Runtime.evaluate', {
				expression: `new Promise((resolve) => { const read = () => { const value = (${expression}); if (value) resolve(value); else setTimeout(read, 10); }; read(); })`,
				awaitPromise: true,
				returnByValue: true
			});
			if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
			return result.value;
		} catch (error) {
			// Asked while the document that was navigated from was still the page's: ask the new one.
			if (!/context|destroyed/i.test(String(error))) throw error;
		}
	}
}
const LOADED = `document.querySelector('[data-slot="tool-frame"][data-state="loaded"]')`;
const PAINTED = `performance.getEntriesByName('first-contentful-paint').length > 0`;

const server = await startStaticServer(root);
const browser = await launchBrowser();
try {
	// The initial route: every script the home page loads before it settles.
	const page = await browser.context.newPage();
	const scripts = new Map();
	page.on('response', async (response) => {
		const url = new URL(response.url());
		if (!url.pathname.endsWith('.js')) return;
		try {
			scripts.set(url.pathname, (await response.body()).length);
		} catch {
			// A body gone with its page (the route moved on) is not part of the figure.
		}
	});
	await page.goto(`${server.origin}/`, { waitUntil: 'networkidle' });
	const total = [...scripts.values()].reduce((a, b) => a + b, 0);
	let tables = 0;
	for (const path of scripts.keys()) {
		const text = await readFile(join(root, path), 'utf8');
		if (text.includes('registerItemNames') || text.includes('\\"craftLevels\\"') || text.includes('\\"materials\\"'))
			tables++;
	}
	const html = await readFile(join(root, 'index.html'), 'utf8');
	const entry = [...html.matchAll(/href="([^"]+\.js)"/g)].map((m) => m[1]);
	let entryBytes = 0;
	for (const path of entry) entryBytes += (await readFile(join(root, path))).length;
	console.log(`entry chunks (preloaded by index.html): ${entry.length} scripts, ${(entryBytes / 1024).toFixed(1)} KiB`);
	console.log(
		`initial route "/" by network idle: ${scripts.size} scripts, ${(total / 1024).toFixed(1)} KiB of JavaScript ` +
			`(${tables} holding game-data tables)`
	);
	await page.close();

	// First contentful paint of the tool pages beside a page of one paragraph served from the same origin to
	// the same browser, and the scripts fetched before that paint (module preloads included).
	const STATIC_PATH = '/__bench/static.html';
	const measured = {};
	for (const path of [STATIC_PATH, '/crafting', '/live/pve']) {
		const times = (measured[path] = []);
		for (let i = 0; i < RUNS; i++) {
			const context = await browser.context.browser()?.newContext?.();
			const tab = context ? await context.newPage() : await browser.context.newPage();
			await tab.route(`${server.origin}${STATIC_PATH}`, (route) =>
				route.fulfill({
					status: 200,
					contentType: 'text/html; charset=utf-8',
					body: '<!doctype html><title>static</title><p>A page of one paragraph.</p>'
				})
			);
			await tab.addInitScript(() => {
				window.__longestTask = 0;
				new PerformanceObserver((list) => {
					for (const entry of list.getEntries()) window.__longestTask = Math.max(window.__longestTask, entry.duration);
				}).observe({ type: 'longtask', buffered: true });
			});
			const cdp = await tab.context().newCDPSession(tab);
			await cdp.send('Performance.enable');
			await tab.goto(`${server.origin}${path}`, { waitUntil: 'commit' });
			if (path !== STATIC_PATH) await inPage(cdp, LOADED);
			const { metrics } = await cdp.send('Performance.getMetrics');
			const loaded = await inPage(cdp, 'performance.now()');
			// The browser records the paint only once the frame is presented, often some hundred milliseconds
			// after the tool shows: read too early it is missing, and the plain first paint (the empty
			// background) is no measure of it.
			await inPage(cdp, PAINTED);
			const work = metrics.find((m) => m.name === 'TaskDuration')?.value ?? NaN;
			const longest = await tab.evaluate(() => window.__longestTask);
			const { paint, scripts } = await tab.evaluate(() => {
				const paint = performance.getEntriesByName('first-contentful-paint')[0].startTime;
				const scripts = performance
					.getEntriesByType('resource')
					.filter((r) => new URL(r.name).pathname.endsWith('.js') && r.startTime < paint).length;
				return { paint, scripts };
			});
			times.push({ paint, loaded, work: work * 1000, longest, scripts });
			await tab.close();
			await context?.close();
		}
	}
	const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
	const staticPaint = median(measured[STATIC_PATH].map((t) => t.paint));
	console.log(
		`static page of one paragraph: navigation to first contentful paint ${staticPaint.toFixed(1)} ms (median of ${RUNS})`
	);
	for (const path of ['/crafting', '/live/pve']) {
		const times = measured[path];
		const paint = median(times.map((t) => t.paint));
		console.log(
			`tool page ${path}: navigation to first contentful paint ${paint.toFixed(1)} ms (${(paint / staticPaint).toFixed(1)}x the static page), ` +
				`${median(times.map((t) => t.scripts))} scripts fetched before it, tool shown by ${median(times.map((t) => t.loaded)).toFixed(1)} ms (median of ${RUNS})`
		);
		console.log(
			`tool page ${path}: main-thread work until the tool shows ${median(times.map((t) => t.work)).toFixed(1)} ms, ` +
				`longest task ${median(times.map((t) => t.longest)).toFixed(1)} ms (median of ${RUNS})`
		);
	}
} finally {
	await browser.close();
	await server.close();
}
