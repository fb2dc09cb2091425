// Where prices come from, in Chromium through the fake shell: the page asks the market-data host its build
// settings name for the price region (the program's HTTP scope is made from the same file); a build that
// names none says that prices are off in it, asks nothing and fails nothing.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
	buildFakeShellScript,
	buildWithoutMarketData,
	eventually,
	ITEM_IMAGE_HOST,
	launchBrowser,
	MARKET_DATA_HOST,
	navigateInPage,
	PAGE_BUILD,
	serveItemImages
} from '../browser.js';
import { openCapturePage, sendOnCapture } from '../live-capture-page.js';
import { startStaticServer } from '../static-server.js';

const CAPTURE_START = 1_800_000_000_000;
const OFF = 'Prices are off in this build: it names no market-data service.';

let browser;
let fakeShellScript;
const servers = {};

before(async () => {
	const withoutHost = await buildWithoutMarketData();
	const hosts = { connect: [], frame: [], img: [ITEM_IMAGE_HOST] };
	servers.named = await startStaticServer(PAGE_BUILD, { hosts });
	servers.none = await startStaticServer(withoutHost, { hosts });
	browser = await launchBrowser();
	await serveItemImages(browser.context);
	fakeShellScript = await buildFakeShellScript();
});

after(async () => {
	await browser?.close();
	for (const server of Object.values(servers)) await server.close();
});

/** The desktop shell's fetch answers every market-data address with no data. */
function answerEmpty() {
	window.__fakeShell.on('plugin:http|fetch', (args) => ({
		status: 200,
		statusText: 'OK',
		url: args.url,
		headers: [['content-type', 'application/json']],
		body: btoa('[]')
	}));
}

/** The addresses the page asked through the desktop shell's fetch. */
const asked = (page) => page.evaluate(() => window.__fakeShell.callsOf('plugin:http|fetch').map((c) => c.args.url));

/** The player picks up a bag: the loot page values it at the live prices. */
const snapshot = {
	session: {
		player: 'Aria',
		zone: '1002',
		zoneName: 'Thornhold',
		startedAt: CAPTURE_START,
		lastAt: CAPTURE_START + 60_000,
		durationS: 60,
		silverGained: 0,
		fameGained: 0,
		scopeResetAt: {}
	},
	party: [],
	openWorldMeter: [],
	fights: [],
	lootLog: [
		{
			seq: 1,
			at: CAPTURE_START + 30_000,
			looter: 'Aria',
			itemId: 'T4_BAG',
			name: 'T4_BAG',
			quantity: 1,
			from: 'T4_MOB_BOAR'
		}
	],
	pvpFights: []
};

async function lootPage(build) {
	const opened = await openCapturePage(browser, fakeShellScript, `${servers[build].origin}/live/loot`, {
		clock: CAPTURE_START,
		ready: '[data-slot="session-bar"][data-status="running"]',
		init: answerEmpty
	});
	await sendOnCapture(opened.page, { type: 'snapshot', snapshot });
	await opened.page.locator('[data-slot="price-line"]').waitFor();
	return opened;
}

describe('the market-data host of the build', () => {
	it('asks the host its build names for the region, and says nothing of prices being off', async () => {
		const { page, problems } = await lootPage('named');
		await eventually(
			async () => (await asked(page)).some((url) => url.startsWith(`${MARKET_DATA_HOST}/api/v2/stats/history/T4_BAG`)),
			true,
			{
				within: 10_000
			}
		);
		assert.equal(await page.locator('[data-slot="prices-off"]').count(), 0);
		assert.equal(await page.locator('[data-slot="price-error"]').count(), 0);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('says that prices are off in a build that names no host, and asks nothing', async () => {
		const { page, problems } = await lootPage('none');
		await page.locator('[data-slot="prices-off"]').getByText(OFF).waitFor();
		assert.equal(await page.locator('[data-slot="price-error"]').count(), 0);
		assert.equal(await page.getByRole('button', { name: 'Refresh prices' }).isDisabled(), true);
		assert.deepEqual(await asked(page), []);
		// The toolbox's gold price, which asks as it opens, says the same.
		await navigateInPage(page, '/toolbox', { ready: '[data-slot="gold-status"]' });
		await page.locator('[data-slot="gold-status"]').getByText(OFF).waitFor();
		assert.deepEqual(await asked(page), []);
		assert.deepEqual(problems, []);
		await page.close();
	});
});
