// The header, the tiles and the stream overlay of the live pages around a reset, in Chromium through the fake
// shell with a scripted capture: what the player reads after Reset, after a reload, after a change of
// language while play arrives, and where a run was entered from.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { eventually, ITEM_IMAGE_HOST, navigateInPage, shotsEveryWay, usePageBed } from '../browser.js';
import { openCapturePage, sendOnCapture } from '../live-capture-page.js';

const shots = process.env.TQ_SCREENSHOTS ?? null;
const CAPTURE_START = 1_800_000_000_000;
const MIN = 60_000;

const bed = usePageBed({
	hosts: { connect: [], frame: [], img: [ITEM_IMAGE_HOST] },
	itemImages: true,
	emptyMarketData: true,
	fakeShell: true,
	shots
});

/** The sample capture at `minute`: Aria alone in Thornhold, with the silver and fame gained by then. */
function snapshot(minute, { silver, fame, gatherFame = 0, zone = '1002', zoneName = 'Thornhold', pvpFights = [] }) {
	return {
		session: {
			player: 'Aria',
			guild: 'Wolves',
			alliance: null,
			zone,
			zoneName,
			startedAt: CAPTURE_START,
			lastAt: CAPTURE_START + minute * MIN,
			zoneEnteredAt: CAPTURE_START,
			durationS: minute * 60,
			silverGained: silver,
			fameGained: fame,
			gatherFame,
			scopeResetAt: {}
		},
		party: [],
		openWorldMeter: [],
		damageMeter: [],
		fights: [],
		lootLog: [],
		loot: [],
		pvpFights,
		decoder: { messages: 10 * minute, unnamed: 0, events: minute }
	};
}

/** A live page with the capture running; the commands a reset and the overlay call are answered. */
function open(path, options = {}) {
	return openCapturePage(bed.browser, bed.fakeShellScript, bed.server.origin + path, {
		...options,
		clock: options.clock ?? CAPTURE_START,
		ready: '[data-slot="session-buttons"][data-status="running"]',
		init: (files) => {
			const fake = window.__fakeShell;
			fake.on('reset_capture_scope', true);
			fake.on('set_capture_paused', true);
			fake.on('overlay_publish', null);
			fake.on('overlay_stop', null);
			fake.on('overlay_start', (args) => ({ port: args.port, url: `http://127.0.0.1:${args.port}/overlay?k=abc` }));
			for (const [path, values] of Object.entries(files ?? {}))
				fake.files.set(path, { path, data: new Map(values), saved: new Map(values) });
		},
		initArg: options.files
	});
}

const text = async (locator) => (await locator.textContent()).replace(/\s+/g, ' ').trim();
const chip = (page) => page.locator('[data-slot="live-header"] > button');
const tiles = (page, tool) =>
	page
		.locator(`[data-tool="${tool}"] [data-slot="stat-tile"]`)
		.evaluateAll((all) => all.slice(0, 4).map((tile) => tile.textContent.replace(/\s+/g, ' ').trim()));
const shot = async (page, name) => shots && page.screenshot({ path: `${shots}/${name}.png`, fullPage: true });

async function resetFromHeader(page) {
	await page.locator('[data-slot="session-buttons"]').getByRole('button', { name: 'Reset' }).click();
	await page.getByRole('alertdialog').getByRole('button', { name: 'Reset' }).click();
	await eventually(() => page.evaluate(() => window.__fakeShell.callsOf('reset_capture_scope').length), 5);
}

async function chooseLanguage(page, lang) {
	await page.locator('[data-slot="language-button"]').click();
	await page.locator(`[data-slot="language-menu"] [role="menuitemradio"][lang="${lang}"]`).click();
	await page.waitForFunction((tag) => document.documentElement.lang === tag, lang);
}

describe('the live figures around a reset', () => {
	it('shows the header, its panel and the tiles from the reset, on one clock, and still after a reload', async () => {
		const { page, problems } = await open('/live/pve');
		await sendOnCapture(page, {
			type: 'snapshot',
			snapshot: snapshot(1, { silver: 66_700, fame: 6_750, gatherFame: 1_920 })
		});
		await eventually(() => text(chip(page)), '1m +66.7K 6.75K fame');
		await resetFromHeader(page);
		await eventually(() => text(chip(page)), '— +0 0 fame');
		// Two more minutes of play: the header counts what came after the reset, as the tiles do.
		await sendOnCapture(page, {
			type: 'snapshot',
			snapshot: snapshot(3, { silver: 116_620, fame: 10_350, gatherFame: 2_880 })
		});
		await eventually(() => text(chip(page)), '2m +49.9K 3.6K fame');
		await eventually(
			() => tiles(page, 'livePve'),
			['Zone Thornhold', 'Since reset 2m', 'Silver +49,920 1,497,600/h', 'Fame +3,600 108,000/h']
		);
		await chip(page).click();
		const panel = page.locator('[data-slot="live-header-panel"]');
		assert.match(await text(panel), /Since reset 2m.*Silver \+49,920.*Fame \+3,600/);
		await page.keyboard.press('Escape');

		// The live pages after the reset, as a player sees them.
		for (const [path, tool] of [
			['/live/pve', 'livePve'],
			['/live/pvp', 'livePvp'],
			['/live/gathering', 'liveGathering'],
			['/live/dungeons', 'liveDungeons'],
			['/live/loot', 'liveLoot']
		]) {
			if (!page.url().endsWith(path)) await navigateInPage(page, path, { ready: `[data-tool="${tool}"]` });
			await eventually(async () => (await tiles(page, tool)).some((t) => t.startsWith('Since reset')), true, {
				message: path
			});
			if (tool === 'liveGathering')
				await eventually(async () => (await tiles(page, tool))[2], 'Gathering fame +960 28,800/h');
			await shotsEveryWay(page, `after-reset-${tool}`, page.locator(`[data-tool="${tool}"]`), { narrow: 960 });
		}

		// The page loads again (a new page life) with the session kept on the device: still since the reset.
		await eventually(
			() =>
				page.evaluate(
					() =>
						typeof window.__fakeShell.files.get('live-session-active.json')?.data.get('tq-manager:live-session-active')
							?.resetAt === 'number'
				),
			true,
			{ within: 10_000 }
		);
		const kept = await page.evaluate(() => [...window.__fakeShell.files.get('live-session-active.json').data]);
		assert.deepEqual(problems, []);
		await page.close();
		const again = await open('/live/pve', {
			clock: CAPTURE_START + 3 * MIN,
			files: { 'live-session-active.json': kept }
		});
		await sendOnCapture(again.page, { type: 'snapshot', snapshot: snapshot(3, { silver: 116_620, fame: 10_350 }) });
		await eventually(
			async () => (await tiles(again.page, 'livePve')).slice(0, 3),
			['Zone Thornhold', 'Since reset 2m', 'Silver +49,920 1,497,600/h']
		);
		assert.deepEqual(again.problems, []);
		await again.page.close();
	});

	it('leaves the fight in progress at the reset out of the header, though a snapshot listed it meanwhile', async () => {
		const { page, problems } = await open('/live/pve');
		// The capture answers the reset only when the test says so, as a busy one answers late.
		await page.evaluate(() => {
			const held = new Promise((resolve) => (window.__answerReset = resolve));
			window.__fakeShell.on('reset_capture_scope', () => held.then(() => true));
		});
		const fight = { id: 7, startedAt: CAPTURE_START + 30_000, active: true, zone: '1002', kills: 3, deaths: 0 };
		const kd = async () => {
			if (!(await page.locator('[data-slot="live-header-panel"]').isVisible())) await chip(page).click();
			return (await text(page.locator('[data-slot="live-header-panel"]'))).match(/K \/ D (\d+ \/ \d+)/)?.[1];
		};
		await sendOnCapture(page, { type: 'snapshot', snapshot: snapshot(1, { silver: 0, fame: 0, pvpFights: [fight] }) });
		await eventually(kd, '3 / 0');
		await page.keyboard.press('Escape');
		await resetFromHeader(page);
		// Before the capture has dropped its fights, its next snapshot still shows the fight going on.
		await sendOnCapture(page, { type: 'snapshot', snapshot: snapshot(2, { silver: 0, fame: 0, pvpFights: [fight] }) });
		await page.evaluate(() => window.__fakeShell.settle());
		await page.evaluate(() => window.__answerReset());
		await sendOnCapture(page, { type: 'snapshot', snapshot: snapshot(3, { silver: 0, fame: 0 }) });
		await eventually(kd, '0 / 0');
		assert.match(await text(page.locator('[data-slot="live-header-panel"]')), /Since reset/);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('formats every figure in the language chosen, at once, while play arrives', async () => {
		const { page, problems } = await open('/live/pve');
		await sendOnCapture(page, { type: 'snapshot', snapshot: snapshot(1, { silver: 66_700, fame: 6_750 }) });
		await eventually(() => text(chip(page)), '1m +66.7K 6.75K fame');
		await chooseLanguage(page, 'ar-SA');
		// Arabic writes its compact forms with its own words, in Latin digits.
		await eventually(async () => /\+66\.7\s?ألف/.test(await text(chip(page))), true);
		await sendOnCapture(page, { type: 'snapshot', snapshot: snapshot(2, { silver: 133_000, fame: 13_500 }) });
		await eventually(async () => /\+133\s?ألف/.test(await text(chip(page))), true);
		await shot(page, 'after-language-livePve-light-1440-ar');
		await chooseLanguage(page, 'en-US');
		// Back in English with no resize and no new packet: every figure reads English again.
		await eventually(() => text(chip(page)), '2m +133K 13.5K fame');
		assert.doesNotMatch(await text(page.locator('[data-tool="livePve"]')), /ألف/);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('streams to the overlay the shown session since the reset, its clock running between packets', async () => {
		const { page, problems } = await open('/live/stream');
		const tool = page.locator('[data-tool="liveStream"]');
		await tool.locator('[data-slot="stream-connect"] [data-slot="switch"]').click();
		await tool.getByText('Browser source URL').waitFor();
		const published = () =>
			page.evaluate(() => {
				const view = JSON.parse(window.__fakeShell.callsOf('overlay_publish').at(-1)?.args.view ?? 'null');
				const stats = view?.sections.find((s) => s.kind === 'stats');
				return Object.fromEntries((stats?.tiles ?? []).map((tile) => [tile.key, tile.value]));
			});
		await sendOnCapture(page, { type: 'snapshot', snapshot: snapshot(1, { silver: 66_700, fame: 6_750 }) });
		await eventually(published, { duration: '1m 0s', silverPerHour: '4M', famePerHour: '405K', lootValue: '0' });
		await resetFromHeader(page);
		await sendOnCapture(page, { type: 'snapshot', snapshot: snapshot(3, { silver: 116_620, fame: 10_350 }) });
		await eventually(published, { duration: '2m 0s', silverPerHour: '1.5M', famePerHour: '108K', lootValue: '0' });
		// A minute with no packet: the overlay's duration runs on with the session's.
		await page.clock.setFixedTime(new Date(CAPTURE_START + 4 * MIN));
		await eventually(published, { duration: '3m 0s', silverPerHour: '998K', famePerHour: '72K', lootValue: '0' });
		assert.deepEqual(problems, []);
		await page.close();
	});
});
