// Launches Debian's Chromium through playwright-core; no browser is ever downloaded.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import { isDeepStrictEqual } from 'node:util';
import { build } from 'esbuild';
import { chromium } from 'playwright-core';
import { buildSettingsPath, SHARED_HOSTS } from '../plugins/build-settings.js';
import { startStaticServer } from './static-server.js';

export const CHROMIUM = process.env.TQ_CHROMIUM ?? '/usr/bin/chromium';

export async function launchBrowser() {
	const profile = await mkdtemp(join(tmpdir(), 'tq-chromium-'));
	const context = await chromium.launchPersistentContext(profile, {
		executablePath: CHROMIUM,
		headless: true,
		args: [
			'--headless',
			'--no-sandbox',
			'--disable-gpu',
			'--disable-background-networking',
			'--disable-component-update',
			'--disable-sync'
		]
	});
	return {
		context,
		async close() {
			await context.close();
			await rm(profile, { recursive: true, force: true });
		}
	};
}

/**
 * The fake shell as one script for `page.addInitScript`: installs itself as `window.__fakeShell`. Its local
 * store keeps its values in the tab's session storage (so a reload finds them), unless `localStore` names
 * another expression of the page.
 */
export async function buildFakeShellScript({ localStore = 'window.sessionStorage' } = {}) {
	const bundle = await build({
		entryPoints: [fileURLToPath(new URL('../src/lib/platform/bridge/testing/fake-shell.ts', import.meta.url))],
		bundle: true,
		format: 'iife',
		globalName: 'TqFakeShell',
		write: false
	});
	return `${bundle.outputFiles[0].text}\nwindow.__fakeShell = new TqFakeShell.FakeShell({ localStore: ${localStore} }).install(window);`;
}

/**
 * Reads a value until it equals `expected` (or `within` ms pass), then asserts it: the page updates after
 * an input as its own work allows, which on a loaded machine can be later than the next read.
 */
export async function eventually(read, expected, { within = 5000, message } = {}) {
	const until = Date.now() + within;
	let value = await read();
	while (!isDeepStrictEqual(value, expected) && Date.now() < until) {
		await new Promise((resolve) => setTimeout(resolve, 25));
		value = await read();
	}
	assert.deepEqual(value, expected, message);
}

/**
 * Moves an open page to `path` as one of its own links does: the page's router shows the route in place, without
 * loading the whole program again. For checks of what a route shows rather than of how it loads. Resolves once
 * the address is the new one and, when `ready` (a selector) is given, an element of the new route matches it
 * (elements the old route had do not count). With `lang` given (a locale's folder, "fr-FR"), it waits for the
 * document to be in that language instead of for the address: a move to another locale's prefix.
 */
export async function navigateInPage(page, path, { ready, lang } = {}) {
	const href = new URL(path, page.url()).href;
	await page.evaluate(
		({ href, ready }) => {
			if (ready)
				for (const element of document.querySelectorAll(ready)) element.setAttribute('data-test-left-behind', '');
			const link = document.createElement('a');
			link.href = href;
			document.body.append(link);
			link.click();
			link.remove();
		},
		{ href, ready }
	);
	if (lang) await page.waitForFunction((lang) => document.documentElement.lang === lang, lang);
	else await page.waitForURL(href);
	if (ready) {
		await page.waitForFunction(
			(selector) =>
				[...document.querySelectorAll(selector)].some((element) => !element.hasAttribute('data-test-left-behind')),
			ready
		);
	}
}

/** URL prefix and message folder of every locale, in the order of the language menu. */
export const LOCALE_PREFIXES = [
	['', 'en-US'],
	['fr', 'fr-FR'],
	['de', 'de-DE'],
	['es', 'es-ES'],
	['it', 'it-IT'],
	['ru', 'ru-RU'],
	['pl', 'pl-PL'],
	['pt-br', 'pt-BR'],
	['zh-cn', 'zh-CN'],
	['zh-tw', 'zh-TW'],
	['ja', 'ja-JP'],
	['ko', 'ko-KR'],
	['tr', 'tr-TR'],
	['ar', 'ar-SA'],
	['id', 'id-ID']
];

/** A text of a locale's catalogue ("ja-JP", "nav.crafting"), read from its message file: what its user reads. */
export function message(folder, key) {
	const [namespace, ...path] = key.split('.');
	const file = new URL(`../src/lib/platform/i18n/messages/${folder}/${namespace}.json`, import.meta.url);
	return path.reduce((node, part) => node[part], JSON.parse(readFileSync(file, 'utf8')));
}

/** Sends one message on the capture channel that the page subscribed with through the fake shell. */
export function sendCapture(page, message) {
	return page.evaluate((payload) => {
		const fake = window.__fakeShell;
		fake.send(fake.channelOf(fake.callsOf('subscribe_capture')[0].args.onEvent), payload);
	}, message);
}

/** Fails when the page is wider than the window (a phone layout that scrolls sideways). */
export async function assertNoSideScroll(page) {
	const overflow = await page.evaluate(
		() => document.documentElement.scrollWidth - document.documentElement.clientWidth
	);
	assert.ok(overflow <= 0, `the page scrolls sideways by ${overflow}px`);
}

/**
 * Pictures of a part of the page light and dark, 1440 px and narrow widths (390 px unless given) wide,
 * checking each narrow width has no side scroll; after a colour-scheme change they wait for the colours to
 * finish their transition.
 */
export async function shotsEveryWay(page, name, part, { narrow = 390 } = {}) {
	const shots = process.env.TQ_SCREENSHOTS ?? null;
	const shot = async (suffix) => shots && page.screenshot({ path: `${shots}/${name}-${suffix}.png`, fullPage: true });
	const settled = async (suffix) => {
		if (!shots) return;
		await page.waitForTimeout(500);
		await shot(suffix);
	};
	// Scrolled to only for the pictures: a part the page draws anew meanwhile would fail the scroll.
	if (shots) await part.scrollIntoViewIfNeeded();
	await shot('light-1440');
	await page.emulateMedia({ colorScheme: 'dark' });
	await settled('dark-1440');
	for (const width of [narrow].flat()) {
		await page.emulateMedia({ colorScheme: 'dark' });
		await page.setViewportSize({ width, height: width > 600 ? 900 : 844 });
		await assertNoSideScroll(page);
		if (shots) await part.scrollIntoViewIfNeeded();
		await settled(`dark-${width}`);
		await page.emulateMedia({ colorScheme: 'light' });
		await settled(`light-${width}`);
	}
	await page.setViewportSize({ width: 1440, height: 900 });
}
/** The game's item-image host of the build, and a one-pixel picture that stands in for its images. */
export const ITEM_IMAGE_HOST = 'https://render.tolvaneonline.example';
const PIXEL = Buffer.from(
	'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=',
	'base64'
);

/** Answers every item image of the browser context with the pixel, so no test reaches the network. */
export function serveItemImages(context) {
	return context.route(`${ITEM_IMAGE_HOST}/**`, (route) =>
		route.fulfill({ status: 200, contentType: 'image/png', body: PIXEL })
	);
}

/** The market-data host a test build names for the Europe region. */
export const MARKET_DATA_HOST = 'https://europe.market-data.example';

/** Answers every market-data request of the browser context with no data (the toolbox asks for the gold price as it opens). */
export function serveEmptyMarketData(context) {
	const headers = { 'access-control-allow-origin': '*', 'content-type': 'application/json' };
	return context.route(`${MARKET_DATA_HOST}/**`, (route) => route.fulfill({ status: 200, headers, body: '[]' }));
}

/**
 * Marks the first-run setup done before the page starts, in the browser's storage and in the fake desktop
 * store, so that its dialog stays closed in the tests of other pages. Call it after the fake shell's script.
 */
export async function skipFirstRunSetup(page) {
	await page.addInitScript(() => {
		const done = { version: 1 };
		try {
			localStorage.setItem('tq-manager:onboarding', JSON.stringify(done));
		} catch {
			// A page without local storage has nothing to mark.
		}
		const fake = window.__fakeShell;
		if (!fake) return;
		const file = fake.files.get('tq-manager-store.json') ?? {
			path: 'tq-manager-store.json',
			data: new Map(),
			saved: new Map()
		};
		file.data.set('tq-manager:onboarding', done);
		file.saved.set('tq-manager:onboarding', done);
		fake.files.set(file.path, file);
	});
}

/**
 * Builds the page once more into `dir` (beside web/build) with extra build settings: the outside services
 * that the real build leaves empty. Those the program names too go into a build settings file of the
 * variant's own (the project's example file with these hosts changed); the others into the environment.
 * The page build script skips it when `dir` already holds a build of the same inputs.
 */
export function buildPageVariant(dir, settings) {
	const web = fileURLToPath(new URL('..', import.meta.url));
	const shared = Object.entries(SHARED_HOSTS);
	const env = { ...process.env, TQ_BUILD_DIR: dir };
	const example = JSON.parse(readFileSync(buildSettingsPath(process.env), 'utf8'));
	const hosts = { ...example.hosts };
	for (const [name, value] of Object.entries(settings)) {
		const key = shared.find(([, page]) => page === name)?.[0];
		if (key) hosts[key] = value;
		else env[name] = value;
	}
	const file = join(web, 'node_modules/.cache/tq-page-build', `${dir}-settings.json`);
	mkdirSync(dirname(file), { recursive: true });
	writeFileSync(file, JSON.stringify({ ...example, hosts }, null, 2));
	env.TQ_BUILD_SETTINGS = file;
	for (const [, page] of shared) delete env[page];
	return new Promise((resolve, reject) => {
		const child = spawn(process.execPath, ['scripts/page-build.mjs', '--logLevel', 'error'], {
			cwd: web,
			stdio: ['ignore', 'inherit', 'inherit'],
			env
		});
		child.once('exit', (code) =>
			code === 0 ? resolve(join(web, dir)) : reject(new Error(`The page build into ${dir} failed (${code})`))
		);
	});
}

/** The outside services that the test build with services names; their answers come from loopback fakes. */
export const TEST_SERVICES = {
	VITE_ACCOUNT_API_ORIGIN: 'https://account-api.test',
	VITE_MAP_ASSETS_ORIGIN: 'https://map-assets.test/maps',
	VITE_MAP_ASSETS_VERSION: 'test-1'
};

/**
 * The one page build beside web/build that names every outside service of TEST_SERVICES (web/build names
 * none, for the tests that rely on their absence): the browser tests of signing in and of the map's
 * pictures share it: the tests build the page once more, not once per service. Resolves to its folder.
 */
export function buildWithServices() {
	return buildPageVariant('build-services', TEST_SERVICES);
}

/** The page build beside web/build that names no market-data host: prices are off in it. Resolves to its folder. */
export function buildWithoutMarketData() {
	return buildPageVariant('build-no-market', {
		VITE_MARKET_DATA_HOST_EUROPE: '',
		VITE_MARKET_DATA_HOST_AMERICA: '',
		VITE_MARKET_DATA_HOST_ASIA: ''
	});
}

/** The page build the browser tests serve. */
export const PAGE_BUILD = fileURLToPath(new URL('../build', import.meta.url));

/**
 * The set-up every browser test file shares: before its tests, the page build served (with the outside
 * `hosts` its policy allows, when given) and one Chromium; on request the item pictures and empty market
 * answers routed, the fake shell's script built (`fakeShell`: true or its options) and the screenshot
 * folder made, then the file's own `setUp(bed)`; after them both closed. The returned bed fills in before the
 * first test. (A file's own top-level before() may run before this one: its set-up goes in `setUp`.)
 */
export function usePageBed(
	{ root = PAGE_BUILD, hosts, itemImages = false, emptyMarketData = false, fakeShell = false, shots = null } = {},
	setUp = null
) {
	const bed = { server: null, browser: null, fakeShellScript: null };
	before(async () => {
		bed.server = await startStaticServer(root, hosts ? { hosts } : undefined);
		bed.browser = await launchBrowser();
		if (itemImages) await serveItemImages(bed.browser.context);
		if (emptyMarketData) await serveEmptyMarketData(bed.browser.context);
		if (fakeShell) bed.fakeShellScript = await buildFakeShellScript(fakeShell === true ? {} : fakeShell);
		if (shots) await mkdir(shots, { recursive: true });
		await setUp?.(bed);
	});
	after(async () => {
		await bed.browser?.close();
		await bed.server?.close();
	});
	return bed;
}

/**
 * A new page of the bed's browser on a tool of the page build, its tab holding `tab` (key -> value) before
 * the page starts, the first-run set-up skipped; it answers once the tool has loaded, with the console
 * errors and page errors it meets gathered in `problems`.
 */
export async function openTool(bed, path, { width = 1440, height = 900, colorScheme = 'light', tab = {} } = {}) {
	const page = await bed.browser.context.newPage();
	await page.setViewportSize({ width, height });
	await page.emulateMedia({ colorScheme });
	const problems = [];
	page.on('console', (m) => m.type() === 'error' && problems.push(`console: ${m.text()}`));
	page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
	await page.addInitScript((entries) => {
		for (const [key, value] of Object.entries(entries)) sessionStorage.setItem(key, JSON.stringify(value));
	}, tab);
	await skipFirstRunSetup(page);
	await page.goto(bed.server.origin + path);
	await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
	return { page, problems };
}
