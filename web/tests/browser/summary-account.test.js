// The Live summary page of an account that keeps its sessions on the server, in Chromium: the page shows
// the server's sums of the period, and a loot share shows at once, then is undone when the server refuses it.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startAccountPage } from '../account-page.js';
import { eventually } from '../browser.js';
import { openCapturePage } from '../live-capture-page.js';

const CAPTURE_START = 1_800_000_000_000;
const HOUR = 3_600_000;

let server;
let browser;
let fake;
let fakeShellScript;
let bed;

before(async () => {
	({ server, browser, fake, fakeShellScript } = bed = await startAccountPage());
});

after(() => bed?.close());

/** A saved hour of PvE whose player picked up three bags worth 1000 each at the session's prices. */
function held(id, startedAt, silver) {
	return {
		id,
		startedAt,
		endedAt: startedAt + HOUR,
		prices: { T6_BAG: 1000 },
		segments: [
			{
				startedAt,
				endedAt: startedAt + HOUR,
				durationS: 3600,
				player: 'Aria',
				silver,
				fame: 50_000,
				countersByActivity: [{ activity: 'pve', durationS: 3600, combatS: 1800, silver, fame: 50_000 }],
				detail: {
					meter: [],
					fightLog: [],
					loot: [
						{
							looter: 'Aria',
							itemId: 'T6_BAG',
							name: 'Bag',
							quantity: 3,
							silver: false,
							at: startedAt + 60_000,
							source: 'mob'
						}
					]
				}
			}
		]
	};
}

/** The summary page, signed in with a token the fake knows, with a capture running. */
async function open() {
	const { page, problems } = await openCapturePage(browser, fakeShellScript, `${server.origin}/live/summary`, {
		clock: CAPTURE_START,
		ready: '[data-tool="liveSummary"]',
		init: () =>
			window.__fakeShell
				.on('auth_token_get', () => 'good-token')
				.on('auth_token_set', null)
				.on('auth_token_clear', null)
				.on('list_pending', [])
	});
	// The fake holds only the Live sessions: the other collections' lists fail, which is not this page's concern.
	const live = () => problems.filter((p) => /Live|summary/i.test(p));
	return { page, live, tool: page.locator('[data-tool="liveSummary"]') };
}

const tile = (tool, label) => tool.locator('[data-slot="stat-tile"]', { hasText: label }).first();
const summaryRequests = () =>
	fake.state.requests.filter((r) => r.method === 'GET' && r.path.startsWith('/live/summary'));

describe('the Live summary page of an account on the server', () => {
	it('shows the sums the server made of the sessions the account holds', async () => {
		fake.state.liveSessions.set('acc-1', [
			held('a', CAPTURE_START - 2 * HOUR, 10_000),
			held('b', CAPTURE_START - 30 * HOUR, 4000)
		]);
		const { page, tool, live } = await open();
		await tool.getByRole('button', { name: '7 days' }).click();
		await tile(tool, 'Time captured').getByText('Sessions: 2').waitFor();
		// The listed rows carry no detail: only the server's sum holds the six bags' value.
		await eventually(async () => (await tile(tool, 'Loot').textContent()).replace(/\s+/g, ' ').includes('6,000'), true);
		assert.match((await tile(tool, 'Silver').textContent()).replace(/\s+/g, ' '), /14,000/);
		const asked = new URL(summaryRequests().at(-1).path, 'http://fake').searchParams;
		assert.deepEqual(
			[asked.get('top'), asked.has('from'), asked.has('to'), asked.get('tz')?.length > 0],
			['5', true, true, true]
		);
		assert.deepEqual(live(), []);
		await page.close();
	});

	it('lists a session the server holds under PvP by its PvP totals and shows its PvP fights once its detail is read', async () => {
		const session = held('p', CAPTURE_START - 2 * HOUR, 1000);
		const [segment] = session.segments;
		// Saved before the split per activity: its listed row, sent without detail, belongs to PvP by its totals.
		delete segment.countersByActivity;
		segment.pvp = { fights: 1, kills: 2, deaths: 0, fame: 700, durationS: 90, damageDone: 5000, damageTaken: 1200 };
		segment.detail.pvpFights = [
			{
				id: 7,
				startedAt: CAPTURE_START - HOUR,
				endedAt: CAPTURE_START - HOUR + 90_000,
				durationS: 90,
				zone: '3204',
				zoneName: 'Fort Sterling Portal',
				end: 'idle',
				damageDone: 5000,
				damageTaken: 1200,
				kills: 2,
				deaths: 0,
				fame: 700,
				enemies: [{ name: 'Bram', damageDone: 1200 }],
				allies: [{ name: 'Aria', me: true, damageDone: 5000 }]
			}
		];
		fake.state.liveSessions.set('acc-1', [session]);
		const { page, tool, live } = await open();
		await tool.getByRole('button', { name: '7 days' }).click();
		await tool.getByRole('tab', { name: 'History' }).click();
		await tool.getByRole('group', { name: 'Activity' }).getByRole('button', { name: 'PvP', exact: true }).click();
		const row = tool.locator('tbody tr', { hasText: /^(?!.*Session in progress)/ }).last();
		await row.locator('td').first().click();
		const fights = tool.locator('[data-slot="session-detail"] [data-table="pvpFights"]');
		await fights.locator('tbody tr', { hasText: 'vs Bram' }).waitFor();
		assert.match(
			(await fights.locator('tbody tr').first().textContent()).replace(/\s+/g, ' '),
			/Fort Sterling Portal.*5,000.*2 \/ 0.*Ended/
		);
		assert.ok(
			fake.state.requests.some((r) => r.method === 'GET' && r.path === '/live/sessions/p'),
			'the detail is read from the server'
		);
		assert.deepEqual(live(), []);
		await page.close();
	});

	it('shows a loot share at once and takes it back when the server refuses it', async () => {
		fake.state.liveSessions.set('acc-1', [held('a', CAPTURE_START - 2 * HOUR, 10_000)]);
		fake.state.refuseLootShare = true;
		fake.state.lootShareDelayMs = 800;
		const { page, tool, live } = await open();
		await tool.getByRole('button', { name: '7 days' }).click();
		await tool.getByRole('tab', { name: 'History' }).click();
		const row = tool.locator('tbody tr', { hasText: /^(?!.*Session in progress)/ }).last();
		await eventually(() => tool.locator('tbody tr').count(), 2);
		const lootCell = () => row.locator('td').nth(3).textContent();
		await row.locator('[data-action="loot-share"]').click();
		const dialog = page.getByRole('dialog', { name: /Loot share, session of/ });
		await dialog.getByLabel(/Silver instead/).check();
		// Silver that cannot be read is refused with a word, not saved as 0; Arabic-Indic digits read.
		const amount = dialog.locator('[data-slot="loot-share-amount"]');
		const patches = () => fake.state.requests.filter((r) => r.method === 'PATCH').length;
		const sent = patches();
		await amount.fill('abc');
		await dialog.getByRole('button', { name: 'Save' }).click();
		await dialog.locator('[data-slot="number-refused"]').waitFor();
		assert.equal(patches(), sent, 'nothing is sent');
		assert.equal((await lootCell()).trim(), '0');
		await amount.fill('٢٥٠٠');
		await dialog.getByRole('button', { name: 'Save' }).click();
		assert.equal(await amount.inputValue(), '2,500');
		await eventually(async () => (await lootCell()).trim(), '2,500');
		await dialog.locator('[data-slot="loot-share-refused"]').waitFor();
		await eventually(async () => (await lootCell()).trim(), '0');
		assert.equal(fake.state.liveSessions.get('acc-1')[0].lootShare, undefined);

		// Taken this time: kept on the server and shown.
		fake.state.refuseLootShare = false;
		fake.state.lootShareDelayMs = 0;
		await dialog.getByRole('button', { name: 'Save' }).click();
		await dialog.waitFor({ state: 'detached' });
		await eventually(async () => (await lootCell()).trim(), '2,500');
		assert.deepEqual(fake.state.liveSessions.get('acc-1')[0].lootShare, { mode: 'silver', amount: 2500 });
		assert.deepEqual(
			live().filter((p) => !p.includes('Saving the loot share of the Live session a failed')),
			[]
		);
		await page.close();
	});
});
