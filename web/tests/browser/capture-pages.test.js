// The gathering, journal and stream designer pages in Chromium, fed through the fake shell: a running
// capture is found at load, then snapshots arrive on its channel.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import {
	assertNoSideScroll,
	eventually,
	ITEM_IMAGE_HOST,
	sendCapture as send,
	shotsEveryWay,
	skipFirstRunSetup,
	usePageBed
} from '../browser.js';

const shots = process.env.TQ_SCREENSHOTS ?? null;
const AT = 1_800_000_000_000;

const bed = usePageBed({
	hosts: { connect: [], frame: [], img: [ITEM_IMAGE_HOST] },
	itemImages: true,
	fakeShell: true,
	shots
});

/** Aria gathers with her guild mate Bram; Cid of another guild gathers nearby. */
function gatheringSnapshot(step) {
	const row = (harvester, guild, itemId, name, tier, quantity, own = false) => ({
		harvester,
		harvesterGuild: guild,
		harvesterAlliance: null,
		own,
		itemId,
		name,
		tier,
		enchant: 0,
		quantity
	});
	return {
		session: {
			player: 'Aria',
			guild: 'Wolves',
			alliance: null,
			zone: '0004',
			zoneName: 'Thetford',
			startedAt: AT,
			lastAt: AT + 3_600_000 * step,
			durationS: 3600 * step,
			gatherFame: 5000 * step,
			scopeResetAt: {}
		},
		party: ['Aria'],
		harvestLog: [
			...Array.from({ length: step }, () => row('Aria', 'Wolves', 'T4_ORE', 'Iron Ore', 4, 6, true)),
			row('Bram', 'Wolves', 'T5_WOOD', 'Birch Logs', 5, 20),
			row('<i>Cid</i>', 'Ravens', 'T4_HIDE', 'Hide', 4, 50)
		],
		summary: {
			startedAt: AT,
			durationS: 3600 * step,
			gatherFame: 5000 * step,
			countersByActivity: [
				{
					activity: 'gathering',
					durationS: 3600 * step,
					gatherFame: 5000 * step,
					journals: step > 1 ? { T4_JOURNAL_ORE_FULL: 2 } : {}
				}
			]
		},
		lootLog: []
	};
}

async function open(
	path,
	{ width = 1440, height = 900, colorScheme = 'light', setup = () => {}, setupArg = null, clock = null } = {}
) {
	const page = await bed.browser.context.newPage();
	// The page's time held at the capture's time, so that the Live session the running capture begins starts
	// exactly then, however long the page takes to open (its timers still run).
	if (clock !== null) await page.clock.setFixedTime(new Date(clock));
	await page.setViewportSize({ width, height });
	await page.emulateMedia({ colorScheme });
	const problems = [];
	page.on('console', (message) => {
		if (message.type() === 'error' && !/Failed to load resource|Price sync failed/.test(message.text()))
			problems.push(`console: ${message.text()}`);
	});
	page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
	await page.addInitScript(bed.fakeShellScript);
	await page.addInitScript(() => {
		const fake = window.__fakeShell;
		fake.on('subscribe_capture', { running: true, device: 'lo' });
		for (const command of [
			'set_private_mode',
			'set_keep_meter_across_zones',
			'set_pvp_settings',
			'overlay_publish',
			'overlay_stop'
		])
			fake.on(command, null);
	});
	await page.addInitScript(setup, setupArg);
	await skipFirstRunSetup(page);
	await page.goto(bed.server.origin + path);
	await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
	return { page, problems };
}

const shot = async (page, name) => shots && page.screenshot({ path: `${shots}/${name}.png`, fullPage: true });

describe('the gathering page', () => {
	it('shows its empty state, the guild harvest as text, and follows the next snapshot', async () => {
		const { page, problems } = await open('/live/gathering', { clock: AT });
		await page.waitForFunction(() => window.__fakeShell.callsOf('subscribe_capture').length === 1);
		// The Live session begins before the first snapshot, so the capture's figures all count in it: one begun
		// after a snapshot takes what that snapshot holds as its starting line.
		await page.locator('[data-slot="session-bar"][data-status="running"]').waitFor();
		const tool = page.locator('[data-tool="liveGathering"]');
		await send(page, { type: 'snapshot', snapshot: { ...gatheringSnapshot(1), harvestLog: [] } });
		await tool.getByText('Nothing gathered yet').waitFor();
		await send(page, { type: 'snapshot', snapshot: gatheringSnapshot(1) });
		const rows = tool.locator('table').first().locator('tbody tr');
		const cells = (row) =>
			row
				.locator('td')
				.allTextContents()
				.then((texts) => texts.map((t) => t.replace(/\s+/g, ' ').trim()));
		// The page follows the party by default: Aria's own ore, not Bram's wood or Cid's hides.
		await eventually(
			async () => [await rows.count(), await cells(rows.first())],
			[1, ['Iron Ore T4', '1', '6 6/h', 'No price', 'No price']]
		);
		// An hour without a packet: the rates go on with the page clock, as the Session tile does.
		await page.clock.setFixedTime(new Date(AT + 2 * 3_600_000));
		await eventually(
			async () => [
				(await cells(rows.first()))[2],
				/Gathering fame\s*\+5,000\s*2,500\/h/.test(await tool.textContent())
			],
			['6 3/h', true]
		);
		await page.evaluate(() => window.__fakeShell.settle());
		// The silence may have made the page subscribe again: the next snapshot goes to the newest channel.
		const sendLatest = (message) =>
			page.evaluate((payload) => {
				const fake = window.__fakeShell;
				fake.send(fake.channelOf(fake.callsOf('subscribe_capture').at(-1).args.onEvent), payload);
			}, message);
		await eventually(async () => {
			await sendLatest({ type: 'snapshot', snapshot: gatheringSnapshot(2) });
			return cells(rows.first());
		}, ['Iron Ore T4', '2', '12 6/h', 'No price', 'No price']);
		await tool.getByText('Journals').first().waitFor();
		await eventually(() => tool.locator('table').nth(1).locator('tbody tr').count(), 1);
		assert.match(await tool.textContent(), /Gathering fame\s*\+10,000/);
		// The harvest as a picture: the clipboard refuses it, so it is saved.
		await page.evaluate(() => {
			navigator.clipboard.write = () => Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError'));
			window.__fakeShell.on('save_png_file', true);
		});
		await tool.locator('[data-action="share-image"]').click();
		await tool.locator('[data-slot="share-status"]', { hasText: 'Image saved' }).waitFor({ timeout: 20000 });
		const saved = await page.evaluate(() => window.__fakeShell.callsOf('save_png_file')[0].raw);
		assert.match(saved.headers['file-name'], /^tq-manager-gathering-\d{4}-\d{2}-\d{2}-\d{4}\.png$/);
		assert.equal(Buffer.from(saved.body, 'base64').readUInt32BE(16), 1600);
		await shotsEveryWay(page, 'live-gathering', tool, { narrow: 960 });
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('fits a phone in dark', async () => {
		const { page, problems } = await open('/live/gathering', { width: 390, height: 844, colorScheme: 'dark' });
		await page.waitForFunction(() => window.__fakeShell.callsOf('subscribe_capture').length === 1);
		await send(page, { type: 'snapshot', snapshot: gatheringSnapshot(2) });
		await page.locator('[data-tool="liveGathering"]').getByText('Iron Ore').first().waitFor();
		await assertNoSideScroll(page);
		await shot(page, 'live-gathering-dark-390');
		assert.deepEqual(problems, []);
		await page.close();
	});
});

const JOURNAL = {
	seenAt: AT,
	updatedAt: AT,
	player: 'Aria',
	completed: ['JOURNAL_TUTORIAL_MOVE', 'JOURNAL_TUTORIAL_EQUIP', 'GATHERING_HIDE_100'],
	progress: [
		['JOURNAL_GATHERING_ORE_100', 60],
		['JOURNAL_PVE_KILL_MOBS_100', 90]
	],
	steps: [],
	claimed: ['JOURNAL_TUTORIAL_MOVE']
};

describe('the journal page', () => {
	it('shows the empty state when the capture has no journal', async () => {
		const { page, problems } = await open('/journal', { setup: () => window.__fakeShell.on('capture_journal', null) });
		await page.getByText('No Tolvane Journal yet').waitFor();
		await shot(page, 'journal-empty-light-1440');
		assert.deepEqual(
			problems.filter((p) => !/Tolvane Journal not read/.test(p)),
			[]
		);
		await page.close();
	});

	it('reads the journal, shows the categories, and filters the entries', async () => {
		const { page, problems } = await open('/journal', {
			setup: (journal) => window.__fakeShell.on('capture_journal', journal),
			setupArg: JOURNAL
		});
		const tool = page.locator('[data-tool="journal"]');
		const tutorial = tool.locator('[data-slot="journal-category"]').first();
		// The journal's names load after the page: until then a category reads its id.
		await tutorial.getByRole('heading', { name: 'Tutorial', exact: true }).waitFor();
		assert.match(
			(await tutorial.textContent()).replace(/\s+/g, ' '),
			/Tutorial 2 of 3 .*Reward 1 \(20%\): reached, to claim/
		);
		await shotsEveryWay(page, 'journal', tool, { narrow: 960 });
		await tool.getByRole('tab', { name: /Entries/ }).click();
		// Entries under way, closest to done first.
		const names = () =>
			tool
				.locator('table tbody tr td:first-child')
				.evaluateAll((cells) => cells.map((cell) => cell.querySelector('span span')?.textContent?.trim()));
		await eventually(names, ['Defeat 100 monsters', 'Mine 100 ore']);
		await tool.getByRole('button', { name: 'To claim' }).click();
		await eventually(names, ['Put on a piece of gear']);
		await tool.getByRole('button', { name: 'All' }).click();
		await tool.getByRole('searchbox').fill('HIDE');
		await eventually(names, ['Skin 100 hides']);
		await tool.getByRole('searchbox').fill('zzz');
		await tool.getByText('No entry matches.').waitFor();
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('fits a phone in dark and reads right to left in Arabic', async () => {
		const { page, problems } = await open('/ar/journal', {
			width: 390,
			height: 844,
			colorScheme: 'dark',
			setup: (journal) => window.__fakeShell.on('capture_journal', journal),
			setupArg: JOURNAL
		});
		assert.equal(await page.evaluate(() => document.documentElement.dir), 'rtl');
		await page.locator('[data-tool="journal"] [data-slot="journal-category"]').first().waitFor();
		// The categories and activities read in Arabic, not in English.
		await page
			.locator('[data-tool="journal"] [data-slot="journal-category"]')
			.first()
			.getByText('البرنامج التعليمي')
			.waitFor();
		assert.doesNotMatch(await page.locator('[data-tool="journal"]').textContent(), /Tutorial|First steps/);
		await assertNoSideScroll(page);
		await shot(page, 'journal-dark-390-ar');
		assert.deepEqual(
			problems.filter((p) => !/Tolvane Journal not read/.test(p)),
			[]
		);
		await page.close();
	});
});

describe('the stream designer', () => {
	const desktop = () => {
		const fake = window.__fakeShell;
		fake.on('overlay_start', (args) => ({ port: args.port, url: `http://127.0.0.1:${args.port}/overlay?key=abc` }));
	};

	it('starts the server, shows the link and steps, and previews the demo in the overlay frame', async () => {
		const { page, problems } = await open('/live/stream', { setup: desktop });
		const tool = page.locator('[data-tool="liveStream"]');
		await tool.getByText('The overlay server is off: OBS shows nothing.').waitFor();
		await tool.locator('[data-slot="stream-connect"] [data-slot="switch"]').click();
		await tool.getByText('Browser source URL').waitFor();
		assert.equal(
			await tool.locator('[data-slot="stream-connect"] input[readonly]').inputValue(),
			'http://127.0.0.1:4777/overlay?key=abc'
		);
		assert.match(await tool.textContent(), /set the width to 352 and the height to 760/);
		const frame = page.frameLocator('[data-slot="stream-area"] iframe');
		// The demo's loot block lists the player's own pickups, newest first.
		await frame.locator('.loot-row').first().waitFor();
		assert.ok((await frame.locator('.loot-row').count()) >= 2);
		await page.evaluate(() => window.__fakeShell.settle());
		await eventually(() => page.evaluate(() => window.__fakeShell.callsOf('overlay_publish').length > 0), true, {
			within: 3000
		});
		await shot(page, 'stream-light-1440');
		// Taking the stats block off leaves the frame without it.
		await tool.locator('[data-slot="stream-blocks"] [data-slot="switch"]').first().click();
		await eventually(() => frame.locator('.panel.stats').count(), 0);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('says when the port is taken', async () => {
		const { page, problems } = await open('/live/stream', {
			setup: () => {
				window.__fakeShell.on('overlay_start', () => {
					throw window.__fakeShell.failWith('port-in-use', 'Address already in use');
				});
			}
		});
		const tool = page.locator('[data-tool="liveStream"]');
		await tool.locator('[data-slot="stream-connect"] [data-slot="switch"]').click();
		await tool.getByText('Port 4777 is used by another program: pick another one.').waitFor();
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('fits a phone in dark', async () => {
		const { page, problems } = await open('/live/stream', {
			width: 390,
			height: 844,
			colorScheme: 'dark',
			setup: desktop
		});
		await page.locator('[data-slot="stream-preview"]').waitFor();
		await assertNoSideScroll(page);
		await shot(page, 'stream-dark-390');
		assert.deepEqual(problems, []);
		await page.close();
	});
});
