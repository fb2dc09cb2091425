// The dungeons page in Chromium, fed through the fake shell with a scripted capture: the player enters a
// random dungeon from the open world, plays two floors and leaves; the page follows each snapshot.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { assertNoSideScroll, eventually, shotsEveryWay, usePageBed } from '../browser.js';
import { openCapturePage, sendOnCapture } from '../live-capture-page.js';

const shots = process.env.TQ_SCREENSHOTS ?? null;
const CAPTURE_START = 1_800_000_000_000;
const MIN = 60_000;

const bed = usePageBed({ hosts: { connect: [], frame: [], img: [] }, fakeShell: true, shots });

const meterRow = (name, guild, damage) => ({
	source: { name, kind: 'player', guild, alliance: null },
	weapon: 'T6_MAIN_SWORD',
	damage,
	healing: Math.round(damage / 10),
	healingReceived: 0,
	spells: [{ id: 11, name: 'Heroic Strike', value: damage }]
});

/**
 * Aria and Bram of the Wolves in a party; a stranger whose name looks like markup picks up loot beside
 * them. `minute` moves the clock, `zone` the place; fame and the meter grow with the minutes.
 */
function snapshot(minute, zone, { damage = 0, fights = [], lootLog = [], zoneName = 'Thornhold' } = {}) {
	return {
		session: {
			player: 'Aria',
			guild: 'Wolves',
			alliance: null,
			zone,
			zoneName: zone.startsWith('@') ? zone : zoneName,
			zoneTier: 6,
			startedAt: CAPTURE_START,
			lastAt: CAPTURE_START + minute * MIN,
			zoneEnteredAt: CAPTURE_START + minute * MIN,
			durationS: minute * 60,
			fameGained: 1000 * minute,
			silverGained: 200 * minute,
			scopeResetAt: {}
		},
		party: ['Aria', 'Bram'],
		damageMeter: [
			meterRow('Aria', 'Wolves', damage),
			meterRow('Bram', 'Wolves', damage / 2),
			meterRow('<b>Cid</b>', 'Ravens', damage / 4)
		],
		fights,
		lootLog,
		loot: [],
		pvpFights: [],
		decoder: { messages: 10 * minute, unnamed: 0, events: minute }
	};
}

async function open(path, options = {}) {
	return openCapturePage(bed.browser, bed.fakeShellScript, bed.server.origin + path, {
		...options,
		clock: CAPTURE_START,
		ready: '[data-slot="session-bar"][data-status="running"]'
	});
}

const send = sendOnCapture;

const shot = async (page, name) => shots && page.screenshot({ path: `${shots}/${name}.png`, fullPage: true });

/** Clicks the run's share button with pictures going to the save dialog; answers the saved file's name. */
async function sharePicture(page, scope) {
	await page.evaluate(() => {
		navigator.clipboard.write = () => Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError'));
		window.__fakeShell.on('save_png_file', true);
	});
	const before = await page.evaluate(() => window.__fakeShell.callsOf('save_png_file').length);
	await scope.locator('[data-action="share-image"]').click();
	await eventually(() => page.evaluate(() => window.__fakeShell.callsOf('save_png_file').length), before + 1, {
		within: 20000
	});
	const saved = await page.evaluate((n) => window.__fakeShell.callsOf('save_png_file')[n].raw, before);
	const png = Buffer.from(saved.body, 'base64');
	assert.equal(png.subarray(1, 4).toString('ascii'), 'PNG');
	if (shots)
		await import('node:fs/promises').then((fs) => fs.writeFile(`${shots}/share-${saved.headers['file-name']}`, png));
	return saved.headers['file-name'];
}
/** Turns on "Show this session's runs" in the page settings. */
async function showSessionRuns(page) {
	await page.getByRole('button', { name: 'Settings' }).first().click();
	const drawer = page.locator('[data-slot="live-settings"]');
	await drawer.locator('label', { hasText: "Show this session's runs" }).locator('[data-slot="switch"]').click();
	await page.keyboard.press('Escape');
}
const cells = (row) =>
	row
		.locator('td')
		.allTextContents()
		.then((texts) => texts.map((t) => t.replace(/\s+/g, ' ').trim()));
const pickup = (seq, minute, looter, itemId, quantity) => ({
	seq,
	at: CAPTURE_START + minute * MIN,
	looter,
	looterGuild: looter === 'Aria' ? 'Wolves' : 'Ravens',
	from: 'T6_MOB_UNDEAD_SKELETON',
	itemId,
	name: itemId,
	quantity,
	zone: '@RANDOMDUNGEON_UNDEAD_A'
});

describe('the dungeons page', () => {
	it('shows its empty state, the run in progress with its floors, and the finished run once shown', async () => {
		const { page, problems } = await open('/live/dungeons');
		const tool = page.locator('[data-tool="liveDungeons"]');
		await send(page, { type: 'snapshot', snapshot: snapshot(1, '1002') });
		await tool.getByText('No dungeon run yet').waitFor();

		await send(page, { type: 'snapshot', snapshot: snapshot(2, '@RANDOMDUNGEON_UNDEAD_A', { damage: 1000 }) });
		const run = tool.locator('[data-slot="current-run"]');
		await run.getByText('Current run · Random dungeon').waitFor();
		// What the meter held at the entrance does not count for the run.
		await run.getByText('No damage in this run yet').waitFor();

		const loot = [pickup(1, 3, 'Aria', 'T6_BAG', 1), pickup(2, 3, '<b>Cid</b>', 'T6_CAPE', 1)];
		await send(page, {
			type: 'snapshot',
			snapshot: snapshot(4, '@RANDOMDUNGEON_UNDEAD_A', {
				damage: 5000,
				lootLog: loot,
				fights: [{ startedAt: CAPTURE_START + 3 * MIN, damageDone: 4000, dps: 200 }]
			})
		});
		const rows = run.locator('table tbody tr');
		await eventually(
			async () => (await rows.count()) && (await cells(rows.first())).slice(0, 3),
			['Aria Wolves', '4,000', '400']
		);
		// The stranger's name is drawn as text, never as markup.
		assert.equal(await run.locator('b').count(), 0);
		await run.getByText('<b>Cid</b>').waitFor();
		assert.match((await run.textContent()).replace(/\s+/g, ' '), /Fame\s*\+2,000/);
		// The run's meters make its picture; the loot view shares the run's loot instead.
		assert.match(await sharePicture(page, run), /^tq-manager-dungeon-run-.*\.png$/);

		await send(page, {
			type: 'snapshot',
			snapshot: snapshot(6, '@RANDOMDUNGEON_UNDEAD_B', { damage: 6000, lootLog: loot })
		});
		await run.getByRole('tab', { name: 'Floors' }).click();
		await eventually(() => run.locator('table tbody tr').count(), 2);
		await run.getByRole('tab', { name: 'Loot' }).click();
		// The page follows the party: Aria's bag, not the stranger's cape.
		await eventually(async () => (await cells(run.locator('table tbody tr').first()))[0], 'Aria Wolves');
		assert.equal(await run.locator('table tbody tr').count(), 1);
		assert.match(await sharePicture(page, run), /^tq-manager-dungeon-loot-.*\.png$/);
		await shotsEveryWay(page, 'live-dungeons', run, { narrow: 960 });

		await send(page, { type: 'snapshot', snapshot: snapshot(9, '1002', { damage: 6000, lootLog: loot }) });
		await tool.getByText('Not in a dungeon right now').waitFor();
		await showSessionRuns(page);
		const list = tool.locator('[data-slot="session-runs"]');
		await list.getByText('Runs this session').waitFor();
		await eventually(
			async () => (await cells(list.locator('tbody tr').first())).slice(0, 2),
			['Random dungeon T6 From Thornhold', '2']
		);
		// The run list as CSV on the clipboard: no byte-order mark, the run's figures plainly.
		await page.evaluate(() => {
			navigator.clipboard.writeText = (text) => Promise.resolve(void (window.__copied = text));
		});
		await list.getByRole('button', { name: 'Copy CSV' }).click();
		await list.locator('[data-slot="export-status"]', { hasText: 'Copied' }).waitFor();
		await shotsEveryWay(page, 'live-dungeons-runs', list, { narrow: 390 });
		assert.deepEqual((await page.evaluate(() => window.__copied)).split('\r\n'), [
			'Dungeon,Floors,Started,Duration,Kills,Deaths,Fame,Fame credits,Infamy,Might,Favor,Silver,Items,Loot value,Total',
			`Random dungeon T6,2,${new Date(CAPTURE_START + 2 * MIN).toISOString()},420,0,0,7000,0,0,0,0,1400,1,0,1400`
		]);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('names the entrance of a run kept in the tab from the game data, as the Zone tile names the zone', async () => {
		// The tab keeps a run with the zone id of its entrance only (Upper Elderford of the sample world).
		const kept = {
			id: `${CAPTURE_START + MIN}-@RANDOMDUNGEON_UNDEAD_A`,
			zone: '@RANDOMDUNGEON_UNDEAD_A',
			openedFrom: { zone: '0754' },
			tier: 4,
			player: 'Aria',
			party: ['Aria'],
			startedAt: CAPTURE_START + MIN,
			endedAt: CAPTURE_START + 6 * MIN,
			floors: 1,
			fame: 5000,
			silver: 900
		};
		const { page, problems } = await open('/live/dungeons', {
			storage: { 'tq-manager/data/live-sessions/dungeon-runs': { open: null, runs: [kept] } }
		});
		await send(page, {
			type: 'snapshot',
			snapshot: snapshot(7, '0754', { zoneName: 'Upper Elderford' })
		});
		const tool = page.locator('[data-tool="liveDungeons"]');
		await tool.getByText('Not in a dungeon right now').waitFor();
		await showSessionRuns(page);
		const entrance = tool.locator('[data-slot="session-runs"] [data-slot="run-entrance"]');
		await eventually(
			() =>
				entrance
					.first()
					.textContent()
					.then((t) => t.replace(/\s+/g, ' ').trim()),
			'From Upper Elderford'
		);
		assert.match(await tool.locator('[data-slot="stat-tile"]').first().textContent(), /Upper Elderford/);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('shows a capture error from the channel', async () => {
		const { page, problems } = await open('/live/dungeons');
		await send(page, { type: 'error', code: 'worker-stopped', message: 'The session worker ended.' });
		await page.locator('[data-slot="capture-error"]').waitFor();
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('fits a phone in dark', async () => {
		const { page, problems } = await open('/live/dungeons', { width: 390, height: 844, colorScheme: 'dark' });
		await send(page, { type: 'snapshot', snapshot: snapshot(1, '1002') });
		await send(page, { type: 'snapshot', snapshot: snapshot(2, '@RANDOMDUNGEON_UNDEAD_A', { damage: 1000 }) });
		await send(page, { type: 'snapshot', snapshot: snapshot(4, '@RANDOMDUNGEON_UNDEAD_A', { damage: 5000 }) });
		await page.locator('[data-slot="current-run"]').getByText('Aria').first().waitFor();
		await assertNoSideScroll(page);
		await shot(page, 'live-dungeons-dark-390');
		assert.deepEqual(problems, []);
		await page.close();
	});
});
