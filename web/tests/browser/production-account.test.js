// The production page of an account whose launched crafts the server keeps, in Chromium against the account
// API fake: the period's figures are the server's production summary, the history is read in pages of 50
// with the cursor, and Show more reads on; a finish waits for the launch's counters from the server.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startAccountPage } from '../account-page.js';
import { eventually } from '../browser.js';
import { openCapturePage } from '../live-capture-page.js';

const NOW = 1_800_000_000_000;
const HOUR = 3_600_000;

let bed;
before(async () => {
	bed = await startAccountPage();
});
after(() => bed?.close());

/** A finished launch of the main character, `hours` before now. */
const finished = (i, hours, kind = 'crafting') => ({
	version: 1,
	data: {
		characterId: 'main',
		kind,
		name: `Batch ${i}`,
		createdAt: NOW - (hours + 1) * HOUR,
		finishedAt: NOW - hours * HOUR,
		items: [{ id: 'MAIN_SWORD|T4|E0', made: 2, units: 2, profit: 100 * i, cost: 50, focus: 10 }],
		profit: 100 * i,
		cost: 50,
		focus: 10
	}
});

async function open(path) {
	const { page, problems } = await openCapturePage(bed.browser, bed.fakeShellScript, bed.server.origin + path, {
		clock: NOW,
		ready: '[data-tool="production"]',
		init: () =>
			window.__fakeShell
				.on('auth_token_get', () => 'good-token')
				.on('auth_token_set', null)
				.on('auth_token_clear', null)
				.on('list_pending', [])
	});
	return { page, problems, tool: page.locator('[data-tool="production"]') };
}

const requests = (prefix) => bed.fake.state.requests.filter((r) => r.method === 'GET' && r.path.startsWith(prefix));
const tile = (tool, label) => tool.locator('[data-slot="stat-tile"]', { hasText: label }).first().locator('div').nth(1);

describe('the production page of an account on the server', () => {
	it('shows the server’s summary and reads the history by pages', async () => {
		const { state } = bed.fake;
		state.rows.clear();
		state.requests.length = 0;
		// 25 finished launches in the last 30 days and one refine; the fake answers pages of 2 at most.
		for (let i = 1; i <= 25; i++) state.rows.set(`/launched-crafts/c${i}`, finished(i, i));
		state.rows.set('/launched-crafts/r1', finished(100, 30, 'refining'));
		const { page, tool } = await open('/production');

		// Σ 100 × i over 1..25 and the refine's 10,000: what the server added up.
		await eventually(() => tile(tool, 'Realized profit').textContent(), '42,500');
		const asked = new URL(requests('/production/summary').at(-1).path, 'http://fake').searchParams;
		assert.deepEqual(
			[asked.get('top'), asked.get('recent'), asked.get('characterId'), asked.has('from'), asked.has('to')],
			['5', '6', 'main', true, true]
		);
		await tool.locator('[data-kind="crafting"]').click();
		await eventually(() => tile(tool, 'Realized profit').textContent(), '32,500');
		assert.equal(
			new URL(requests('/production/summary').at(-1).path, 'http://fake').searchParams.get('kind'),
			'crafting'
		);

		await page.getByRole('tab', { name: 'History' }).click();
		const rows = tool.locator('[data-history]');
		// Ten requests of one fill: pages of 2, so 20 launches, the refine dropped as another kind.
		await eventually(() => rows.count(), 20);
		// The page may start its history over as the collections load: each fill begins without a cursor.
		const pages = requests('/launched-crafts?').filter((r) => r.path.includes('finishedFrom'));
		const fills = [];
		for (const r of pages) {
			if (!r.path.includes('cursor=')) fills.push([]);
			fills.at(-1).push(r);
		}
		assert.ok(
			fills.every((f) => f.length <= 10),
			`fills of ${fills.map((f) => f.length)} requests`
		);
		assert.equal(fills.at(-1).length, 10);
		const first = new URL(fills.at(-1)[0].path, 'http://fake').searchParams;
		assert.deepEqual(
			[first.get('state'), first.get('limit'), first.get('characterId'), first.has('cursor')],
			['finished', '50', 'main', false]
		);
		assert.equal(new URL(fills.at(-1)[1].path, 'http://fake').searchParams.get('cursor'), '2');
		assert.equal(await rows.first().getAttribute('data-history'), 'c1');
		await tool.locator('[data-action="show-more"]').click();
		await eventually(() => rows.count(), 25);
		await eventually(() => tool.locator('[data-action="show-more"]').count(), 0);
		await page.close();
	});

	it('shows the failed state when the server cannot list the history', async () => {
		const { state } = bed.fake;
		state.rows.clear();
		state.rows.set('/launched-crafts/c1', finished(1, 1));
		const { page, tool, problems } = await open('/production');
		await eventually(() => tile(tool, 'Realized profit').textContent(), '100');
		await page.getByRole('tab', { name: 'History' }).click();
		// The summary and the first history page of the next kind are refused.
		const refusal = { status: 422, body: { error: 'invalid-query', message: 'Refused' } };
		state.script.push(
			{ ...refusal, path: '/production/summary' },
			{ ...refusal, path: /^\/launched-crafts\?.*finishedFrom=/ }
		);
		await tool.locator('[data-kind="refining"]').click();
		await tool.locator('[data-slot="history-failed"]').waitFor();
		assert.ok(problems.some((p) => /finished launches from the server failed/.test(p)));
		await page.close();
	});
});
