// The frame and the component gallery under axe-core, in both themes at desktop and phone width: no serious
// or critical violation (names, roles, landmarks, and the contrast of every text on the screen).
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { describe, it } from 'node:test';
import { ITEM_IMAGE_HOST, navigateInPage, skipFirstRunSetup, usePageBed } from '../browser.js';

const require = createRequire(import.meta.url);

// One of each kind of frame: a tool, a live page, a document page, a guide, the gallery, and right to left.
// The English routes are reached in one page through its router, as its links reach them (the checks are of
// what each route shows, not of its load); the Arabic one is loaded, as its address sets the language.
const ROUTES = ['/crafting', '/live/pve', '/privacy', '/guides/crafting-profit', '/dev/ui', '/ar/crafting'];
const localeOf = (path) => (path.startsWith('/ar/') ? 'ar' : '');
const VIEWS = [
	{ name: 'desktop', width: 1440, height: 900 },
	{ name: 'phone', width: 390, height: 844 }
];

let axeSource;

const bed = usePageBed({ hosts: { connect: [], frame: [], img: [ITEM_IMAGE_HOST] }, itemImages: true }, async () => {
	axeSource = await readFile(require.resolve('axe-core/axe.min.js'), 'utf8');
});

/** The element that tells the route at `path` has drawn its content. */
function readySelector(path) {
	if (path === '/dev/ui') return '[data-slot="gallery"]';
	if (/guides|privacy/.test(path)) return 'main h1';
	return '[data-slot="tool-frame"][data-state="loaded"]';
}

async function open(path, { theme, width, height }) {
	const page = await bed.browser.context.newPage();
	await page.setViewportSize({ width, height });
	await page.addInitScript((value) => {
		localStorage.clear();
		localStorage.setItem('tq-manager:theme', value);
	}, theme);
	await skipFirstRunSetup(page);
	await page.goto(bed.server.origin + path);
	await page.locator(readySelector(path)).waitFor();
	await settle(page);
	return page;
}

/** Moves an open page to the route at `path` through its router. */
async function moveTo(page, path) {
	await navigateInPage(page, path, { ready: readySelector(path) });
	await settle(page);
}

async function settle(page) {
	await page.waitForLoadState('networkidle');
	// The page settles its texts and any entrance motion first.
	await page.waitForFunction(() =>
		document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity)
	);
}

/** axe's serious and critical findings, each as "rule: selector (summary)". */
async function seriousViolations(page, context = 'body') {
	// Evaluated through the debugging protocol, so the page's script policy does not apply to it. Once per
	// document: it stays through the router's moves.
	if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
	const violations = await page.evaluate(async (selector) => {
		const result = await window.axe.run(selector, { resultTypes: ['violations'] });
		return result.violations
			.filter((v) => v.impact === 'serious' || v.impact === 'critical')
			.flatMap((v) =>
				v.nodes.map(
					(n) => `${v.id}: ${n.target.join(' ')} (${n.failureSummary?.split('\n').slice(1, 2).join(' ').trim()})`
				)
			);
	}, context);
	return violations;
}

describe('accessibility of the frame', () => {
	for (const theme of ['light', 'dark']) {
		for (const view of VIEWS) {
			it(`has no serious violation on ${ROUTES.length} routes in the ${theme} theme at ${view.name} width`, async () => {
				const found = [];
				let page = null;
				let at = null;
				for (const path of ROUTES) {
					if (page && localeOf(path) === localeOf(at)) {
						await moveTo(page, path);
					} else {
						await page?.close();
						page = await open(path, { theme, ...view });
					}
					at = path;
					for (const violation of await seriousViolations(page)) found.push(`${path}: ${violation}`);
				}
				await page.close();
				assert.deepEqual(found, []);
			});
		}

		it(`has no serious violation in the open "More" sheet in the ${theme} theme`, async () => {
			const page = await open('/crafting', { theme, ...VIEWS[1] });
			await page.locator('[data-slot="bottom-bar-more"]').click();
			await page.locator('[data-slot="more-sheet"]').waitFor();
			await page.waitForFunction(() => document.querySelector('[data-slot="side-panel"]').getAnimations().length === 0);
			assert.deepEqual(await seriousViolations(page), []);
			await page.close();
		});
	}
});
