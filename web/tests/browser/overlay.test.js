// The stream overlay page in Debian's Chromium: served by the program's own overlay server (through
// tq-overlay-driver) as a streaming program's browser source, and framed as the stream designer's preview.
import assert from 'node:assert/strict';
import { mkdir, readFile } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { eventually, launchBrowser } from '../browser.js';
import { buildSettingsPath } from '../../plugins/build-settings.js';
import { findOverlayDriver, startOverlayDriver } from '../overlay-driver.js';
import { startStaticServer } from '../static-server.js';

const ITEM_IMAGES = 'https://render.tolvaneonline.example';
const shots = process.env.TQ_SCREENSHOTS ?? null;
const driverPath = findOverlayDriver();
if (!driverPath) {
	console.log(
		'# overlay page test skipped: tq-overlay-driver is not built (build a CMake preset, or set TQ_OVERLAY_DRIVER)'
	);
}

// A 1×1 picture for every item icon, counted per address.
const PIXEL = Buffer.from(
	'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=',
	'base64'
);

function view({ meter, loot = [], badge = 'tolvane-manager.example', showBadge = true, layout = 'vertical' }) {
	return {
		look: { layout, scale: 1, backgroundOpacity: 0.78, radius: 10, showBadge },
		sections: [
			{ key: 'meter', kind: 'meter', title: 'Damage', weapons: true, rows: meter },
			{
				key: 'stats',
				kind: 'stats',
				tiles: [
					{ key: 'silver', label: 'Silver', value: '12,400', tone: 'silver' },
					{ key: 'fame', label: 'Fame', value: '88,100', tone: 'fame' },
					{ key: 'duration', label: 'Time', value: '—', tone: null }
				]
			},
			{ key: 'future', kind: 'chart', title: 'skipped' },
			{
				key: 'loot',
				kind: 'loot',
				title: 'Loot',
				icons: true,
				rows: loot,
				...(loot.length ? {} : { empty: 'No loot yet' })
			}
		],
		badge
	};
}

const row = (name, value, bar, extra = {}) => ({
	key: `p:${name}`,
	name,
	value,
	bar,
	percent: typeof bar === 'number' ? `${Math.round(bar * 50)}%` : null,
	weapon: 'T6_MAIN_SWORD',
	me: false,
	...extra
});
const lootRow = (key, name, tierLevel, extra = {}) => ({
	key,
	icon: 'T4_BAG',
	name,
	quantity: null,
	tier: `T${tierLevel}`,
	tierLevel,
	value: '+1,200',
	...extra
});

describe('the overlay page', { skip: driverPath ? false : 'tq-overlay-driver is not built' }, () => {
	let browser;
	let driver;
	const iconRequests = new Map();

	before(async () => {
		browser = await launchBrowser();
		await browser.context.route(`${ITEM_IMAGES}/**`, (route) => {
			const url = route.request().url();
			iconRequests.set(url, (iconRequests.get(url) ?? 0) + 1);
			return route.fulfill({ status: 200, contentType: 'image/png', body: PIXEL });
		});
		// Short pings, so a stopped server's streams end within a moment.
		driver = await startOverlayDriver(driverPath, { keepAliveMs: 300 });
		if (shots) await mkdir(shots, { recursive: true });
	});

	after(async () => {
		await driver?.command('overlay_stop').catch(() => {});
		await driver?.close();
		await browser?.close();
	});

	it('draws the published view, updates on the next one, and reconnects after the server restarts', async () => {
		const first = view({
			meter: [row('Alice', '9,000', 1, { me: true }), row('Bob', '4,500', 0.5, { weapon: null })],
			loot: [lootRow('l:1:1', 'Bag', 9, { quantity: '×2' })]
		});
		await driver.command('overlay_publish', { view: JSON.stringify(first) });
		const { port, url } = await driver.command('overlay_start', { port: 0 });
		assert.match(url, new RegExp(`^http://127\\.0\\.0\\.1:${port}/overlay\\?k=[0-9a-f]{32}$`));

		const page = await browser.context.newPage();
		const problems = [];
		page.on('console', (message) => message.type() === 'error' && problems.push(message.text()));
		page.on('pageerror', (error) => problems.push(error.message));
		await page.goto(url);

		const rowKeys = () => page.$$eval('[data-key="s:meter"] .meter-row', (rows) => rows.map((r) => r.dataset.key));
		await eventually(rowKeys, ['p:Alice', 'p:Bob']);
		await eventually(() => page.locator('.badge').textContent(), 'tolvane-manager.example');
		assert.deepEqual(
			await page.$$eval('#root > [data-key]', (nodes) => nodes.map((n) => n.dataset.key)),
			['s:meter', 's:stats', 's:loot', 'badge'],
			'panels in order, the unknown kind skipped, the badge last'
		);
		assert.equal(await page.locator('[data-key="p:Alice"]').getAttribute('class'), 'meter-row me');
		assert.equal(await page.locator('[data-key="p:Bob"] img').count(), 0, 'no weapon: an empty cell');
		assert.equal(await page.locator('[data-key="l:1:1"]').getAttribute('class'), 'loot-row tier-1');
		assert.equal(await page.locator('[data-key="l:1:1"] .name').textContent(), 'Bag ×2');
		assert.equal(await page.locator('.tone-fame').textContent(), '88,100');
		// The font starts loading once the first rows are laid out, which can come after they are in the page.
		await eventually(
			() => page.evaluate(() => document.fonts.ready.then(() => document.fonts.check('500 13px Geist'))),
			true
		);
		if (shots) await page.screenshot({ path: `${shots}/overlay-vertical.png` });

		// The next view: the rows swap places as the same elements, so their icons are not fetched again.
		await page.evaluate(() => (document.querySelector('[data-key="p:Alice"]').__mark = 'kept'));
		const weaponRequests = iconRequests.get(`${ITEM_IMAGES}/v1/item/T6_MAIN_SWORD.png?size=44`);
		const second = view({
			meter: [row('Bob', '12,000', 1.5, { weapon: null }), row('Alice', '9,500', 'x', { me: true })],
			loot: [lootRow('l:2:1', '<b>Cape</b>', 5), lootRow('l:1:1', 'Bag', 9, { quantity: '×2' })]
		});
		await driver.command('overlay_publish', { view: JSON.stringify(second) });
		await eventually(rowKeys, ['p:Bob', 'p:Alice']);
		assert.equal(await page.evaluate(() => document.querySelector('[data-key="p:Alice"]').__mark), 'kept');
		assert.equal(iconRequests.get(`${ITEM_IMAGES}/v1/item/T6_MAIN_SWORD.png?size=44`), weaponRequests);
		assert.equal(await page.locator('[data-key="p:Bob"] .bar').getAttribute('style'), 'width: 100%');
		assert.equal(await page.locator('[data-key="p:Alice"] .bar').getAttribute('style'), 'width: 0%');
		assert.equal(await page.locator('[data-key="l:2:1"] .name').textContent(), '<b>Cape</b>', 'text, not markup');
		assert.equal(await page.locator('[data-key="l:2:1"]').getAttribute('class'), 'loot-row tier-5');

		// The server stops: the badge shows the offline dot and the figures stay.
		await driver.command('overlay_stop');
		await eventually(() => page.locator('.badge .offline').count(), 1, { within: 8000 });
		assert.equal(await page.locator('[data-key="p:Bob"] .value').textContent(), '12,000');
		if (shots) await page.screenshot({ path: `${shots}/overlay-offline.png` });

		// Back on the same port with the same link: the dot goes and the current view is drawn.
		const again = await driver.command('overlay_start', { port });
		assert.equal(again.url, url);
		await eventually(() => page.locator('.badge .offline').count(), 0, { within: 15000 });
		const third = view({ meter: [row('Carol', '1', 0.1)], layout: 'horizontal' });
		await driver.command('overlay_publish', { view: JSON.stringify(third) });
		await eventually(rowKeys, ['p:Carol']);
		assert.equal(await page.locator('#root').getAttribute('class'), 'horizontal');
		assert.equal(await page.locator('[data-key="s:loot"] .empty').textContent(), 'No loot yet');
		if (shots) await page.screenshot({ path: `${shots}/overlay-horizontal.png` });

		// A view without sections leaves the drawing; an unparsable one is ignored; empty sections clear it.
		await driver.command('overlay_publish', { view: JSON.stringify({ look: {}, badge: 'x' }) });
		await driver.command('overlay_publish', { view: '{not json' });
		await driver.command('overlay_publish', {
			view: JSON.stringify({ look: { showBadge: true }, sections: [], badge: 'only the badge' })
		});
		await eventually(() => page.$$eval('#root > *', (nodes) => nodes.map((n) => n.textContent)), ['only the badge']);
		await driver.command('overlay_publish', {
			view: JSON.stringify({ look: { showBadge: true }, sections: [], badge: 7 })
		});
		await eventually(() => page.locator('#root > *').count(), 0);
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('the overlay document', () => {
	it('names the item picture service of the build settings in its setting and its policy', async () => {
		const html = await readFile(new URL('../../static/overlay/index.html', import.meta.url), 'utf8');
		const settings = JSON.parse(await readFile(buildSettingsPath({}), 'utf8'));
		assert.equal(settings.hosts.itemRender, ITEM_IMAGES);
		assert.match(html, new RegExp(`<meta name="tq-item-images" content="${ITEM_IMAGES}"`));
		assert.match(html, new RegExp(`img-src ${ITEM_IMAGES};`));
	});
});

describe('the overlay preview', () => {
	const root = fileURLToPath(new URL('../../build', import.meta.url));
	let server;
	let browser;

	before(async () => {
		server = await startStaticServer(root);
		browser = await launchBrowser();
		await browser.context.route(`${ITEM_IMAGES}/**`, (route) =>
			route.fulfill({ status: 200, contentType: 'image/png', body: PIXEL })
		);
		// A framing page of the page's own origin, standing in for the stream designer.
		await browser.context.route(`${server.origin}/preview-frame`, (route) =>
			route.fulfill({
				contentType: 'text/html',
				body: `<!doctype html><iframe id="preview" src="/overlay/index.html" width="400" height="600"></iframe><script>
					window.ready = 0;
					window.addEventListener('message', (event) => { if (event.data?.type === 'tq-overlay-ready') window.ready += 1; });
				</script>`
			})
		);
	});

	after(async () => {
		await browser?.close();
		await server?.close();
	});

	it('says it is ready, draws the views its framing page posts and never shows the offline dot', async () => {
		const page = await browser.context.newPage();
		await page.goto(`${server.origin}/preview-frame`);
		await eventually(() => page.evaluate(() => window.ready), 1);
		const frame = page.frameLocator('#preview');
		const post = (message) =>
			page.evaluate((m) => document.getElementById('preview').contentWindow.postMessage(m, location.origin), message);
		await post({ type: 'something-else', view: view({ meter: [row('Nobody', '1', 1)] }) });
		await post({ type: 'tq-overlay-view', view: view({ meter: [row('Alice', '9,000', 1)] }) });
		await eventually(() => frame.locator('.meter-row').count(), 1);
		assert.equal(await frame.locator('.meter-row .name').textContent(), 'Alice');
		assert.equal(await frame.locator('.badge .offline').count(), 0);
		await page.close();
	});
});
