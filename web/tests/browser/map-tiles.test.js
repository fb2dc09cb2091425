// The world map's pictures in Chromium: a page built with an asset host, whose map-tile folder a loopback
// fake serves from the tiles and minimaps the data step drew. The world view lays the tiles under its
// cells and turns them off and on; a failing host is logged and the view goes on without them; a map's
// minimap shows its picture with its points placed by the map's minimap bounds.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import { after, before, beforeEach, describe, it } from 'node:test';
import { routeAccountApi } from '../account-page.js';
import { TEST_SERVICES, buildWithServices, eventually, launchBrowser, skipFirstRunSetup } from '../browser.js';
import { startAccountApiFake } from '../fakes/account-api.js';
import { startMapAssetsFake } from '../fakes/map-assets.js';
import { startStaticServer } from '../static-server.js';

const ASSETS = TEST_SERVICES.VITE_MAP_ASSETS_ORIGIN;
const VERSION = TEST_SERVICES.VITE_MAP_ASSETS_VERSION;
const tables = new URL('../../../build/page-data/page-tables/', import.meta.url);
const shots = process.env.TQ_SCREENSHOTS ?? null;

let server;
let browser;
let fake;
let accountFake;

before(async () => {
	const root = await buildWithServices();
	fake = await startMapAssetsFake({ version: VERSION });
	// The build is shared with the sign-in tests: the account API it names answers from its fake, signed out.
	accountFake = await startAccountApiFake();
	server = await startStaticServer(root, {
		hosts: { connect: [TEST_SERVICES.VITE_ACCOUNT_API_ORIGIN], frame: [], img: ['https://map-assets.test'] }
	});
	browser = await launchBrowser();
	await routeAccountApi(browser.context, accountFake, () => server.origin);
	if (shots) await mkdir(shots, { recursive: true });
	// The asset host's address is the build's; its answers come from the loopback fake.
	await browser.context.route(`${ASSETS}/**`, async (route) => {
		const url = new URL(route.request().url());
		const answer = await fetch(fake.origin + url.pathname.slice(new URL(ASSETS).pathname.length));
		await route.fulfill({
			status: answer.status,
			headers: Object.fromEntries(answer.headers),
			body: Buffer.from(await answer.arrayBuffer())
		});
	});
});

after(async () => {
	await browser?.close();
	await server?.close();
	await fake?.close();
	await accountFake?.close();
});

beforeEach(() => {
	fake.state.failing = false;
	fake.state.requests.length = 0;
});

async function open(path, { width = 1440, height = 900, colorScheme = 'light' } = {}) {
	const page = await browser.context.newPage();
	await page.setViewportSize({ width, height });
	await page.emulateMedia({ colorScheme });
	const errors = [];
	page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
	page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
	await skipFirstRunSetup(page);
	await page.goto(server.origin + path);
	await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
	return { page, errors };
}

const shot = async (page, name) => shots && page.screenshot({ path: `${shots}/${name}.png`, fullPage: true });
const tiles = (page) => page.locator('[data-slot="world-tiles"] image');
/** Waits until every placed tile has loaded (a loaded machine can take a while for a screenful), and gives their number. */
async function tilesLoaded(page) {
	await eventually(async () => (await tiles(page).count()) > 0, true, { within: 15000 });
	await eventually(
		() =>
			page.evaluate(
				() =>
					Number(document.querySelector('[data-slot="world-tiles"]')?.getAttribute('data-loaded')) >=
					document.querySelectorAll('[data-slot="world-tiles"] image').length
			),
		true,
		{ within: 15000, message: 'every placed tile loads' }
	);
	return tiles(page).count();
}

describe('the world map pictures', () => {
	it('lays the world tiles under the cells, and the layer turns them off and on', async () => {
		for (const [width, height] of [
			[1440, 900],
			[390, 844]
		]) {
			for (const colorScheme of ['light', 'dark']) {
				const { page, errors } = await open('/maps', { width, height, colorScheme });
				const count = await tilesLoaded(page);
				assert.ok(count >= 2, `the backdrop and the tiles of the view (${count})`);
				await shot(page, `maps-tiles-${colorScheme}-${width}`);
				assert.deepEqual(errors, []);
				await page.close();
			}
		}
		assert.ok(
			fake.state.requests.some((path) => /^\/test-1\/world\/0\/0\/0\.webp$/.test(path)),
			fake.state.requests.join(' ')
		);
		// Zooming in asks for finer tiles.
		const { page, errors } = await open('/maps');
		await tilesLoaded(page);
		const coarse = await tiles(page).evaluateAll((images) =>
			Math.max(...images.map((i) => Number(i.dataset.tile.split('/')[0])))
		);
		for (let i = 0; i < 4; i++) await page.getByRole('button', { name: 'Zoom in' }).click();
		await eventually(
			async () =>
				tiles(page)
					.evaluateAll((images) => Math.max(...images.map((i) => Number(i.dataset.tile.split('/')[0]))))
					.then((z) => z > coarse),
			true,
			{ within: 15000 }
		);
		await page.getByRole('button', { name: 'Layers' }).click();
		await page.getByLabel('Map tiles').uncheck();
		await eventually(() => tiles(page).count(), 0);
		assert.equal(JSON.parse(await page.evaluate(() => sessionStorage.getItem('tq-manager/world-layers'))).tiles, false);
		await page.getByLabel('Map tiles').check();
		assert.ok((await tilesLoaded(page)) > 0);
		assert.deepEqual(server.violations, []);
		assert.deepEqual(errors, []);
		await page.close();
	});

	it('logs a failing tile host once and goes on without tiles', async () => {
		fake.state.failing = true;
		const { page, errors } = await open('/maps');
		// Chromium reports each refused picture itself; the page logs the failure once.
		const own = () => errors.filter((text) => !text.startsWith('Failed to load resource'));
		await eventually(() => own().filter((text) => text.startsWith('Loading the world map tiles failed:')).length, 1, {
			message: errors.join('\n')
		});
		await eventually(() => tiles(page).count(), 0);
		// The cells still answer: a click shows the map.
		const cell = page.locator('[data-slot="world-view"] polygon[data-zone]').first();
		const index = await cell.getAttribute('data-zone');
		const box = await cell.boundingBox();
		await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
		await page.locator(`[data-slot="map-detail"][data-map="${index}"]`).waitFor();
		await shot(page, 'maps-tiles-failed-light-1440');
		assert.equal(own().length, 1, errors.join('\n'));
		await page.close();
	});

	it('shows the minimap picture with its points placed by the map bounds', async () => {
		const maps = JSON.parse(readFileSync(new URL('zones.json', tables), 'utf8'));
		const layers = JSON.parse(readFileSync(new URL('map-layers.json', tables), 'utf8'));
		// A map of the open country with points of interest and resource spots.
		const map = maps.find(
			(m) => m.type !== 'STARTINGCITY' && layers[m.index]?.pois.length && layers[m.index]?.spots.length
		);
		const [minX, minY] = map.geometry.minimapBoundsMin.split(' ').map(Number);
		const [maxX, maxY] = map.geometry.minimapBoundsMax.split(' ').map(Number);
		const share = (v, lo, hi) => ((v - lo) / (hi - lo)) * 100;
		const expected = [
			...layers[map.index].pois.map((p) => p.pos.split(' ').map(Number)).map(([x, , z]) => [x, z]),
			...layers[map.index].spots.flatMap((s) => s.points)
		]
			.filter(([x, y]) => x >= minX && x <= maxX && y >= minY && y <= maxY)
			.map(([x, y]) => `${share(x, minX, maxX).toFixed(2)} ${share(y, minY, maxY).toFixed(2)}`)
			.sort();

		const { page, errors } = await open(`/maps?map=${map.index}&view=list`);
		const minimap = page.locator('[data-slot="minimap"]');
		const picture = minimap.locator('img');
		await eventually(() => picture.evaluate((img) => img.complete && img.naturalWidth), 256);
		assert.ok(fake.state.requests.includes(`/${VERSION}/${map.technicalName}.webp`), fake.state.requests.join(' '));
		await eventually(async () => (await minimap.locator('.minimap-mark').count()) > 0, true);
		const placed = await minimap
			.locator('.minimap-mark')
			.evaluateAll((marks) =>
				marks.map((m) => `${parseFloat(m.style.left).toFixed(2)} ${parseFloat(m.style.top).toFixed(2)}`).sort()
			);
		assert.deepEqual(placed, expected);
		// The marks sit on the picture: the first one's centre is where its share of the picture says.
		const [imageBox, markBox] = [
			await picture.boundingBox(),
			await minimap.locator('.minimap-mark').first().boundingBox()
		];
		const [left] = (
			await minimap
				.locator('.minimap-mark')
				.first()
				.evaluate((m) => m.style.left)
		)
			.split('%')
			.map(Number);
		assert.ok(Math.abs(markBox.x + markBox.width / 2 - (imageBox.x + (imageBox.width * left) / 100)) < 1.5);
		if (shots) await minimap.screenshot({ path: `${shots}/maps-minimap-light-1440.png` });
		assert.deepEqual(server.violations, []);
		assert.deepEqual(errors, []);
		await page.close();
	});
});
