// The market tools in Chromium through the fake shell: captured trades become a flip lot and a position, a
// sale mail closes it, the dashboard sums it; a watched item's price check follows the quotes the capture
// sees. Screenshots of each page in light and dark, wide and at phone width, when TQ_SCREENSHOTS is set.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { eventually, shotsEveryWay, skipFirstRunSetup, usePageBed } from '../browser.js';

const shots = process.env.TQ_SCREENSHOTS ?? null;

const bed = usePageBed({ fakeShell: true, shots });

async function open(path, { width = 1440, height = 900, colorScheme = 'light' } = {}) {
	const page = await bed.browser.context.newPage();
	await page.setViewportSize({ width, height });
	await page.emulateMedia({ colorScheme });
	const problems = [];
	page.on('console', (message) => {
		// Market-data reads and item pictures have no service behind the test server; the pages carry on.
		if (
			message.type() === 'error' &&
			!/Price sync failed|Refreshing the flip prices failed|festivities|Loading the image/.test(message.text())
		)
			problems.push(`console: ${message.text()}`);
	});
	page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
	await page.addInitScript(bed.fakeShellScript);
	await page.addInitScript(() => {
		const fake = window.__fakeShell;
		fake.on('subscribe_capture', { running: true, device: 'lo' });
		for (const command of ['set_private_mode', 'set_keep_meter_across_zones', 'set_pvp_settings'])
			fake.on(command, null);
	});
	await skipFirstRunSetup(page);
	await page.goto(bed.server.origin + path);
	await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
	await page.waitForFunction(() => window.__fakeShell.callsOf('subscribe_capture').length >= 1);
	return { page, problems };
}

function send(page, message) {
	return page.evaluate((payload) => {
		const fake = window.__fakeShell;
		const calls = fake.callsOf('subscribe_capture');
		fake.send(fake.channelOf(calls[calls.length - 1].args.onEvent), payload);
	}, message);
}

const shot = async (page, name) => shots && page.screenshot({ path: `${shots}/${name}.png`, fullPage: true });
const T0 = Date.now() - 3_600_000;
const snapshot = (fields) => ({
	session: { player: 'Aria', startedAt: T0, lastAt: T0 + 60_000, durationS: 60, scopeResetAt: {} },
	party: [],
	...fields
});
const trade = (id, fields) => ({
	id,
	side: 'bought',
	orderId: null,
	itemId: 'T4_BAG',
	quality: 2,
	unitPrice: 1000,
	quantity: 5,
	location: '3008',
	seenAt: T0,
	...fields
});

describe('the flips page', () => {
	it('turns captured trades into a lot and a position, and closes it with a sale mail', async () => {
		const { page, problems } = await open('/flips');
		const tool = page.locator('[data-tool="flips"]');
		await tool.getByText('No open flips').waitFor();
		const rows = tool.locator('table tbody tr');
		// The buy order is placed before it fills: a finished order seen first is the game's history, no flip.
		const trades = [
			trade('order:1', { kind: 'buyOrderPlaced' }),
			trade('b1', { kind: 'buyOrder', orderId: 'o1', seenAt: T0 + 60_000 }),
			trade('s1', { kind: 'sellOrderPlaced', side: 'sold', orderId: 'o2', unitPrice: 1500, seenAt: T0 + 120_000 })
		];
		await eventually(async () => {
			await send(page, { type: 'snapshot', snapshot: snapshot({ marketTrades: trades }) });
			return (await rows.count()) > 0;
		}, true);
		assert.match((await rows.first().textContent()).replace(/\s+/g, ' '), /Bag.*0 waiting · 0 in stock · 5 for sale/);
		await rows.first().click();
		await tool.locator('[data-slot="journal"]').getByText('Listed: 5 × 1,500').waitFor();
		await shot(page, 'flips-light-1440');

		// The native side writes the mail id as a number.
		await send(page, {
			type: 'snapshot',
			snapshot: snapshot({
				marketMails: [
					{
						mailId: 901,
						kind: 'sold',
						itemId: 'T4_BAG',
						quantity: 5,
						unitPrice: 1500,
						location: '3008',
						receivedAt: T0 + 600_000
					}
				]
			})
		});
		await tool.getByText('No open flips').waitFor();
		await page.getByRole('tab', { name: 'History' }).click();
		const history = tool.locator('table tbody tr');
		await eventually(async () => (await history.count()) === 1, true);
		// 5 × 1500 less 8 % tax and the 2.5 % setup fee, against 5 × 1000 with the buy order's 2.5 % fee.
		assert.match((await history.first().textContent()).replace(/\s+/g, ' '), /Bag.*5.*\+1\.59K/);

		await page.goto(`${bed.server.origin}/dashboard`);
		const card = page.locator('[data-slot="card-flips"]');
		await card.getByText('Positions closed').waitFor();
		assert.match((await card.textContent()).replace(/\s+/g, ' '), /Profit realized\s*\+1\.59K/);
		await shot(page, 'dashboard-light-1440');
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('adds a flip by hand, picked with its tier, enchantment and quality, and records its sale', async () => {
		const { page, problems } = await open('/flips');
		const tool = page.locator('[data-tool="flips"]');
		await tool.getByText('No open flips').waitFor();
		await tool.getByRole('button', { name: 'Add flip' }).click();
		const form = page.locator('[data-slot="flip-form"]');
		assert.equal(await form.getByRole('button', { name: 'Save' }).isDisabled(), true);
		await form.locator('[data-picker="flip-item"] [data-action="open-picker"]').click();
		const picker = page.locator('[data-slot="item-picker"]');
		await picker.locator('[data-field="picker-search"]').fill('broadsword');
		await picker.locator('[data-slot="picker-results"] [data-family="MAIN_SWORD"]').click();
		await picker.locator('[data-field="picker-tier"]').selectOption('5');
		await picker.locator('[data-field="picker-enchant"]').selectOption('1');
		await picker.locator('[data-field="picker-quality"]').selectOption('3');
		await picker.locator('[data-action="picker-choose"]').click();
		await picker.waitFor({ state: 'detached' });
		assert.equal(
			await form.locator('[data-picker="flip-item"] [data-slot="level-text"]').textContent(),
			'5.1 · Outstanding'
		);
		await form.getByLabel('Quantity').fill('3');
		await form.getByLabel('Unit price').fill('20000');
		await shotsEveryWay(page, 'flips-add', form);
		await form.getByRole('button', { name: 'Save' }).click();
		const rows = tool.locator('table tbody tr');
		await rows.first().waitFor();
		assert.match(
			(await rows.first().textContent()).replace(/\s+/g, ' '),
			/Expert's Broadsword T5\.1 Outstanding 0 waiting · 3 in stock/
		);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('asks about an instant buy, and tracks it from the bell', async () => {
		const { page, problems } = await open('/flips');
		const bell = page.locator('[data-slot="notification-bell"]');
		// The capture repeats its snapshot every second; the page may still be connecting its engines.
		await eventually(async () => {
			await send(page, {
				type: 'snapshot',
				snapshot: snapshot({ marketTrades: [trade('i1', { kind: 'instantBuy', quantity: 2 })] })
			});
			return (await bell.count()) === 1;
		}, true);
		assert.equal(await bell.getAttribute('aria-label'), 'Purchases to sort (1)');
		await bell.click();
		await page.locator('[data-slot="purchase"]').getByRole('button', { name: 'Track' }).click();
		await bell.waitFor({ state: 'detached' });
		await page.keyboard.press('Escape');
		await page.getByRole('tab', { name: 'Positions' }).click();
		await page.locator('[data-tool="flips"] table tbody tr').first().waitFor();
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('the tracking rules', () => {
	it('tracks a waiting purchase once its category’s rule follows instant buys', async () => {
		const { page, problems } = await open('/flips');
		const bell = page.locator('[data-slot="notification-bell"]');
		await eventually(async () => {
			await send(page, {
				type: 'snapshot',
				snapshot: snapshot({ marketTrades: [trade('r1', { kind: 'instantBuy', quantity: 3 })] })
			});
			return (await bell.count()) === 1;
		}, true);
		await page.getByRole('button', { name: 'Tracking rules' }).click();
		const rules = page.locator('[data-slot="tracking-rules"]');
		await rules.locator('[data-rule="category:bags"] select').nth(1).selectOption('follow');
		await page.getByText('Tracking rules applied').waitFor();
		await page.getByText('Open flips removed: 0 · Purchases tracked as flips: 1').waitFor();
		await bell.waitFor({ state: 'detached' });
		// Back at the defaults, the followed lot is untouched and ignored ones would go: the lot stays.
		await rules.getByRole('button', { name: 'Back to the defaults' }).click();
		await eventually(() => rules.locator('[data-rule="category:bags"] select').nth(1).inputValue(), 'ask');
		await page.keyboard.press('Escape');
		await page.getByRole('tab', { name: 'Positions' }).click();
		await page.locator('[data-tool="flips"] table tbody tr').first().waitFor();
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('the item rules', () => {
	it('adds a rule for an item found by name, starting from its category, and applies its change at once', async () => {
		const { page, problems } = await open('/flips');
		const bell = page.locator('[data-slot="notification-bell"]');
		await eventually(async () => {
			await send(page, {
				type: 'snapshot',
				snapshot: snapshot({ marketTrades: [trade('ir1', { kind: 'instantBuy', quantity: 2 })] })
			});
			return (await bell.count()) === 1;
		}, true);
		await page.getByRole('button', { name: 'Tracking rules' }).click();
		const rules = page.locator('[data-slot="tracking-rules"]');
		const items = rules.locator('[data-slot="item-rules"]');
		const add = items.getByRole('button', { name: 'Add item rules' });
		assert.equal(await add.isDisabled(), true, 'nothing chosen, nothing to add');
		await items.getByPlaceholder('Search items').fill('bag');
		const bag = items.locator('li').filter({ has: page.locator('span', { hasText: /^Bag$/ }) });
		await bag.first().locator('button[role="checkbox"]').click();
		await add.click();
		const row = rules.locator('[data-rule="item:BAG"]');
		await row.waitFor();
		// The new rule starts where the bags' category puts it: buy orders tracked, instant buys asked.
		assert.deepEqual(
			[await row.locator('select').nth(0).inputValue(), await row.locator('select').nth(1).inputValue()],
			['follow', 'ask']
		);
		await items.getByPlaceholder('Search items').fill('bag');
		await bag.first().getByText('Has a rule').waitFor();
		await shot(page, 'flips-item-rules-light-1440');
		await row.locator('select').nth(1).selectOption('follow');
		await page.getByText('Open flips removed: 0 · Purchases tracked as flips: 1').waitFor();
		await bell.waitFor({ state: 'detached' });
		await row.getByRole('button', { name: /Remove rule/ }).click();
		await row.waitFor({ state: 'detached' });
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('the price check page', () => {
	it('follows the capture’s quotes of a watched item and shows its city table', async () => {
		const { page, problems } = await open('/prices');
		const tool = page.locator('[data-tool="prices"]');
		await tool.getByText('No items watched').waitFor();
		await tool.getByRole('button', { name: 'Add items' }).first().click();
		await page.getByPlaceholder('Search items').fill('bag');
		await page.locator('[data-slot="add-items"] label').first().click();
		await page.locator('[data-slot="add-items"]').getByRole('button', { name: /^T4$/ }).click();
		await page
			.locator('[data-slot="add-items"]')
			.getByRole('button', { name: /Add 1 item/ })
			.click();
		const row = tool.locator('[data-slot="price-row"]');
		await row.first().waitFor();
		const market = [
			{
				zone: '3008',
				kind: 'offer',
				bestPrice: 1200,
				item: 'T4_BAG',
				enchant: 0,
				quality: 4,
				observedAt: Date.now() - 1000
			},
			{
				zone: '1002',
				kind: 'request',
				bestPrice: 1100,
				item: 'T4_BAG',
				enchant: 0,
				quality: 4,
				observedAt: Date.now() - 1000
			}
		];
		await send(page, {
			type: 'status',
			capturing: true,
			device: 'lo',
			lastPacketAt: Date.now(),
			packets: 5,
			tqdp: null,
			server: null
		});
		await send(page, { type: 'snapshot', snapshot: snapshot({ market }) });
		await eventually(async () => /1,200\s*Martlock/.test((await row.first().textContent()).replace(/\s+/g, ' ')), true);
		assert.match((await row.first().textContent()).replace(/\s+/g, ' '), /1,100\s*Lymhurst/);
		await row.first().click();
		await tool.locator('[data-slot="city-table"]').waitFor();
		await shot(page, 'prices-light-1440');
		// The bell: before any checkpoint, the alert's tracking is previewed from the prices now.
		await row.first().getByRole('button', { name: 'Price alert' }).click();
		const dialog = page.locator('[data-slot="price-alert-dialog"]');
		const tracking = dialog.locator('[data-slot="tracking"] tbody tr');
		const martlock = async () =>
			(await tracking.allTextContents())
				.map((r) => r.replace(/\s+/g, ' ').trim())
				.find((r) => r.startsWith('Martlock')) ?? '';
		await eventually(async () => /^Martlock ?1,200 ?1,200 .*%1,080$/.test(await martlock()), true, {
			message: 'the 10 % below alert triggers at 1,080'
		});
		await dialog.getByText('No checkpoint yet: saving takes one from the current prices.').waitFor();
		// A move typed with a decimal comma is 2.5 %, not 25 %; one that cannot be read is refused with a word
		// until a quick move replaces it.
		const move = dialog.locator('[data-field="move"]');
		await move.fill('2,5');
		await move.press('Tab');
		await eventually(async () => /%1,170$/.test(await martlock()), true, { message: '2.5 % below 1,200 is 1,170' });
		assert.equal(await move.inputValue(), '2.5');
		await move.fill('abc');
		await move.press('Tab');
		await dialog.locator('[data-slot="number-refused"]').waitFor();
		assert.equal(await dialog.getByRole('button', { name: 'Save alert' }).isDisabled(), true);
		await shotsEveryWay(page, 'price-alert-refused', dialog);
		await dialog.getByRole('button', { name: '-5%', exact: true }).click();
		await eventually(() => move.inputValue(), '5');
		assert.equal(await dialog.locator('[data-slot="number-refused"]').count(), 0);
		// The quick moves are written as the saved prices and the toasts write a signed percentage.
		await dialog.getByRole('button', { name: '-5%', exact: true }).waitFor();
		await shotsEveryWay(page, 'price-alert', dialog);
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('the prices seen in game', () => {
	it('compares the quotes the capture saw, at the chosen cities and at the best pair', async () => {
		const { page, problems } = await open('/prices');
		const tool = page.locator('[data-tool="prices"]');
		const at = Date.now() - 1000;
		const market = [
			{ zone: '3005', kind: 'offer', bestPrice: 1000, item: 'T4_BAG', enchant: 0, quality: 2, observedAt: at },
			{ zone: '3003', kind: 'request', bestPrice: 1200, item: 'T4_BAG', enchant: 0, quality: 2, observedAt: at }
		];
		await send(page, {
			type: 'status',
			capturing: true,
			device: 'lo',
			lastPacketAt: Date.now(),
			packets: 5,
			tqdp: null,
			server: null
		});
		await send(page, { type: 'snapshot', snapshot: snapshot({ market }) });
		await tool.getByRole('tab', { name: 'Compare' }).click();
		await tool.locator('[data-slot="price-source"]').selectOption('seen');
		const seen = tool.locator('[data-slot="price-seen"]');
		// Bought at 1,000 in Caerleon, sold to the black market's 1,200 buy order less the 4 % tax with the
		// planners' Premium (on by default; the flips page's own switch is off): 1,200 × 0.96 − 1,000.
		await eventually(
			async () =>
				(await seen.count()) > 0 &&
				/1,000\s*1,200\s*152\s*\+15\.2\s*%/.test(
					(await seen.locator('tbody tr').first().textContent()).replace(/\s+/g, ' ')
				),
			true
		);
		await tool.getByText('Best profit seen').click();
		assert.match(
			(await seen.locator('tbody tr').first().textContent()).replace(/\s+/g, ' '),
			/1,000\s*Caerleon\s*1,200\s*Black Market\s*152\s*\+15\.2/
		);
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('the market pages in dark, at phone width and in Arabic', () => {
	for (const [path, name] of [
		['/flips', 'flips'],
		['/prices', 'prices'],
		['/dashboard', 'dashboard']
	]) {
		for (const [width, height, scheme, prefix] of [
			[1440, 900, 'dark', ''],
			[390, 844, 'light', ''],
			[390, 844, 'dark', '/ar']
		]) {
			it(`${name} at ${width} px in ${scheme}${prefix ? ', Arabic' : ''}`, async () => {
				const { page, problems } = await open(prefix + path, { width, height, colorScheme: scheme });
				if (prefix) assert.equal(await page.evaluate(() => document.documentElement.dir), 'rtl');
				await page.waitForTimeout(300);
				const overflow = await page.evaluate(
					() => document.documentElement.scrollWidth - document.documentElement.clientWidth
				);
				assert.ok(overflow <= 0, `the page scrolls sideways by ${overflow}px`);
				await shot(page, `${name}-${scheme}-${width}${prefix ? '-ar' : ''}`);
				assert.deepEqual(problems, []);
				await page.close();
			});
		}
	}
});
