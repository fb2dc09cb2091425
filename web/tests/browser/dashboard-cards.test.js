// The dashboard's Production and Live cards in Chromium, from a finished launch and a saved Live session the
// page holds: every figure of the Production card, and the Live card's PvP kill fame. The production page,
// opened by its address, names the best items itself.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { ITEM_IMAGE_HOST, shotsEveryWay, usePageBed } from '../browser.js';
import { openCapturePage } from '../live-capture-page.js';

const shots = process.env.TQ_SCREENSHOTS ?? null;
const NOW = 1_800_000_000_000;
const HOUR = 3_600_000;

const bed = usePageBed({
	hosts: { connect: [], frame: [], img: [ITEM_IMAGE_HOST] },
	itemImages: true,
	fakeShell: true,
	shots
});

const FINISHED = {
	id: 'f1',
	characterId: 'main',
	kind: 'crafting',
	name: 'Craft batch',
	createdAt: NOW - 5 * HOUR,
	finishedAt: NOW - 2 * HOUR,
	items: [
		{ id: 'MAIN_SWORD|T4|E0', made: 10, profit: 5000, cost: 20_000, focus: 1000, units: 10 },
		{ id: 'CAPE|T4|E0', made: 5, profit: 1000, cost: 4000, focus: 0, units: 5 }
	],
	profit: 6000,
	cost: 24_000,
	focus: 1000
};

const SESSION = {
	id: 's1',
	startedAt: NOW - 4 * HOUR,
	endedAt: NOW - 3 * HOUR,
	prices: { T4_BAG: 1000 },
	segments: [
		{
			startedAt: NOW - 4 * HOUR,
			endedAt: NOW - 3 * HOUR,
			durationS: 3600,
			player: 'Aria',
			silver: 10_000,
			fame: 50_000,
			pvp: { fights: 1, kills: 2, deaths: 1, fame: 7_250, durationS: 90, damageDone: 5000, damageTaken: 1200 },
			countersByActivity: [
				{ activity: 'pve', durationS: 3540, combatS: 1200, silver: 10_000, fame: 50_000 },
				{ activity: 'pvp', durationS: 60, combatS: 60 }
			],
			detail: {
				meter: [],
				fightLog: [],
				loot: [{ looter: 'Aria', itemId: 'T4_BAG', name: 'T4_BAG', quantity: 1, silver: false, at: NOW - 3.5 * HOUR }]
			}
		}
	]
};

const open = (path, ready, options = {}) =>
	openCapturePage(bed.browser, bed.fakeShellScript, bed.server.origin + path, {
		clock: NOW,
		storage: {
			'tq-manager/data/live-sessions/live-sessions': [SESSION],
			'tq-manager/launched-crafts': { inProgress: [], finished: [FINISHED] }
		},
		ready,
		...options
	});

const flat = async (locator) => (await locator.textContent()).replace(/\s+/g, ' ').trim();
const figure = async (card, label) =>
	flat(card.locator('dt', { hasText: label }).locator('xpath=following-sibling::dd[1]'));

describe('the dashboard cards', () => {
	it('shows the Production card’s figures and the Live card’s PvP kill fame', async () => {
		const { page, problems } = await open('/dashboard', '[data-slot="card-production"] [data-slot="best-item"]');
		const card = page.locator('[data-slot="card-production"]');
		assert.equal(await card.getByRole('link', { name: 'Production summary' }).getAttribute('href'), '/production');
		const tile = (label) => card.locator('[data-slot="stat-tile"]', { hasText: label });
		assert.match(await flat(tile('Profit realized')), /\+6K/);
		// 6,000 of profit over 1,000 focus.
		assert.equal(await flat(tile('Profit / focus')), 'Profit / focus 6.0 silver per focus point');
		assert.match(
			await flat(card.locator('[data-slot="best-item"]')),
			/Best item: Adept.s Broadsword T4\.0 10 made, 500 per craft \+5K/
		);
		assert.equal(await card.locator('[data-slot="best-items"] li').count(), 2);
		assert.equal(await figure(card, 'Average profit %'), '+25%');
		assert.equal(await figure(card, 'Launches finished'), '1');
		assert.equal(await figure(card, 'In progress'), '0');
		assert.equal(await figure(card, 'Materials committed'), '0');

		const live = page.locator('[data-slot="card-live"]');
		assert.equal(await figure(live, 'Kill fame (PvP)'), '7,250');
		assert.equal(await figure(live, 'K / D (PvP)'), '2 / 1');
		// The best loot names the activities and the day of its session; the best sessions, gains per hour.
		const day = new Date(NOW - 4 * HOUR).toLocaleDateString('en-US');
		assert.equal(await flat(live.locator('[data-slot="best-loot-session"]')), `PvE, PvP, ${day}`);
		assert.match(await flat(live.locator('h3', { hasText: 'Best sessions' })), /^Best sessions\s*Per hour$/);
		assert.match(await flat(live.locator('[data-slot="best-sessions"] li')), new RegExp(`^PvE, PvP · ${day} · 1h`));
		await shotsEveryWay(page, 'dashboard-cards', card);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('names the production summary’s best items when opened by its address', async () => {
		const { page, problems } = await open('/production', '[data-best="MAIN_SWORD|T4|E0"]');
		const best = page.locator('[data-best="MAIN_SWORD|T4|E0"]');
		await page.waitForFunction(() =>
			/Adept.s Broadsword/.test(document.querySelector('[data-best="MAIN_SWORD|T4|E0"]')?.textContent ?? '')
		);
		assert.doesNotMatch(await flat(best), /Main Sword/i);
		await shotsEveryWay(page, 'production-summary', page.locator('[data-tool="production"]'));
		assert.deepEqual(problems, []);
		await page.close();
	});
});
