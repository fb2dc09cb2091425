// The live prices in Chromium: the loot page values each player's pickups at the market-data estimate of
// the chosen price window, asking the service for the loot's histories in one gathered request.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { eventually, ITEM_IMAGE_HOST, sendCapture as send, skipFirstRunSetup, usePageBed } from '../browser.js';

const AT = 1_800_000_000_000;
const DAY = 86_400_000;

const bed = usePageBed({
	hosts: { connect: [], frame: [], img: [ITEM_IMAGE_HOST] },
	itemImages: true,
	fakeShell: true
});

/**
 * The market-data service behind the desktop shell's fetch: the bag sold at 900 a day for the last week
 * and at 3000 three weeks ago in every city, so 900 over 7 days and (7 × 900 + 3000) / 8 over 21. Hides
 * have no history.
 */
function answerHistories({ at, day }) {
	const fake = window.__fakeShell;
	fake.on('plugin:http|fetch', (args) => {
		const url = new URL(args.url);
		const ids = decodeURIComponent(url.pathname.split('/').pop()).split(',');
		const locations = (url.searchParams.get('locations') ?? '').split(',');
		const days = [[20, 3000], ...Array.from({ length: 7 }, (_, i) => [7 - i, 900])];
		const rows = !url.pathname.includes('/stats/history/')
			? []
			: ids
					.filter((id) => id === 'T4_BAG')
					.flatMap((id) =>
						locations.map((location) => ({
							item_id: id,
							location,
							quality: 1,
							data: days.map(([back, price]) => ({
								timestamp: new Date(at - back * day).toISOString().slice(0, 19),
								avg_price: price,
								item_count: 1
							}))
						}))
					);
		const body = btoa(JSON.stringify(rows));
		return { status: 200, statusText: 'OK', url: args.url, headers: [['content-type', 'application/json']], body };
	});
}

async function open(path) {
	const page = await bed.browser.context.newPage();
	await page.setViewportSize({ width: 1440, height: 900 });
	const problems = [];
	page.on('console', (m) => m.type() === 'error' && problems.push(`console: ${m.text()}`));
	page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
	await page.clock.setFixedTime(new Date(AT));
	await page.addInitScript(bed.fakeShellScript);
	await page.addInitScript(() => {
		const fake = window.__fakeShell;
		fake.on('subscribe_capture', { running: true, device: 'lo' });
		for (const command of ['set_private_mode', 'set_keep_meter_across_zones', 'set_pvp_settings'])
			fake.on(command, null);
	});
	await page.addInitScript(answerHistories, { at: AT, day: DAY });
	await skipFirstRunSetup(page);
	await page.goto(bed.server.origin + path);
	await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
	await page.waitForFunction(() => window.__fakeShell.callsOf('subscribe_capture').length === 1);
	// The history requests the page made: the ids of each.
	const asked = () =>
		page.evaluate(() =>
			window.__fakeShell
				.callsOf('plugin:http|fetch')
				.map((c) => new URL(c.args.url))
				.filter((u) => u.pathname.includes('/stats/history/'))
				.map((u) => decodeURIComponent(u.pathname.split('/').pop()).split(',').sort())
		);
	return { page, problems, asked };
}

const pickup = (seq, looter, itemId, name, quantity) => ({
	seq,
	at: AT + seq * 1000,
	looter,
	looterGuild: 'Wolves',
	itemId,
	name,
	quantity,
	from: 'T4_MOB_FOREST_WOLF',
	zone: '0004'
});
const snapshot = {
	session: {
		player: 'Aria',
		guild: 'Wolves',
		alliance: null,
		zone: '0004',
		startedAt: AT,
		lastAt: AT + 60_000,
		durationS: 60,
		scopeResetAt: {}
	},
	party: ['Aria', 'Bram'],
	openWorldMeter: [],
	fights: [],
	lootLog: [
		pickup(1, 'Aria', 'T4_BAG', 'Adept’s Bag', 3),
		pickup(2, 'Bram', 'T4_HIDE', 'Hide', 5),
		pickup(3, 'Bram', null, 'Silver', 400)
	]
};
snapshot.lootLog[2].silver = true;

describe('live prices', () => {
	it('value the loot at the estimate of the price window, and the window changes it', async () => {
		const { page, problems, asked } = await open('/live/loot');
		await send(page, { type: 'snapshot', snapshot });
		const rows = page.locator('[data-tool="liveLoot"] table tbody tr');
		const aria = rows.filter({ hasText: 'Aria' });
		// 3 bags at 900; the hide has no price, so Bram's total is his silver.
		await eventually(async () => /2,700/.test(await aria.textContent()), true, { within: 10000 });
		assert.match((await rows.filter({ hasText: 'Bram' }).textContent()).replace(/\s+/g, ' '), /Hide ×5.*—.*400/);
		assert.deepEqual(await asked(), [['T4_BAG', 'T4_HIDE']]);
		await page
			.locator('[data-slot="session-bar"]')
			.getByRole('button', { name: /settings/i })
			.first()
			.click();
		await page
			.locator('[data-slot="radio-choice"]', { hasText: 'Price window' })
			.getByText('21d', { exact: true })
			.click();
		// (7 × 900 + 3000) / 8 = 1162.5, rounded to 1163, three times; no new request for the same ids.
		await eventually(async () => /3,489/.test(await aria.textContent()), true);
		assert.equal((await asked()).length, 1);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('value a PvP fight’s loot in its own tile', async () => {
		const { page, problems } = await open('/live/pvp');
		const side = (name, me) => ({ name, guild: null, weapon: null, me, damageDone: 100, spells: [] });
		const fight = {
			id: 1,
			startedAt: AT + 1000,
			endedAt: AT + 9000,
			durationS: 8,
			active: false,
			end: 'idle',
			zone: '0004',
			zoneName: 'Thetford',
			duel: false,
			fame: 40,
			allies: [side('Aria', true)],
			enemies: [side('Cid', false)],
			gained: [{ at: AT + 5000, itemId: 'T4_BAG', quantity: 3, silver: false, other: 'Cid' }],
			lost: [],
			itemTotals: { gained: 1, lost: 0 }
		};
		await send(page, { type: 'snapshot', snapshot: { ...snapshot, lootLog: [], pvpFights: [fight] } });
		const tile = page.locator('[data-slot="pvp-fight"] [data-slot="stat-tile"]', { hasText: 'Loot value' });
		// 3 bags won from Cid at 900.
		await eventually(async () => (await tile.textContent()).replace(/\s+/g, ' ').trim(), 'Loot value 2,700', {
			within: 10000
		});
		assert.deepEqual(problems, []);
		await page.close();
	});
});
