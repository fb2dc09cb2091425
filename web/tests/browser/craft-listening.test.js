// Craft listening in the desktop program's page, through the fake shell: with the setting on, a craft the
// capture reports after the page started listening counts into the crafting batch in progress.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { eventually, sendCapture as send, skipFirstRunSetup, usePageBed } from '../browser.js';

const bed = usePageBed({ fakeShell: true });

const KEY = 'MAIN_SWORD|T4|E0';
const launch = (id, createdAt, qty) => ({
	id,
	characterId: 'default',
	kind: 'crafting',
	name: id,
	createdAt,
	rows: [{ id: KEY, qty }],
	prices: {},
	settings: {},
	summary: { craftCount: qty, profit: 0, cost: 0, focus: 0 },
	progress: { made: {}, have: {} },
	finishedAt: null
});
const snapshot = (...crafts) => ({
	type: 'snapshot',
	snapshot: {
		session: { player: 'Aria' },
		crafts: crafts.map(([seq, quantity]) => ({
			seq,
			at: 1_800_000_000_000 + seq,
			building: null,
			items: [{ itemId: 'T4_MAIN_SWORD', quantity, quality: 2 }],
			unresolved: 0,
			returned: []
		}))
	}
});

describe('craft listening', () => {
	it('counts a craft heard after the start into the older batch first', async () => {
		const page = await bed.browser.context.newPage();
		const problems = [];
		page.on('pageerror', (error) => problems.push(error.message));
		await page.addInitScript(bed.fakeShellScript);
		await page.addInitScript(
			(launches) => {
				window.__fakeShell.on('subscribe_capture', { running: true, device: 'lo' });
				sessionStorage.setItem('tq-manager/launched-crafts', JSON.stringify({ inProgress: launches, finished: [] }));
			},
			[launch('newer', 2, 6), launch('older', 1, 4)]
		);
		await skipFirstRunSetup(page);
		await page.goto(bed.server.origin + '/crafting');
		await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
		await page.waitForFunction(() => window.__fakeShell.callsOf('subscribe_capture').length >= 1);
		await page.locator('[data-setting="craftListen"]').click();
		// Crafts from before the page listened are not counted.
		await send(page, snapshot([1, 9]));
		await send(page, snapshot([1, 9], [2, 7]));
		await page.locator('[data-slot="last-craft"]', { hasText: 'counted in your crafts in progress' }).waitFor();
		// The launches moved into the per-character data, which keeps their counters in the tab.
		const made = () =>
			page.evaluate(() => {
				const counters = JSON.parse(
					sessionStorage.getItem('tq-manager/data/launched-crafts/launched-craft-counters') ?? '{}'
				);
				return ['newer', 'older'].map((id) => [id, counters[id]?.made ?? {}]);
			});
		await eventually(made, [
			['newer', { [KEY]: 3 }],
			['older', { [KEY]: 4 }]
		]);
		assert.deepEqual(problems, []);
		await page.close();
	});
});
