// The world map page in Chromium over the sample world's map: the world view and the list render, a
// selection changes the detail and the address, the player's zone is followed, and a phone shows it all.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { eventually, skipFirstRunSetup, usePageBed } from '../browser.js';

const shots = process.env.TQ_SCREENSHOTS ?? null;

const bed = usePageBed({ fakeShell: true, shots });

async function open(path, { width = 1440, height = 900, colorScheme = 'light', capture = false } = {}) {
	const page = await bed.browser.context.newPage();
	await page.setViewportSize({ width, height });
	await page.emulateMedia({ colorScheme });
	const problems = [];
	page.on('console', (m) => m.type() === 'error' && problems.push(`console: ${m.text()}`));
	page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
	if (capture) {
		await page.addInitScript(bed.fakeShellScript);
		await page.addInitScript(() => {
			const fake = window.__fakeShell;
			fake.on('subscribe_capture', { running: true, device: 'lo' });
			for (const command of ['set_private_mode', 'set_keep_meter_across_zones', 'set_pvp_settings'])
				fake.on(command, null);
		});
	}
	await skipFirstRunSetup(page);
	await page.goto(bed.server.origin + path);
	await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
	return { page, problems };
}

const shot = async (page, name) => shots && page.screenshot({ path: `${shots}/${name}.png`, fullPage: true });
const detail = (page) => page.locator('[data-slot="map-detail"]');
const query = (page) => new URL(page.url()).searchParams;

/** A snapshot of a running capture whose player stands in `zone`. */
const inZone = (zone) => ({
	type: 'snapshot',
	snapshot: {
		session: { player: 'Aria', zone, startedAt: 1, lastAt: 2, durationS: 1, scopeResetAt: {} },
		openWorldMeter: [],
		fights: [],
		lootLog: []
	}
});
const send = (page, message) =>
	page.evaluate((payload) => {
		const fake = window.__fakeShell;
		fake.send(fake.channelOf(fake.callsOf('subscribe_capture')[0].args.onEvent), payload);
	}, message);

describe('the world map page', () => {
	it('draws the world, and a click on a zone shows that map', async () => {
		const { page, problems } = await open('/maps');
		const cells = page.locator('[data-slot="world-view"] polygon[data-zone]');
		await eventually(async () => (await cells.count()) > 30, true);
		assert.match(await page.locator('[data-tool="maps"] aside').textContent(), /Pick a map/);
		// The whole world is in the frame from the start, without pressing "Fit".
		const inFrame = () =>
			page.evaluate(() => {
				const frame = document.querySelector('[data-slot="world-view"] [role="application"]').getBoundingClientRect();
				const world = document.querySelector('[data-slot="world-view"] svg > g').getBoundingClientRect();
				return (
					world.top >= frame.top - 1 &&
					world.bottom <= frame.bottom + 1 &&
					world.left >= frame.left - 1 &&
					world.right <= frame.right + 1
				);
			});
		await eventually(inFrame, true);
		await shot(page, 'maps-world-light-1440');
		// The middle cell is a city of the sample world.
		const first = await cells.first().getAttribute('data-zone');
		const box = await cells.first().boundingBox();
		await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
		await detail(page)
			.and(page.locator(`[data-map="${first}"]`))
			.waitFor();
		assert.equal(query(page).get('map'), first);
		assert.equal(await detail(page).locator('[data-fact="kind"]').textContent(), 'City');
		// An exit opens its map, and the address follows without a new history entry.
		const history = await page.evaluate(() => history.length);
		const exit = detail(page).locator('[data-slot="map-exits"] button').first();
		const exitName = (await exit.textContent()).trim();
		await exit.click();
		await eventually(async () => (await detail(page).locator('h2').textContent()).trim(), exitName);
		assert.notEqual(query(page).get('map'), first);
		assert.equal(await page.evaluate(() => history.length), history);
		await page.getByRole('button', { name: 'Layers' }).click();
		await page.getByLabel('Time region').check();
		assert.equal(
			JSON.parse(await page.evaluate(() => sessionStorage.getItem('tq-manager/world-layers'))).colouring,
			'time'
		);
		await page.emulateMedia({ colorScheme: 'dark' });
		// The colours change with a short transition; the picture is taken once it has run.
		await page.waitForTimeout(400);
		await shot(page, 'maps-world-dark-1440');
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('searches the list, filters by colour and tier, and shows an unknown id plainly', async () => {
		const { page, problems } = await open('/maps?view=list');
		const results = page.locator('[data-slot="map-results"] li');
		await eventually(async () => (await results.count()) > 40, true);
		await page.getByLabel('Search maps').fill('caerwyn');
		await eventually(() => results.count(), 1);
		await results.first().click();
		await detail(page).getByText('Caerwyn').first().waitFor();
		assert.equal(query(page).get('view'), 'list');
		assert.equal(query(page).get('map'), '0000');
		await page.getByLabel('Search maps').fill('');
		await page.getByLabel('Zone colour').selectOption({ label: 'Black zone' });
		await page.getByLabel('Tier', { exact: true }).selectOption('T8');
		const black = await results.allTextContents();
		assert.ok(black.length >= 1, 'a tier-8 black zone');
		// The selected city stays listed beyond the filter, the others are black zones of tier 8.
		assert.ok(
			black.filter((text) => !text.includes('Caerwyn')).every((text) => /T8/.test(text) && /Black zone/.test(text)),
			black.join(' | ')
		);
		await results.filter({ hasNotText: 'Caerwyn' }).first().click();
		await eventually(() => detail(page).locator('[data-fact="region"]').textContent(), 'Outlands');
		assert.equal(await detail(page).locator('[data-fact="tier"]').textContent(), 'T8');
		await shot(page, 'maps-list-light-1440');
		await page.goto(bed.server.origin + '/maps?map=nope');
		await page.getByText('No map with id NOPE').waitFor();
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('opens the map the player enters while "follow" is on, and stays put when it is off', async () => {
		const { page, problems } = await open('/maps?view=list', { capture: true });
		await page.waitForFunction(() => window.__fakeShell.callsOf('subscribe_capture').length === 1);
		await send(page, inZone('1002'));
		await detail(page).and(page.locator('[data-map="1002"]')).waitFor();
		await send(page, inZone('2004'));
		await detail(page).and(page.locator('[data-map="2004"]')).waitFor();
		await page.getByLabel('Follow my zone').click();
		await send(page, inZone('3005'));
		// The bar offers the player's map instead.
		await page.locator('[data-slot="map-here"]').waitFor();
		assert.equal(query(page).get('map'), '2004');
		await page.locator('[data-slot="map-here"]').getByRole('button', { name: 'Show' }).click();
		await detail(page).and(page.locator('[data-map="3005"]')).waitFor();
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('fits a phone: the world, the list and a map detail without sideways scrolling', async () => {
		for (const colorScheme of ['light', 'dark']) {
			const { page, problems } = await open('/maps?map=0000&view=world', { width: 390, height: 844, colorScheme });
			await detail(page).waitFor();
			await eventually(async () => (await page.locator('[data-slot="world-view"] polygon').count()) > 30, true);
			assert.ok(
				await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth + 1),
				'no sideways scrolling'
			);
			await shot(page, `maps-world-${colorScheme}-390`);
			await page.getByRole('button', { name: 'List', exact: true }).click();
			await page.locator('[data-slot="map-results"] [aria-current="true"]').waitFor();
			assert.ok(
				await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth + 1),
				'no sideways scrolling in the list'
			);
			await shot(page, `maps-list-${colorScheme}-390`);
			assert.deepEqual(problems, []);
			await page.close();
		}
	});
});
