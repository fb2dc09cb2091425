// The player's market play, captured on the loopback device, where the pages show it. A market visit:
// the order lists become live prices of the watched sword in Lymhurst; the buy order of swords placed
// becomes a flip by the default rules (weapons bought by order are followed) and gets its fill, while the
// order that finished before the program watched stays out (the first history seen), the sword bought at once waits
// to be sorted (weapons bought at once are asked), the wood bought at once is ignored; the sale into a buy
// order and the sell order placed land on that flip. Then the mails: the sword offers, undercut since, meet
// the price alert whose checkpoint the visit's prices gave; the sold order's mail closes the flip, the
// expired one changes nothing; the sword bought at once, tracked then, is priced at the offer seen last.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { makeEnvironment } from './harness.mjs';
import { click, clickWhenShown, fill, openPage, play, startCapturing, textShown } from './play.mjs';

let environment;
before(async () => {
	environment = await makeEnvironment();
});
after(() => environment.close());

const PICKER = '[data-slot="add-items"]';
const ROW = '[data-slot="price-row"]';
const DIALOG = '[role="dialog"]';

/** Watches the tier-4 broadsword on the price check page, with the page's own item picker. */
async function watchSword(session) {
	await openPage(session, '/prices', 'prices');
	await clickWhenShown(session, '[data-tool="prices"] button', 'Add items');
	await session.waitFor(`return !!document.querySelector('${PICKER} input[placeholder="Search items"]')`);
	await fill(session, `${PICKER} input[placeholder="Search items"]`, 'broadsword');
	await clickWhenShown(session, `${PICKER} label`, '', 'broadsword in the item picker');
	await clickWhenShown(session, `${PICKER} button`, 'T4');
	await clickWhenShown(session, `${PICKER} button`, 'Add 1 item');
	await textShown(session, ROW, /Broadsword/, 'the watched sword');
}

/** Opens the flips page on one of its tabs. */
async function flipsTab(session, name) {
	await openPage(session, '/flips', 'flips');
	await clickWhenShown(session, '[data-tool="flips"] [role="tab"]', name);
}

test('a market visit and its mails reach the prices, the flips and the price alerts', { timeout: 150000 }, async (t) => {
	const session = await startCapturing(environment, t);
	if (!session) return;
	try {
		await watchSword(session);
		await play(session, 'market');

		// The sell offers of quality 4 (the price check's quality) give Lymhurst's price; the plain swords'
		// cheaper offers do not.
		await click(session, ROW);
		await textShown(session, '[data-slot="city-table"]', /Lymhurst\s*12,000/, 'the live sell price in Lymhurst');

		// The filled buy order became a flip of 5 swords: 2 sold into the buy order, 3 for sale at 12,400.
		await flipsTab(session, 'Positions');
		const position = await textShown(session, '[data-slot="flips-positions"]', /Broadsword[\s\S]*3 for sale/, 'the flip');
		assert.match(position, /0 waiting · 0 in stock · 3 for sale/);
		assert.doesNotMatch(position, /9,000/, 'the order finished before is no flip');
		await click(session, '[data-slot="flips-positions"] tbody tr');
		await textShown(
			session,
			'[data-slot="journal"]',
			/Buy order: 5 × 10,000[\s\S]*Received: 5[\s\S]*Instant sell: 2 × 11,200\s*\+108[\s\S]*Listed: 3 × 12,400/,
			'the flip journal'
		);
		// The sword bought at once waits to be sorted; the wood is not asked about.
		await flipsTab(session, 'To sort');
		const toSort = await textShown(session, '[data-slot="flips-to-sort"]', /Broadsword/, 'the purchase to sort');
		assert.match(toSort, /12,000/);
		assert.doesNotMatch(toSort, /Logs/);

		// A price alert on the sword: 10 % below the checkpoint the visit's prices give (12,000 in Lymhurst),
		// with the alerts turned on in the settings.
		await openPage(session, '/prices', 'prices');
		await clickWhenShown(session, `${ROW} button[aria-label="Price alert"]`);
		await textShown(session, DIALOG, /Lymhurst\s*12,000\s*12,000\s*0%\s*10,800/, 'the checkpoint and trigger in Lymhurst');
		await clickWhenShown(session, `${DIALOG} button`, 'Save alert');
		// Saved: the dialog lists the item's alert.
		await textShown(session, DIALOG, /Cheapest sell -10\s*%\s*Remove alert/, 'the saved alert');
		await session.execute(`document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
		await session.waitFor(`return !document.querySelector('${DIALOG}')`);
		await openPage(session, '/settings', 'settings');
		await clickWhenShown(session, '[data-slot="settings-tabs"] [data-tab="alerts"]');
		await clickWhenShown(session, '#settings-alerts[aria-checked="false"]');
		await session.waitFor(`return document.querySelector('#settings-alerts')?.getAttribute('aria-checked') === 'true'`);

		await play(session, 'mails');
		// The undercut offer, 10,500, is below the alert's 10,800.
		await textShown(
			session,
			'[data-slot="toast"]',
			/Adept's Broadsword T4\.0: Cheapest sell below 10,800\s*Lymhurst: 10,500 \(-12\.5% since the checkpoint\)/,
			'the price alert'
		);
		// The sold order's mail sold the last 3 swords: the flip is closed. Sold 2 × 11,200 at once and
		// 3 × 12,400 by order, less the 8 % tax and the sell order's 2.5 % fee, for 5 × 10,250 (the buy order's
		// fee included): +2,652.
		await flipsTab(session, 'History');
		await textShown(
			session,
			'[data-tool="flips"] [role="tabpanel"]',
			/Closed\s*Sold\s*Realized[\s\S]*Adept's Broadsword T4\.0\s*Lymhurst[^|]*5\s*\+2\.65K\s*\+5\.2%/,
			'the closed flip'
		);
		await flipsTab(session, 'Positions');
		await textShown(session, '[data-slot="flips-positions"]', /No open flips/, 'no open flip left');

		// The sword bought at once, tracked now, is priced at the offer last seen in game.
		await flipsTab(session, 'To sort');
		await clickWhenShown(session, '[data-slot="flips-to-sort"] [data-slot="purchase"] button', 'Track');
		await flipsTab(session, 'Positions');
		await textShown(
			session,
			'[data-slot="flips-positions"] tbody',
			/Broadsword[\s\S]*0 waiting · 1 in stock · 0 for sale[\s\S]*10,500/,
			'the tracked purchase'
		);
	} finally {
		await session.end();
	}
});
