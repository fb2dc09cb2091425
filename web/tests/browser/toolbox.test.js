// The toolbox's max load and artifact calculators in Chromium, over the sample world: the load of the chosen
// slots, a named profile kept across a reload, and a meld priced from the market-data service.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { assertNoSideScroll, eventually, ITEM_IMAGE_HOST, shotsEveryWay, openTool, usePageBed } from '../browser.js';

const shots = process.env.TQ_SCREENSHOTS ?? null;
const MARKET = 'https://europe.market-data.example';

// Sell orders seen in Martlock: a rune for 1000, two warrior artifacts.
const SELL = { T4_RUNE: 1000, T4_ARTEFACT_2H_HALBERD_MORGANA: 100000, T4_ARTEFACT_2H_HAMMER_UNDEAD: 60000 };

let priceRequests = 0;

const bed = usePageBed(
	{ hosts: { connect: [MARKET], frame: [], img: [ITEM_IMAGE_HOST] }, itemImages: true, shots },
	async () => {
		await bed.browser.context.route(`${MARKET}/api/v2/stats/**`, (route) => {
			const url = new URL(route.request().url());
			const match = /\/stats\/(prices|history)\/([^/]+)$/.exec(url.pathname);
			const ids = match ? match[2].split(',').map(decodeURIComponent) : [];
			const now = new Date().toISOString().slice(0, 19);
			if (match?.[1] === 'prices') priceRequests++;
			const rows =
				match?.[1] === 'prices'
					? ids
							.filter((id) => SELL[id])
							.map((id) => ({
								item_id: id,
								city: 'Martlock',
								quality: 1,
								sell_price_min: SELL[id],
								sell_price_min_date: now,
								sell_price_max: SELL[id],
								sell_price_max_date: now,
								buy_price_min: 0,
								buy_price_min_date: '0001-01-01T00:00:00',
								buy_price_max: 0,
								buy_price_max_date: '0001-01-01T00:00:00'
							}))
					: [];
			return route.fulfill({
				status: 200,
				contentType: 'application/json',
				headers: { 'Access-Control-Allow-Origin': '*' },
				body: JSON.stringify(rows)
			});
		});
	}
);

const open = ({ path = '/toolbox', ...options } = {}) => openTool(bed, path, options);

const shot = async (page, name) => shots && page.screenshot({ path: `${shots}/${name}.png`, fullPage: true });

/** Opens a picker field's dialog, searches when asked, picks a family and, for pickers with levels, chooses it. */
async function pick(page, field, { search, family, choose = false }) {
	await field.locator('[data-action="open-picker"]').click();
	const dialog = page.locator('[data-slot="item-picker"]');
	await dialog.waitFor();
	if (search) await dialog.locator('[data-field="picker-search"]').fill(search);
	await dialog.locator(`[data-family="${family}"]`).first().click();
	if (choose) await dialog.locator('[data-action="picker-choose"]').click();
	await dialog.waitFor({ state: 'detached' });
}

describe('the max load panel', () => {
	it('adds up the slots and the pie, and keeps a named profile', async () => {
		const { page, problems } = await open();
		const panel = page.locator('[data-panel="maxLoad"]');
		const total = panel.locator('[data-figure="total"]');
		// A tier 4 bag and tier 4 plate shoes: 50 + 75.6 + 0.3 × 75.6 kg.
		await eventually(() => total.textContent(), '148 kg');
		await pick(page, panel.locator('[data-picker="food"]'), { family: 'MEAL_PIE', choose: true });
		assert.equal(await panel.locator('[data-picker="food"] [data-slot="level-text"]').textContent(), '5.0');
		// The pie starts at tier 5: +20 % on the whole load.
		await eventually(() => panel.locator('[data-figure="food"]').textContent(), '+20%');
		await eventually(() => total.textContent(), '178 kg');
		// Every mount of the picker by its name, none by its id.
		await panel.locator('[data-picker="mount"] [data-action="open-picker"]').click();
		const mounts = page.locator('[data-slot="item-picker"] [data-family]');
		await mounts.first().waitFor();
		const names = await mounts.allTextContents();
		assert.ok(
			names.some((n) => n.includes('Armored Horse')),
			names.join(', ')
		);
		assert.deepEqual(
			names.filter((n) => /MOUNT|Mount /.test(n)),
			[]
		);
		await page.keyboard.press('Escape');
		await page.locator('[data-slot="item-picker"]').waitFor({ state: 'detached' });

		await panel.locator('[data-field="profile-name"]').fill('Ox run');
		await panel.locator('[data-action="load-save"]').click();
		await eventually(() => panel.locator('[data-action="load-save"]').textContent(), 'Saved');
		await panel.locator('[data-field="profile"]').selectOption({ label: 'New profile' });
		await panel.locator('[data-field="profile-name"]').fill('ox RUN ');
		await panel.locator('[data-slot="name-taken"]').waitFor();
		assert.equal(await panel.locator('[data-action="load-save"]').isDisabled(), true);

		await page.reload();
		await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
		// On opening the first profile is chosen, with its slots.
		await eventually(() => panel.locator('[data-field="profile"] option:checked').textContent(), 'Ox run');
		await eventually(() => total.textContent(), '178 kg');
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('the item picker', () => {
	it('searches every category, keeps the level choices of the selection and names the pick with its level', async () => {
		const { page, problems } = await open();
		const field = page.locator('[data-picker="reroll"]');
		await field.locator('[data-action="open-picker"]').click();
		const dialog = page.locator('[data-slot="item-picker"]');
		await dialog.locator('[data-slot="picker-categories"]').waitFor();
		await dialog.locator('[data-field="picker-search"]').fill('zzzz');
		await dialog.getByText('No items match.').waitFor();
		await dialog.locator('[data-field="picker-search"]').fill('main_sword');
		await dialog.locator('[data-slot="picker-results"] [data-family="MAIN_SWORD"]').click();
		// A sword picked: tier 4 first, its enchantments and the qualities below masterpiece offered.
		assert.equal(await dialog.locator('[data-field="picker-tier"]').inputValue(), '4');
		assert.deepEqual(await dialog.locator('[data-field="picker-quality"] option').allTextContents(), [
			'Normal',
			'Good',
			'Outstanding',
			'Excellent'
		]);
		await dialog.locator('[data-field="picker-enchant"]').selectOption('2');
		await dialog.locator('[data-field="picker-quality"]').selectOption('4');
		await dialog.locator('[data-field="picker-tier"]').selectOption('3');
		// Below tier 4 there is no enchantment to choose.
		assert.equal(await dialog.locator('[data-field="picker-enchant"]').count(), 0);
		await dialog.locator('[data-field="picker-tier"]').selectOption('6');
		await shotsEveryWay(page, 'toolbox-picker', dialog);
		await dialog.locator('[data-action="picker-choose"]').click();
		await dialog.waitFor({ state: 'detached' });
		assert.equal(await field.locator('[data-slot="level-text"]').textContent(), '6.0 · Excellent');
		// An excellent item leaves masterpiece the only target.
		assert.deepEqual(await page.locator('[data-panel="reroll"] select').first().locator('option').allTextContents(), [
			'Masterpiece'
		]);

		// Reopened, it shows the selection's family marked, and the none row of a slot picks nothing.
		await field.locator('[data-action="open-picker"]').click();
		await dialog.locator('[data-family="MAIN_SWORD"][aria-current="true"]').waitFor();
		await page.keyboard.press('Escape');
		await dialog.waitFor({ state: 'detached' });
		const bag = page.locator('[data-picker="bag"]');
		await bag.locator('[data-action="open-picker"]').click();
		await dialog.locator('[data-family=""]').click();
		await eventually(async () => (await bag.locator('[data-action="open-picker"]').textContent()).trim(), 'None');
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('the artifacts panel', () => {
	it('prices a meld only after Refresh, then its expected, worst and best draw', async () => {
		const { page, problems } = await open();
		const panel = page.locator('[data-panel="artifacts"]');
		await panel.locator('[data-field="price-source"]').selectOption('martlock');
		// The fragment names its tier alone, as "T4"; a warrior meld draws from ten artifacts, any aspect from 28.
		assert.equal(await panel.locator('[data-picker="fragment"] [data-slot="level-text"]').textContent(), 'T4');
		await eventually(() => panel.locator('tbody tr').count(), 28);
		await panel.locator('[data-field="aspect"]').selectOption('red');
		await eventually(() => panel.locator('tbody tr').count(), 10);
		assert.equal(await panel.locator('[data-figure="expected"]').textContent(), '—');
		assert.equal(priceRequests, 0);

		await panel.locator('[data-action="artifacts-refresh"]').click();
		// 50 runes at 1000; sales of 100000 and 60000 net 93500 and 56100 with premium.
		await eventually(() => panel.locator('[data-figure="expected"]').textContent(), '24,800');
		assert.equal(await panel.locator('[data-figure="worst"]').textContent(), '6,100');
		assert.equal(await panel.locator('[data-figure="best"]').textContent(), '43,500');
		assert.equal(await panel.locator('[data-figure="margin"]').textContent(), '45%');
		assert.match(await panel.locator('[data-figure="expected"]').getAttribute('class'), /text-success/);
		await panel.locator('[data-field="premium"]').uncheck();
		// Without premium the tax is 10.5 %: nets 89500 and 53700.
		await eventually(() => panel.locator('[data-figure="expected"]').textContent(), '21,600');

		// The fragment is an item picker over the fragment families and their tiers: a crystal shard of tier 6.
		const fragment = panel.locator('[data-picker="fragment"]');
		assert.match(await fragment.textContent(), /Rune/);
		await fragment.locator('[data-action="open-picker"]').click();
		const dialog = page.getByRole('dialog');
		await dialog.locator('[data-family="SHARD_CRYSTAL"]').click();
		await dialog.locator('[data-field="picker-tier"]').selectOption('6');
		await dialog.locator('[data-action="picker-choose"]').click();
		await panel.locator('[data-field="artifact"]').waitFor();
		assert.equal(await fragment.locator('[data-slot="level-text"]').textContent(), 'T6');
		assert.match(await panel.locator('[data-field="artifact"] option').first().getAttribute('value'), /^T6_/);
		assert.equal(await panel.locator('[data-figure="worst"]').count(), 0);
		await shot(page, 'toolbox-artifacts-light-1440');
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('fits a phone, light and dark', async () => {
		for (const [width, height, colorScheme] of [
			[390, 844, 'dark'],
			[390, 844, 'light'],
			[1440, 900, 'dark']
		]) {
			const { page, problems } = await open({ width, height, colorScheme });
			const panels = ['maxLoad', 'artifacts'].map((name) => page.locator(`[data-panel="${name}"]`));
			await panels[1].getByText('Possible results').first().waitFor();
			// The panels in their order: gold and return rate, max load and repair, reroll and artifacts; on a
			// wide screen these are the three columns.
			const order = ['gold', 'returnRate', 'maxLoad', 'repair', 'reroll', 'artifacts'];
			assert.deepEqual(await page.locator('[data-panel]').evaluateAll((all) => all.map((p) => p.dataset.panel)), order);
			if (width > 1280) {
				const boxes = await Promise.all(order.map((name) => page.locator(`[data-panel="${name}"]`).boundingBox()));
				const columns = boxes.map((b) => Math.round(b.x));
				assert.deepEqual(columns, [columns[0], columns[0], columns[2], columns[2], columns[4], columns[4]]);
				assert.ok(columns[0] < columns[2] && columns[2] < columns[4], columns.join(', '));
			}
			if (width < 500) await assertNoSideScroll(page);
			if (shots)
				for (const [n, panel] of panels.entries())
					await panel.screenshot({ path: `${shots}/toolbox-${['load', 'artifacts'][n]}-${colorScheme}-${width}.png` });
			assert.deepEqual(problems, []);
			await page.close();
		}
	});
});

// Last: the German route is remembered on the device for the pages after it.
describe('the number fields', () => {
	it('read what a German player types and show what the page keeps, as a German player writes it', async () => {
		const { page, problems } = await open({ path: '/de/toolbox' });
		const fields = page.locator('[data-panel="repair"] [data-slot="number-input"]');
		const [missing, fee, multiplier] = [0, 1, 2].map((n) => fields.nth(n));
		assert.equal(await multiplier.inputValue(), '1,156');
		// Each typed text, and what the field shows once the page took it; leaving it again changes nothing.
		for (const [field, typed, shown] of [
			[fee, '1.000', '1.000'],
			[fee, '12,000', '12'],
			[fee, '-500', '0'],
			[fee, '1e3', '1.000'],
			[fee, '１２．５', '12,5'],
			[fee, '٣٫١٤', '3,14'],
			[fee, '0,0000001', '0'],
			[missing, '150', '100'],
			[missing, '12,345', '12,35'],
			[multiplier, '1,0001', '1'],
			[multiplier, '1.5', '1,5']
		]) {
			await field.fill(typed);
			await field.press('Tab');
			assert.equal(await field.inputValue(), shown, `${typed} shows ${shown}`);
			await field.focus();
			await field.press('Tab');
			assert.equal(await field.inputValue(), shown, `${shown} read again`);
		}
		assert.deepEqual(problems, []);
		await page.close();
	});
});
