// The page's number fields in Chromium, through the labourer planner and the islands form: a text a field
// cannot read never becomes a value (the field goes back to the one it held, and the figures stay), and a
// whole-number field reads a lone mark before three digits as grouping in every locale.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { eventually, MARKET_DATA_HOST, message, openTool, usePageBed } from '../browser.js';

const bed = usePageBed({ hosts: { connect: [MARKET_DATA_HOST], frame: [], img: [] }, emptyMarketData: true });

// One journal row: ten ore journals bought at 40 each, their returns priced.
const LABOR_LIST = {
	'tq-manager:labor': {
		rows: [{ id: 'T4_JOURNAL_ORE_FULL', qty: 10, craft: true }],
		buyPrices: { T4_JOURNAL_ORE_FULL: 40 },
		sellPrices: { T4_ORE: 40, 'T4_ORE@1': 120, T4_JOURNAL_ORE_EMPTY: 300 }
	}
};

const open = (path, options) => openTool(bed, path, options);

const tileValue = (page, label) =>
	page.locator('[data-slot="stat-tile"]', { hasText: label }).first().locator('div').nth(1).textContent();

/** Types the text into the field and leaves it with Tab (blur) or Enter. */
async function typeAndLeave(field, text, key = 'Tab') {
	await field.fill(text);
	await field.press(key);
}

/** The labourer planner's one row: its journals field, its journal price field, and the summary tiles. */
async function laborPage(path, folder) {
	const { page, problems } = await open(path, { tab: LABOR_LIST });
	const row = page.locator('[data-tool="labor"] table tbody tr').first();
	const qty = row.locator(`input[aria-label$=" · ${message(folder, 'labor.columns.qty')}"]`);
	const price = row.locator(`input[aria-label$=" · ${message(folder, 'labor.columns.journalPrice')}"]`);
	await eventually(() => qty.inputValue(), '10');
	const tiles = async () => ({
		profit: await tileValue(page, message(folder, 'labor.summary.profit')),
		cost: await tileValue(page, message(folder, 'labor.summary.cost')),
		journals: await tileValue(page, message(folder, 'labor.summary.journals'))
	});
	return { page, problems, qty, price, tiles };
}

describe('a number field that is not required', () => {
	it('goes back to the value it held when left with a text it cannot read, and the figures stay', async () => {
		const { page, problems, price, tiles } = await laborPage('/labor', 'en-US');
		assert.equal(await price.inputValue(), '40');
		const held = await tiles();
		assert.equal(held.journals, '10');
		for (const [typed, key] of [
			['25%', 'Tab'],
			['abc', 'Enter'],
			['abc', 'Tab'],
			['25%', 'Enter']
		]) {
			await typeAndLeave(price, typed, key);
			// The field shows what the page holds, so the page took nothing; its figures are the same.
			assert.equal(await price.inputValue(), '40', `${typed} left with ${key}`);
			assert.deepEqual(await tiles(), held, `${typed} left with ${key}`);
		}
		// The figures do follow the field: a price it can read changes the cost, and an empty field is 0.
		await typeAndLeave(price, '60');
		await eventually(async () => (await tiles()).cost !== held.cost, true);
		await typeAndLeave(price, '   ');
		assert.equal(await price.inputValue(), '0');
		await eventually(async () => (await tiles()).cost !== held.cost, true);
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('a whole-number field', () => {
	it('reads one mark before three digits as grouping in English, and rounds a fraction', async () => {
		const { page, problems, qty, price, tiles } = await laborPage('/labor', 'en-US');
		for (const [typed, shown] of [
			['2.500', '2,500'],
			['1.000', '1,000'],
			['12', '12'],
			['1,5', '2'],
			['2.25', '2'],
			['0.500', '1'],
			['3,000', '3,000'],
			['abc', '3,000']
		]) {
			await typeAndLeave(qty, typed);
			assert.equal(await qty.inputValue(), shown, `${typed} shows ${shown}`);
			// The journals tile counts what the page took.
			await eventually(() => tiles().then((t) => t.journals), shown, { message: `${typed} counts ${shown}` });
		}
		// A price field is not whole: there the lone mark stays the locale's decimal mark.
		await typeAndLeave(price, '2.500');
		assert.equal(await price.inputValue(), '2.5');
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('a whole-number field with a minimum', () => {
	it('goes back to the value it held when left with a text it cannot read, and rounds a fraction', async () => {
		const { page, problems } = await open('/islands');
		await page.getByRole('button', { name: 'Add an island' }).click();
		const form = page.locator('[data-slot="island-form"]');
		await form.locator('input').first().fill('Thetford');
		const level = form.locator('[data-slot="integer-input"]').first();
		assert.equal(await level.inputValue(), '1');
		for (const [typed, shown] of [
			['4', '4'],
			['25%', '4'],
			['abc', '4'],
			['2,6', '3'],
			['9', '6'],
			['   ', '1'],
			['5', '5']
		]) {
			await typeAndLeave(level, typed);
			assert.equal(await level.inputValue(), shown, `${typed} shows ${shown}`);
		}
		// Enter submits the form: an unreadable text left with it saves the level the field held.
		await typeAndLeave(level, 'abc', 'Enter');
		await page.locator('[data-slot="farm-site"]', { hasText: 'Thetford' }).getByText('Level 5').waitFor();
		assert.deepEqual(problems, []);
		await page.close();
	});
});

// Last: the German route is remembered on the device for the pages after it.
describe('a whole-number field in German', () => {
	it('reads one mark before three digits as grouping in German, where a price keeps it as decimals', async () => {
		const { page, problems, qty, price, tiles } = await laborPage('/de/labor', 'de-DE');
		for (const [typed, shown] of [
			['1,000', '1.000'],
			['2,25', '2'],
			['2.500', '2.500'],
			['1,5', '2']
		]) {
			await typeAndLeave(qty, typed);
			assert.equal(await qty.inputValue(), shown, `${typed} shows ${shown}`);
			await eventually(() => tiles().then((t) => t.journals), shown, { message: `${typed} counts ${shown}` });
		}
		await typeAndLeave(qty, '1,000', 'Enter');
		assert.equal(await qty.inputValue(), '1.000');
		await eventually(() => tiles().then((t) => t.journals), '1.000');
		// The planner keeps a thousand journals.
		await eventually(
			() => page.evaluate(() => JSON.parse(sessionStorage.getItem('tq-manager:labor')).rows[0].qty),
			1000
		);
		await typeAndLeave(price, '1,000');
		assert.equal(await price.inputValue(), '1');
		assert.deepEqual(problems, []);
		await page.close();
	});
});
