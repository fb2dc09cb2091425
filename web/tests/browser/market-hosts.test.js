// Where prices come from, in Chromium through the fake shell: the page asks the market-data host its build
// settings name for the price region (the program's HTTP scope is made from the same file); a build that
// names none says that prices are off in it, asks nothing and fails nothing.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
	buildFakeShellScript,
	buildPageVariant,
	eventually,
	launchBrowser,
	MARKET_DATA_HOST,
	PAGE_BUILD
} from '../browser.js';
import { openCapturePage, sendOnCapture } from '../live-capture-page.js';
import { startStaticServer } from '../static-server.js';

const CAPTURE_START = 1_800_000_000_000;
const OFF = 'Prices are off in this build: it names no market-data service.';

let browser;
let fakeShellScript;
const servers = {};
/** Every market-data address the browser asked, of any region's host. */
const asked = [];

before(async () => {
	const withoutHost = await buildPageVariant('build-no-market', {
		VITE_MARKET_DATA_HOST_EUROPE: '',
		VITE_MARKET_DATA_HOST_AMERICA: '',
		VITE_MARKET_DATA_HOST_ASIA: ''
	});
	servers.named = await startStaticServer(PAGE_BUILD);
	servers.none = await startStaticServer(withoutHost);
	browser = await launchBrowser();
	fakeShellScript = await buildFakeShellScript();
	const headers = { 'access-control-allow-origin': '*', 'content-type': 'application/json' };
	await browser.context.route(/^https:\/\/[a-z]+\.market-data\.example\//, (route) => {
		asked.push(route.request().url());
		return route.fulfill({ status: 200, headers, body: '[]' });
	});
});

after(async () => {
	await browser?.close();
	for (const server of Object.values(servers)) await server.close();
});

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
		ready: '[data-slot="session-bar"][data-status="running"]'
	});
	await sendOnCapture(opened.page, { type: 'snapshot', snapshot });
	await opened.page.locator('[data-slot="price-line"]').waitFor();
	return opened;
}

describe('the market-data host of the build', () => {
	it('asks the host its build names for the region, and says nothing of prices being off', async () => {
		asked.length = 0;
		const { page, problems } = await lootPage('named');
		await eventually(
			() => asked.some((url) => url.startsWith(`${MARKET_DATA_HOST}/api/v2/stats/history/T4_BAG`)),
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
		asked.length = 0;
		const { page, problems } = await lootPage('none');
		await page.locator('[data-slot="prices-off"]').getByText(OFF).waitFor();
		assert.equal(await page.locator('[data-slot="price-error"]').count(), 0);
		assert.equal(await page.getByRole('button', { name: 'Refresh prices' }).isDisabled(), true);
		// The toolbox's gold price, which asks as it opens, says the same.
		await page.goto(`${servers.none.origin}/toolbox`);
		await page.locator('[data-slot="gold-status"]').getByText(OFF).waitFor();
		assert.deepEqual(asked, []);
		assert.deepEqual(problems, []);
		await page.close();
	});
});
