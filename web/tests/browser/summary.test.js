// The Live summary page in Chromium: saved sessions in the tab, the running capture's session added to
// today's figures as its snapshots arrive, the history and its share picture.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { assertNoSideScroll, buildFakeShellScript, eventually, launchBrowser } from '../browser.js';
import { openCapturePage, sendOnCapture } from '../live-capture-page.js';
import { startStaticServer } from '../static-server.js';

const root = fileURLToPath(new URL('../../build', import.meta.url));
const shots = process.env.TQ_SCREENSHOTS ?? null;
const CAPTURE_START = 1_800_000_000_000;
const MIN = 60_000;

let server;
let browser;
let fakeShellScript;

before(async () => {
	server = await startStaticServer(root, { hosts: { connect: [], frame: [], img: [] } });
	browser = await launchBrowser();
	fakeShellScript = await buildFakeShellScript();
	if (shots) await mkdir(shots, { recursive: true });
});

after(async () => {
	await browser?.close();
	await server?.close();
});

async function open(path, { records = [], ...options } = {}) {
	return openCapturePage(browser, fakeShellScript, server.origin + path, { ...options, clock: CAPTURE_START, storage: { 'tq-manager/data/live-sessions/live-sessions': records }, ready: '[data-tool="liveSummary"]' });
}

const send = sendOnCapture;

const HOUR = 3_600_000;

/** A saved hour: PvE in the open world and a random dungeon run, kept with per-activity counters. */
function saved(id, startedAt, { silver = 10_000, pvp = false } = {}) {
	return {
		id,
		startedAt,
		endedAt: startedAt + HOUR,
		segments: [
			{
				startedAt,
				endedAt: startedAt + HOUR,
				durationS: 3600,
				player: 'Aria',
				silver,
				fame: 50_000,
				countersByActivity: [
					{ activity: 'pve', durationS: 2400, combatS: 1200, silver: silver / 2, fame: 20_000 },
					{ activity: 'dungeons', durationS: 1200, combatS: 900, silver: silver / 2, fame: 30_000 },
					...(pvp ? [{ activity: 'pvp', durationS: 60, combatS: 60 }] : [])
				],
				detail: { meter: [], fightLog: [], loot: [] }
			}
		]
	};
}

const shot = async (page, name) => shots && page.screenshot({ path: `${shots}/${name}.png`, fullPage: true });
const tile = (tool, label) => tool.locator('[data-slot="stat-tile"]', { hasText: label }).first();

describe('the Live summary page', () => {
	it('adds up the saved sessions, splits them by activity, and adds the running session on the next snapshot', async () => {
		const records = [saved('a', CAPTURE_START - 2 * HOUR), saved('b', CAPTURE_START - 30 * HOUR, { silver: 4000 })];
		const { page, problems } = await open('/live/summary', { records });
		const tool = page.locator('[data-tool="liveSummary"]');
		await tool.getByRole('button', { name: '7 days' }).click();
		await tile(tool, 'Time captured').getByText('Sessions: 2').waitFor();
		assert.match((await tile(tool, 'Silver').textContent()).replace(/\s+/g, ' '), /14,000/);
		const activities = tool.locator('[data-slot="by-activity"] tbody tr td:first-child');
		await eventually(() => activities.allTextContents(), ['PvE', 'Dungeons', 'Loot']);
		await shot(page, 'live-summary-light-1440');

		await tool.getByRole('button', { name: 'Today' }).click();
		await send(page, { type: 'snapshot', snapshot: { session: { player: 'Aria', zone: 'THETFORD', startedAt: CAPTURE_START, lastAt: CAPTURE_START + 10 * MIN, durationS: 600, silverGained: 2500 }, lootLog: [] } });
		await tile(tool, 'Time captured').getByText('Sessions: 2, one in progress').waitFor();
		await eventually(async () => (await tile(tool, 'Silver').textContent()).replace(/\s+/g, ' ').includes('12,500'), true);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('lists the history of a page, and says so when the page lists none', async () => {
		const records = [saved('a', CAPTURE_START - 2 * HOUR, { pvp: true }), saved('b', CAPTURE_START - 3 * HOUR)];
		const { page, problems } = await open('/live/summary', { records });
		const tool = page.locator('[data-tool="liveSummary"]');
		await tool.getByRole('button', { name: '7 days' }).click();
		await tool.getByRole('tab', { name: 'History' }).click();
		// The session the running capture began heads the list.
		await eventually(() => tool.locator('tbody tr').count(), 3);
		assert.match(await tool.locator('tbody tr').first().textContent(), /Session in progress/);
		// The running session cannot be deleted; a saved one goes once the user agrees.
		assert.equal(await tool.locator('tbody tr').first().locator('[data-action="delete-session"]').count(), 0);
		await page.evaluate(() => window.__fakeShell.on('plugin:dialog|message', () => 'Ok'));
		await tool.locator('tbody tr').nth(2).locator('[data-action="delete-session"]').click();
		await eventually(() => tool.locator('tbody tr').count(), 2);
		await eventually(() => page.evaluate(() => JSON.parse(sessionStorage.getItem('tq-manager/data/live-sessions/live-sessions')).length), 1);
		await tool.getByRole('button', { name: 'PvP', exact: true }).click();
		await eventually(() => tool.locator('tbody tr').count(), 1);
		await tool.getByRole('button', { name: 'Gathering' }).click();
		await tool.getByText('No session in this period').waitFor();
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('fits a phone in dark', async () => {
		const { page, problems } = await open('/live/summary', { width: 390, height: 844, colorScheme: 'dark', records: [saved('a', CAPTURE_START - 2 * HOUR)] });
		const tool = page.locator('[data-tool="liveSummary"]');
		await tool.getByRole('button', { name: '7 days' }).click();
		await tile(tool, 'Time captured').getByText('Sessions: 1').waitFor();
		await assertNoSideScroll(page);
		await shot(page, 'live-summary-dark-390');
		assert.deepEqual(problems, []);
		await page.close();
	});
});
