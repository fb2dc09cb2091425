// The live pages in Chromium, fed through the fake shell with a scripted capture: a running capture is
// found at load, then snapshots and errors arrive on its channel.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { eventually, ITEM_IMAGE_HOST, shotsEveryWay, skipFirstRunSetup, usePageBed } from '../browser.js';

const shots = process.env.TQ_SCREENSHOTS ?? null;

const bed = usePageBed({
	hosts: { connect: [], frame: [], img: [ITEM_IMAGE_HOST] },
	itemImages: true,
	fakeShell: true,
	shots
});

const CAPTURE_START = 1_800_000_000_000;

/** A capture of the sample world: the player Aria in a party with Bram, another group's Cid nearby. */
function sampleSnapshot(step) {
	const at = CAPTURE_START;
	const row = (id, name, guild, damage) => ({
		source: { id, name, kind: 'player', guild, alliance: null },
		weapon: 'T4_MAIN_SWORD',
		damage,
		healing: Math.round(damage / 10),
		healingReceived: 0,
		dps: 0,
		spells: [
			{ id: -1, name: 'Auto attack', value: damage / 2 },
			{ id: 11, name: 'Heroic Strike', value: damage / 2 },
			// The capture names a spell by its id; the page shows the sample world's name for it.
			{ id: 12, name: 'SWORD_CHARGE', value: damage / 4 }
		],
		consumables: [{ id: 501, name: 'Healing potion', value: 2 }]
	});
	return {
		session: {
			player: 'Aria',
			guild: 'Wolves',
			alliance: null,
			zone: '0004',
			zoneName: 'Thetford',
			startedAt: at,
			lastAt: at + 60_000 * step,
			durationS: 60 * step,
			scopeResetAt: {}
		},
		party: ['Aria', 'Bram'],
		openWorldMeter: [
			row(1, 'Aria', 'Wolves', 12_000 * step),
			row(2, 'Bram', 'Wolves', 6_000 * step),
			row(3, 'Cid', 'Ravens', 30_000)
		],
		currentFight: null,
		fights: [
			{
				startedAt: at + 1000,
				durationS: 42,
				mainTarget: { name: 'T4_MOB_FOREST_WOLF' },
				kills: 3,
				died: false,
				fame: 1200,
				fameCredits: 40,
				instanced: false
			},
			{
				startedAt: at + 5000,
				durationS: 80,
				mainTarget: { name: 'T6_MOB_CRYPT_KEEPER' },
				kills: 1,
				died: true,
				fame: 900,
				instanced: true
			}
		],
		lootLog: [],
		decoder: { messages: 100 * step, unnamed: 0, events: 20 * step }
	};
}

async function open(path, { width = 1440, height = 900, colorScheme = 'light' } = {}) {
	const page = await bed.browser.context.newPage();
	await page.setViewportSize({ width, height });
	await page.emulateMedia({ colorScheme });
	const problems = [];
	page.on('console', (message) => {
		if (message.type() === 'error') problems.push(`console: ${message.text()}`);
	});
	page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
	// The page's clock stands where the sample capture's snapshots are, and moves with them (see send).
	await page.clock.setFixedTime(new Date(CAPTURE_START));
	await page.addInitScript(bed.fakeShellScript);
	await page.addInitScript(() => {
		const fake = window.__fakeShell;
		fake.on('subscribe_capture', { running: true, device: 'lo' });
		fake.on('pvp_fight_sequence', ({ fightId }) => ({ fightId, dropped: 0, events: [] }));
		for (const command of ['set_private_mode', 'set_keep_meter_across_zones', 'set_pvp_settings'])
			fake.on(command, null);
	});
	await skipFirstRunSetup(page);
	await page.goto(bed.server.origin + path);
	await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
	await page.waitForFunction(() => window.__fakeShell.callsOf('subscribe_capture').length === 1);
	// The page has taken up the running capture: its session runs.
	await page.locator('[data-slot="session-bar"][data-status="running"]').waitFor();
	return { page, problems };
}

/**
 * Sends one message on the newest capture channel the page subscribed with; a snapshot moves the clock to its
 * time, which can make the page's watchdog subscribe again (the older channel is then ignored).
 */
async function send(page, message) {
	const at = message.snapshot?.session?.lastAt;
	if (typeof at === 'number') await page.clock.setFixedTime(new Date(at));
	return page.evaluate((payload) => {
		const fake = window.__fakeShell;
		fake.send(fake.channelOf(fake.callsOf('subscribe_capture').at(-1).args.onEvent), payload);
	}, message);
}

const shot = async (page, name) => shots && page.screenshot({ path: `${shots}/${name}.png`, fullPage: true });

/** The clipboard takes text (kept for the test) but refuses pictures: share pictures go to the save dialog. */
const keepClipboard = (page) =>
	page.evaluate(() => {
		navigator.clipboard.writeText = (text) => {
			window.__copied = text;
			return Promise.resolve();
		};
		navigator.clipboard.write = () => Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError'));
		window.__fakeShell.on('save_png_file', true);
	});

/** Clicks a share button (or a choice of its menu) and answers the saved picture's name and size. */
async function sharePicture(page, scope, choice = null) {
	const before = await page.evaluate(() => window.__fakeShell.callsOf('save_png_file').length);
	if (choice) {
		await scope.locator('[data-action="share-menu"]').click();
		await page.getByRole('menuitem', { name: choice }).click();
	} else await scope.locator('[data-action="share-image"]').click();
	await eventually(() => page.evaluate(() => window.__fakeShell.callsOf('save_png_file').length), before + 1, {
		within: 20000
	});
	const saved = await page.evaluate((n) => window.__fakeShell.callsOf('save_png_file')[n].raw, before);
	const png = Buffer.from(saved.body, 'base64');
	assert.equal(png.subarray(1, 4).toString('ascii'), 'PNG');
	if (shots)
		await import('node:fs/promises').then((fs) => fs.writeFile(`${shots}/share-${saved.headers['file-name']}`, png));
	return { name: saved.headers['file-name'], width: png.readUInt32BE(16), height: png.readUInt32BE(20) };
}
// The first column is the all-spells toggle; the players come next.
const meterNames = (page) =>
	page.locator('[data-tool="livePve"] table').first().locator('tbody tr td:nth-child(2)').allTextContents();

describe('the PvE meter page', () => {
	it('shows its empty state, then the party meter, and follows the next snapshot', async () => {
		const { page, problems } = await open('/live/pve');
		await page.getByText('Waiting for game data').waitFor();
		await send(page, { type: 'snapshot', snapshot: { ...sampleSnapshot(1), openWorldMeter: [], fights: [] } });
		await page.getByText('No damage seen yet').waitFor();
		await send(page, { type: 'snapshot', snapshot: sampleSnapshot(1) });
		await eventually(
			async () => (await meterNames(page)).map((t) => t.replace(/\s+/g, ' ').trim()),
			['Aria Wolves', 'Bram Wolves']
		);
		const table = page.locator('[data-tool="livePve"] table').first();
		// 12 000 damage over the minute since the capture started.
		assert.match(await table.locator('tbody tr').first().textContent(), /12,000.*1,200.*200/);
		await send(page, { type: 'snapshot', snapshot: sampleSnapshot(2) });
		await eventually(
			() =>
				table
					.locator('tbody tr')
					.first()
					.textContent()
					.then((t) => /24,000/.test(t)),
			true
		);
		await table.locator('tbody tr').first().click();
		await page.locator('[data-slot="meter-detail"]').getByText('Potions & food').waitFor();
		await page.locator('[data-slot="meter-detail"]').getByText('Sword Charge').waitFor();
		// The row's toggle, the first cell, tells that its spells are open.
		const toggle = table.locator('tbody tr').first().locator('td').first().getByRole('button', { name: 'All spells' });
		assert.equal(await toggle.getAttribute('aria-expanded'), 'true');
		await toggle.locator('[data-slot="spells-toggle"]').waitFor();
		assert.doesNotMatch(await page.locator('[data-tool="livePve"]').textContent(), /SWORD_CHARGE/);
		const fights = page.getByRole('button', { name: /Fights/ });
		await fights.click();
		assert.match(await page.locator('[data-tool="livePve"]').textContent(), /forest wolf/);
		assert.doesNotMatch(await page.locator('[data-tool="livePve"]').textContent(), /crypt keeper/);
		await shotsEveryWay(page, 'live-pve', page.locator('[data-slot="meter-detail"]'), { narrow: [960, 390] });
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('shows the session figures from the snapshot and follows the next one', async () => {
		const { page, problems } = await open('/live/pve');
		const tiles = page.locator('[data-tool="livePve"] [data-slot="stat-tile"]');
		const texts = async () => (await tiles.allTextContents()).map((t) => t.replace(/\s+/g, ' ').trim());
		const withGains = (step) => {
			const snapshot = sampleSnapshot(step);
			Object.assign(snapshot.session, {
				fameGained: 1000 * step,
				silverGained: 500 * step,
				standing: 30 * step,
				might: 10
			});
			return snapshot;
		};
		await page.getByText('Waiting for game data').waitFor();
		assert.equal(await tiles.count(), 0);
		await send(page, { type: 'snapshot', snapshot: withGains(1) });
		await eventually(texts, [
			'Zone Thetford',
			'Session 1m',
			'Silver +500 30,000/h',
			'Fame +1,000 60,000/h',
			'Fame credits +0 0/h',
			'Reputation +30 Standing 1,800/h Other figures: Might',
			'Loot value —'
		]);
		// Favor leads the token tile once the player gains some.
		const favored = withGains(1);
		favored.session.favor = 40;
		await send(page, { type: 'snapshot', snapshot: favored });
		await eventually(async () => (await texts()).find((text) => text.startsWith('Tokens')), 'Tokens +40 Favor 2,400/h');
		await send(page, {
			type: 'snapshot',
			snapshot: { ...withGains(2), session: { ...withGains(2).session, zone: '@ISLAND@1', zoneName: '' } }
		});
		await eventually(
			async () => (await texts()).slice(0, 4),
			['Zone Player island', 'Session 2m', 'Silver +1,000 30,000/h', 'Fame +2,000 60,000/h']
		);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('runs the header chip, the Session tile and the capture card on one clock, also between packets', async () => {
		const { page, problems } = await open('/live/pve');
		const early = sampleSnapshot(1);
		Object.assign(early.session, { lastAt: CAPTURE_START + 9000, durationS: 9 });
		await send(page, { type: 'snapshot', snapshot: early });
		await send(page, {
			type: 'status',
			capturing: true,
			device: 'lo',
			lastPacketAt: CAPTURE_START + 9000,
			packets: 5,
			tqdp: null,
			server: null
		});
		const chip = page.locator('[data-slot="live-header"] button span.tabular-nums').first();
		const sessionTile = page.locator('[data-tool="livePve"] [data-slot="stat-tile"]').nth(1);
		await eventually(() => chip.textContent(), '9s');
		// 50 s without a packet: both still count, and the card says how long ago the last packet came.
		await page.clock.setFixedTime(new Date(CAPTURE_START + 59_000));
		await eventually(
			async () => [await chip.textContent(), (await sessionTile.textContent()).replace(/\s+/g, ' ').trim()],
			['59s', 'Session 59s']
		);
		await page.getByRole('button', { name: 'Capture status' }).click();
		await eventually(
			() =>
				page
					.locator('[data-slot="capture-card"]')
					.textContent()
					.then((t) => /Last packet\s*50s ago/.test(t)),
			true
		);
		assert.equal(await page.locator('[data-slot="capture-status"]').getAttribute('data-state'), 'waiting');
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('shows a capture error from the channel until a newer packet arrives, with the access hint only for a permission failure', async () => {
		const { page, problems } = await open('/live/pve');
		await send(page, { type: 'error', code: 'worker-stopped', message: 'The session worker ended.' });
		const alert = page.locator('[data-slot="capture-error"]');
		const hint = alert.locator('[data-slot="capture-permission-hint"]');
		await alert.waitFor();
		assert.match(
			await alert.textContent(),
			/The packet analysis stopped: restart the capture\.\s*The session worker ended\./
		);
		// A device that went away is no matter of permissions.
		await send(page, { type: 'error', code: 'capture-failed', message: 'veth0: The interface went down' });
		await page.waitForFunction(() =>
			document.querySelector('[data-slot="capture-error"]')?.textContent.includes('veth0: The interface went down')
		);
		assert.equal(await hint.count(), 0);
		await send(page, {
			type: 'error',
			code: 'capture-permission',
			message: 'socket: Operation not permitted. Capture needs the capability cap_net_raw'
		});
		await hint.waitFor();
		assert.match(await hint.textContent(), /capture helper/);
		await page.waitForTimeout(5);
		await send(page, {
			type: 'status',
			capturing: true,
			device: 'lo',
			lastPacketAt: CAPTURE_START + 1000,
			packets: 5,
			tqdp: null,
			server: null
		});
		await alert.waitFor({ state: 'detached' });
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('shows the weapons, lists the mob and chest loot in its tab, and shares the meter and the loot as pictures', async () => {
		const { page, problems } = await open('/live/pve');
		await keepClipboard(page);
		const tool = page.locator('[data-tool="livePve"]');
		const snapshot = sampleSnapshot(1);
		const take = (seq, looter, itemId, from, extra = {}) => ({
			seq,
			at: CAPTURE_START + seq * 1000,
			looter,
			looterGuild: 'Wolves',
			itemId,
			name: itemId,
			quantity: 2,
			from,
			zone: '0004',
			...extra
		});
		snapshot.lootLog = [
			take(1, 'Aria', 'T4_BAG', 'T4_MOB_FOREST_WOLF'),
			take(2, 'Bram', 'T5_ORE', 'T5_TREASURE_CHEST'),
			// A critter's hide belongs to the gathering page, a player's drop to the PvP page.
			take(3, 'Aria', 'T4_HIDE', 'T4_MOB_CRITTER_RABBIT'),
			take(4, 'Bram', 'T6_SWORD', 'Cid')
		];
		await send(page, { type: 'snapshot', snapshot });
		await tool.locator('table [data-slot="weapon-icon"][data-item="T4_MAIN_SWORD"]').first().waitFor();
		assert.doesNotMatch(await tool.locator('table').first().textContent(), /T4_MAIN_SWORD/);
		const meterPicture = await sharePicture(page, tool);
		assert.match(meterPicture.name, /^tq-manager-pve-meter-\d{4}-\d{2}-\d{2}-\d{4}\.png$/);
		assert.equal(meterPicture.width, 1600);
		assert.ok(meterPicture.height > 200, `the meter picture is ${meterPicture.height} px high`);
		const lootTab = tool.getByRole('tab', { name: /Loot/ });
		assert.match(await lootTab.textContent(), /2/);
		await lootTab.click();
		const rows = tool.locator('[data-slot="pve-loot"] table tbody tr');
		await eventually(
			async () => (await rows.allTextContents()).map((t) => t.replace(/\s+/g, ' ').trim().split(' ')[0]),
			['Bram', 'Aria']
		);
		assert.doesNotMatch(await tool.locator('[data-slot="pve-loot"]').textContent(), /HIDE|SWORD/i);
		await tool
			.locator('[data-slot="pve-loot"] [data-slot="price-line"]')
			.getByRole('button', { name: 'Refresh prices' })
			.waitFor();
		assert.match(
			(await tool.locator('[data-slot="stat-tile"]').last().textContent()).replace(/\s+/g, ' '),
			/Loot value/
		);
		const lootPicture = await sharePicture(page, tool);
		assert.match(lootPicture.name, /^tq-manager-pve-loot-/);
		assert.equal(lootPicture.width, 1600);
		await shotsEveryWay(page, 'live-pve-loot', tool, { narrow: 960 });
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('renders right to left in Arabic and in the card layout at phone width, in dark', async () => {
		const { page, problems } = await open('/ar/live/pve', { width: 390, height: 844, colorScheme: 'dark' });
		assert.equal(await page.evaluate(() => document.documentElement.dir), 'rtl');
		await send(page, { type: 'snapshot', snapshot: sampleSnapshot(1) });
		await page.locator('[data-tool="livePve"]').getByText('Bram', { exact: true }).first().waitFor();
		assert.match(await page.locator('[data-tool="livePve"]').textContent(), /مقياس الضرر|الضرر/);
		const overflow = await page.evaluate(
			() => document.documentElement.scrollWidth - document.documentElement.clientWidth
		);
		assert.ok(overflow <= 0, `the page scrolls sideways by ${overflow}px`);
		await shot(page, 'live-pve-dark-390-ar');
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('the loot page', () => {
	const pickup = (seq, looter, itemId, name, quantity, from, extra = {}) => ({
		seq,
		at: 1_800_000_000_000 + seq * 1000,
		looter,
		looterGuild: 'Wolves',
		itemId,
		name,
		quantity,
		from,
		zone: '0004',
		...extra
	});

	it('shows its empty state, groups the pickups by player, and follows the next snapshot', async () => {
		const { page, problems } = await open('/live/loot');
		const tool = page.locator('[data-tool="liveLoot"]');
		await send(page, { type: 'snapshot', snapshot: sampleSnapshot(1) });
		await tool.getByText('No loot picked up yet').waitFor();
		const snapshot = sampleSnapshot(1);
		snapshot.lootLog = [
			pickup(1, 'Aria', 'T4_BAG', 'Adept’s Bag', 1, 'T4_MOB_FOREST_WOLF'),
			pickup(2, 'Aria', 'T4_BAG', 'Adept’s Bag', 2, 'T5_TREASURE_CHEST'),
			pickup(3, 'Bram', null, 'Silver', 400, 'T4_MOB_FOREST_WOLF', { silver: true }),
			pickup(4, 'Bram', 'T4_SILVERBAG_NONTRADABLE', 'Bag of silver', 1, 'T4_MOB_FOREST_WOLF'),
			pickup(5, '<b>Cid</b>', 'T5_HIDE', 'Hide', 3, 'T4_MOB_CRITTER_RABBIT'),
			// Outside the party: the page follows the party by default.
			pickup(6, 'Eve', 'T8_BAG', 'Bag', 1, 'T4_MOB_FOREST_WOLF')
		];
		snapshot.party = ['Aria', 'Bram', '<b>Cid</b>', 'Dee'];
		await send(page, { type: 'snapshot', snapshot });
		const rows = tool.locator('table tbody tr');
		await eventually(async () => (await rows.allTextContents()).length, 3);
		const texts = (await rows.allTextContents()).map((t) => t.replace(/\s+/g, ' ').trim());
		// Newest pickup first; the silver bag never counts as an item, and a name stays text.
		assert.match(texts[0], /^<b>Cid<\/b> ?Wolves ?Hide ×3/);
		assert.match(texts[1], /^Bram ?Wolves ?Silver only ?400/);
		assert.match(texts[2], /^Aria ?Wolves ?Adept’s Bag ×3/);
		assert.equal(await tool.locator('table b').count(), 0);
		await rows.nth(2).click();
		await eventually(
			() =>
				tool
					.locator('[data-slot="loot-detail"]')
					.textContent()
					.then((t) => t.replace(/\s+/g, ' ').trim()),
			'Adept’s Bag ×3 From: T4_MOB_FOREST_WOLF, T5_TREASURE_CHEST'
		);
		await shot(page, 'live-loot-light-1440');
		snapshot.lootLog = [...snapshot.lootLog, pickup(7, 'Dee', 'T6_ORE', 'Ore', 9, 'Aria')];
		await send(page, { type: 'snapshot', snapshot });
		await eventually(
			async () => (await rows.first().textContent()).replace(/\s+/g, ' ').trim().startsWith('Dee'),
			true
		);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('counts its items, copies the table as CSV, hides coins-only players and shares the loot as a picture', async () => {
		const { page, problems } = await open('/live/loot');
		await keepClipboard(page);
		const tool = page.locator('[data-tool="liveLoot"]');
		const snapshot = sampleSnapshot(1);
		snapshot.party = ['Aria', 'Bram', '=Cid'];
		snapshot.lootLog = [
			pickup(1, 'Aria', 'T4_BAG', 'Adept’s Bag', 3, 'T4_MOB_FOREST_WOLF'),
			pickup(2, 'Bram', null, 'Silver', 400, 'T4_MOB_FOREST_WOLF', { silver: true }),
			pickup(3, '=Cid', 'T5_HIDE', 'Hide, raw', 2, 'T4_MOB_CRITTER_RABBIT')
		];
		await send(page, { type: 'snapshot', snapshot });
		const tiles = tool.locator(':scope > [data-slot="live-frame"] > [data-slot="stat-grid"] [data-slot="stat-tile"]');
		await eventually(
			async () => (await tiles.allTextContents()).map((t) => t.replace(/\s+/g, ' ').trim()).slice(2),
			['Items 5', 'Loot value —']
		);
		await tool.getByRole('button', { name: 'Copy CSV' }).click();
		await tool.locator('[data-slot="export-status"]', { hasText: 'Copied' }).waitFor();
		const csv = (await page.evaluate(() => window.__copied)).split('\r\n');
		assert.deepEqual(csv.slice(0, 2), [
			'Player,Guild,Items,Silver,Value,Total,Last pickup',
			`'=Cid,Wolves,"Hide, raw ×2",0,0,0,${new Date(CAPTURE_START + 3000).toISOString()}`
		]);
		assert.equal(csv.length, 4);
		assert.ok(!csv[0].startsWith('\uFEFF'), 'a copy carries no byte-order mark');
		// The loot log behind the table goes to the save dialog as JSON.
		await page.evaluate(() => window.__fakeShell.on('save_text_file', true));
		await tool.getByRole('button', { name: 'Save loot log' }).click();
		await tool.locator('[data-slot="export-status"]', { hasText: 'Saved' }).waitFor();
		const [saved] = await page.evaluate(() => window.__fakeShell.callsOf('save_text_file').map((c) => c.args));
		assert.match(saved.fileName, /^tq-manager-loot-log-\d{4}-\d{2}-\d{2}-\d{4}\.json$/);
		assert.deepEqual(JSON.parse(saved.text), snapshot.lootLog);
		const all = await sharePicture(page, tool);
		assert.match(all.name, /^tq-manager-loot-\d{4}-/);
		assert.equal(all.width, 1600);
		const pve = await sharePicture(page, tool, 'PvE');
		assert.match(pve.name, /^tq-manager-loot-pve-/);
		// Coins only: Bram goes from the table, and from no item count.
		await page.locator('[data-slot="session-bar"]').getByRole('button', { name: 'Settings', exact: true }).click();
		const drawer = page.locator('[data-slot="live-settings"]');
		await drawer.getByText('Leaves out the players whose loot is only silver and bags of silver.').waitFor();
		await drawer.locator('label', { hasText: 'Hide players with coins only' }).locator('[data-slot="switch"]').click();
		await page.keyboard.press('Escape');
		await eventually(
			async () => (await tool.locator('table tbody tr').allTextContents()).map((t) => t.trim().split(/\s/)[0]),
			['=Cid', 'Aria']
		);
		assert.match((await tiles.nth(2).textContent()).replace(/\s+/g, ' '), /Items 5/);
		await tool
			.locator('[data-slot="price-line"]')
			.getByText(/Estimation/)
			.waitFor();
		// The chest log against the pickups: an English and a French item name, and a line that is no row.
		await tool.getByRole('button', { name: 'Compare with a chest log' }).click();
		const chest = tool.locator('[data-slot="chest-compare"]');
		await chest
			.locator('textarea')
			.fill(
				[
					'"1/15/2027 9:00"\t"Aria"\t"Adept\'s Bag"\t"0"\t"1"\t"2"',
					'"1/15/2027 9:01"\t"=Cid"\t"Peau d\'expert"\t"0"\t"2"\t"2"',
					'not a row'
				].join('\n')
			);
		await chest.getByRole('button', { name: 'Compare' }).click();
		await chest
			.locator('[data-slot="chest-summary"]', { hasText: 'Rows read: 2 · Unreadable lines: 1' })
			.waitFor({ timeout: 20000 });
		const compared = await chest
			.locator('table tbody tr')
			.evaluateAll((rows) => rows.map((row) => [...row.cells].map((cell) => cell.textContent.trim()).join(' ')));
		// Each line carries the name the capture saw; the French name found the same hide.
		assert.equal(compared.length, 2);
		assert.match(compared[0], /^Aria Adept’s Bag 3 2 [-−]1 Missing$/);
		assert.match(compared[1], /^=Cid Hide, raw 2 2 0 Deposited$/);
		// The comparison as a picture: the statistics, then a table of one line for each of the two players.
		const chestPicture = await sharePicture(page, chest);
		assert.match(chestPicture.name, /^tq-manager-chest-\d{4}-\d{2}-\d{2}-\d{4}\.png$/);
		assert.deepEqual([chestPicture.width, chestPicture.height], [1600, 2 * (86 + 84 + 2 * (40 + 18 + 30 + 12) + 40)]);
		await shotsEveryWay(page, 'live-loot', tool.locator('[data-slot="data-table"]').first(), { narrow: [960, 390] });
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('fits a phone in dark', async () => {
		const { page, problems } = await open('/live/loot', { width: 390, height: 844, colorScheme: 'dark' });
		const snapshot = sampleSnapshot(1);
		snapshot.lootLog = [pickup(1, 'Aria', 'T4_BAG', 'Adept’s Bag', 1, 'T4_MOB_FOREST_WOLF')];
		await send(page, { type: 'snapshot', snapshot });
		await page.locator('[data-tool="liveLoot"]').getByText('Adept’s Bag ×1').first().waitFor();
		const overflow = await page.evaluate(
			() => document.documentElement.scrollWidth - document.documentElement.clientWidth
		);
		assert.ok(overflow <= 0, `the page scrolls sideways by ${overflow}px`);
		await shot(page, 'live-loot-dark-390');
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('the live page frame', () => {
	const member = (name, me, equipment) => ({ name, guild: 'Wolves', me, equipment });
	const gear = [
		'T6_2H_BOW',
		null,
		'T4_HEAD_CLOTH_SET1',
		'T4_ARMOR_CLOTH_SET1',
		'T4_SHOES_CLOTH_SET1',
		'T4_BAG',
		'T4_CAPE',
		'T4_MOUNT_HORSE',
		null,
		null
	];

	it('opens the group view from the address, shows the party with its item power, and goes back to Current', async () => {
		const { page, problems } = await open('/live/pve?tab=group');
		const snapshot = {
			...sampleSnapshot(1),
			partyMembers: [member('Aria', true, gear), member('<i>Bram</i>', false, [])]
		};
		await send(page, { type: 'snapshot', snapshot });
		const members = page.locator('[data-slot="group-member"]');
		await eventually(() => members.count(), 2);
		// The bow holds both hands: (900 + 900 + 700 + 700 + 700 + 700) / 6.
		assert.match((await members.first().textContent()).replace(/\s+/g, ' '), /Aria Wolves Item power 767/);
		assert.match(await members.nth(1).textContent(), /<i>Bram<\/i>.*Item power\s*—/s);
		assert.equal(await members.first().getAttribute('data-me'), 'true');
		assert.match(await page.getByRole('tab', { name: /Group/ }).textContent(), /2/);
		await shot(page, 'live-group-light-1440');
		await page.getByRole('tab', { name: 'Current' }).click();
		await page.waitForURL((url) => !url.search.includes('tab='));
		await page.locator('[data-tool="livePve"] table').first().waitFor();
		assert.equal(await page.evaluate(() => sessionStorage.getItem('tq-manager/live-tab')), 'current');
		// A single member is the player alone.
		await page.getByRole('tab', { name: /Group/ }).click();
		await send(page, { type: 'snapshot', snapshot: { ...snapshot, partyMembers: [member('Aria', true, gear)] } });
		await page.getByText('Not in a party: only you are shown.').waitFor();
		assert.match(page.url(), /\?tab=group$/);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('marks a Live page with activity the player has not seen, and the header counts the party once', async () => {
		const { page, problems } = await open('/live/loot');
		const pve = page.locator('[data-slot="sidebar"] a[data-nav-id="live-pve"]');
		await send(page, { type: 'snapshot', snapshot: sampleSnapshot(1) });
		await page.locator('[data-slot="live-header-duration"]').waitFor();
		// The first fights seen are no news; a fight after them is.
		assert.equal(await pve.locator('[data-slot="nav-dot"]').count(), 0);
		const next = sampleSnapshot(2);
		next.fights = [...next.fights, { ...next.fights[0], startedAt: CAPTURE_START + 90_000 }];
		await send(page, { type: 'snapshot', snapshot: next });
		await pve.locator('[data-slot="nav-dot"]').waitFor();
		assert.equal(await pve.locator('[data-slot="nav-dot"]').textContent(), 'New activity');
		await shotsEveryWay(page, 'live-nav-dot', page.locator('[data-slot="live-header"]'));
		// Aria and Bram: the party list names the player too.
		await page.locator('[data-slot="live-header"] > button').first().click();
		await page.locator('[data-slot="live-header-panel"]').getByText('Party').waitFor();
		assert.match(await page.locator('[data-slot="live-header-panel"]').textContent(), /Party\s*2(?!\d)/);
		await page.locator('[data-slot="live-header"] > button').first().click();
		await pve.click();
		await page.waitForURL(/\/live\/pve$/);
		await eventually(() => pve.locator('[data-slot="nav-dot"]').count(), 0);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('pauses and resumes the capture, asks before a reset, and ends the session', async () => {
		const { page, problems } = await open('/live/pve');
		await page.evaluate(() => {
			const fake = window.__fakeShell;
			fake.on('set_capture_paused', true);
			fake.on('reset_capture_scope', true);
			fake.on('stop_capture', { summary: null, path: null });
		});
		await send(page, { type: 'snapshot', snapshot: sampleSnapshot(1) });
		const bar = page.locator('[data-slot="session-bar"]');
		await bar.getByRole('button', { name: 'Pause' }).click();
		await page.getByText('Paused: nothing is counted until you resume.').waitFor();
		assert.equal(await bar.locator('[data-state="paused"]').count(), 1);
		await bar.getByRole('button', { name: 'Resume' }).click();
		await bar.getByRole('button', { name: 'Pause' }).waitFor();
		assert.deepEqual(
			await page.evaluate(() => window.__fakeShell.callsOf('set_capture_paused').map((c) => c.args.paused)),
			[true, false]
		);
		await bar.getByRole('button', { name: 'Reset' }).click();
		const dialog = page.getByRole('alertdialog');
		await dialog.getByText('Reset the session totals and clear every Live table? Saved sessions stay.').waitFor();
		await dialog.getByRole('button', { name: 'Cancel' }).click();
		assert.equal(await page.evaluate(() => window.__fakeShell.callsOf('reset_capture_scope').length), 0);
		await bar.getByRole('button', { name: 'Reset' }).click();
		await dialog.getByRole('button', { name: 'Reset' }).click();
		await eventually(
			() =>
				page.evaluate(() =>
					window.__fakeShell
						.callsOf('reset_capture_scope')
						.map((c) => c.args.scope)
						.sort()
				),
			['fights', 'harvest', 'loot', 'meter', 'pvp']
		);
		await bar.getByRole('button', { name: 'End session' }).click();
		await bar.getByRole('button', { name: 'Start session' }).waitFor();
		assert.equal(await page.evaluate(() => window.__fakeShell.callsOf('stop_capture').length), 1);
		// Why the ended session was not kept goes once the next one runs.
		const notice = page.locator('[data-slot="end-notice"]');
		await notice.getByText('Empty session not saved').waitFor();
		await page.evaluate(() => window.__fakeShell.on('start_capture', { device: 'lo' }));
		await bar.getByRole('button', { name: 'Start session' }).click();
		await bar.getByRole('button', { name: 'Pause' }).waitFor();
		await notice.waitFor({ state: 'detached' });
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('drives the same session from the header’s buttons, with their hints', async () => {
		const { page, problems } = await open('/live/pve');
		await page.evaluate(() => {
			const fake = window.__fakeShell;
			fake.on('set_capture_paused', true);
			fake.on('stop_capture', { summary: null, path: null });
		});
		await send(page, { type: 'snapshot', snapshot: sampleSnapshot(1) });
		const header = page.locator('[data-slot="session-buttons"]');
		const pause = header.getByRole('button', { name: 'Pause' });
		assert.equal(await pause.getAttribute('title'), 'Pause — Stop counting until you resume');
		await pause.click();
		await page.locator('[data-slot="session-bar"][data-status="paused"]').waitFor();
		await header.getByRole('button', { name: 'Resume' }).click();
		await page.locator('[data-slot="session-bar"][data-status="running"]').waitFor();
		await header.getByRole('button', { name: 'End session' }).click();
		await header.getByRole('button', { name: 'Start session' }).waitFor();
		assert.equal(await header.getByRole('button', { name: 'End session' }).count(), 0);
		assert.deepEqual(
			await page.evaluate(() => window.__fakeShell.callsOf('set_capture_paused').map((c) => c.args.paused)),
			[true, false]
		);
		assert.equal(await page.evaluate(() => window.__fakeShell.callsOf('stop_capture').length), 1);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('says the run could not be saved when the stop cannot write its summary, and the session still ends', async () => {
		// A full disk: the native stop ends the capture, but its summary file cannot be written.
		const { page, problems } = await open('/live/pve');
		await page.evaluate(() => {
			window.__fakeShell.on('stop_capture', () => {
				throw new Error('Cannot write /data/sessions/summary-1700000000000.json: No space left on device');
			});
		});
		await send(page, { type: 'snapshot', snapshot: sampleSnapshot(1) });
		const bar = page.locator('[data-slot="session-bar"]');
		await bar.getByRole('button', { name: 'End session' }).click();
		await bar.getByRole('button', { name: 'Start session' }).waitFor();
		const failure = page.locator('[data-slot="command-failure"]');
		await failure.waitFor();
		assert.match(
			await failure.textContent(),
			/The run is stopped, but it could not be saved: the data folder could not be written \(a full disk or a read-only folder\)\.\s*Cannot write \/data\/sessions\/summary-1700000000000\.json: No space left on device/
		);
		await shotsEveryWay(page, 'live-run-not-saved', failure);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('says a device that went away while it is gone, then how long it was away once it is back, until dismissed', async () => {
		const { page, problems } = await open('/live/pve');
		const status = { type: 'status', capturing: true, device: 'veth0', lastPacketAt: null, packets: 5, tqdp: null };
		await send(page, { ...status, deviceLost: true });
		await page.locator('[data-slot="device-lost-notice"]').waitFor();
		await page.waitForTimeout(1100);
		await send(page, { ...status, deviceLost: false });
		const away = page.locator('[data-slot="device-away-notice"]');
		await away.waitFor();
		assert.equal(await page.locator('[data-slot="device-lost-notice"]').count(), 0);
		assert.match(await away.textContent(), /The network device veth0 is back after [12] s away\..*was not seen/);
		await shotsEveryWay(page, 'live-device-away', away);
		await away.getByRole('button', { name: 'Dismiss' }).click();
		await away.waitFor({ state: 'detached' });
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('tells of encrypted market data and a game patch the decoder does not read, and keeps a failed command until dismissed', async () => {
		const { page, problems } = await open('/live/loot');
		const snapshot = {
			...sampleSnapshot(1),
			marketEncryption: [
				{ activity: 'mails', state: 'encrypted' },
				{ activity: 'sellOrders', state: 'encrypted' },
				{ activity: 'gold', state: 'clear' }
			]
		};
		await send(page, { type: 'snapshot', snapshot });
		await page.getByText("The game sends this character's market data encrypted: sell orders, mails.").waitFor();
		await page.getByRole('button', { name: 'Capture status' }).click();
		const card = page.locator('[data-slot="capture-card"]');
		assert.match(
			(await card.textContent()).replace(/\s+/g, ' '),
			/Network device lo .*Current map Thetford Market data Encrypted by the game/
		);
		// Pausing fails on the native side: the failure stays until dismissed.
		await page.evaluate(() =>
			window.__fakeShell.on('set_capture_paused', () => {
				throw window.__fakeShell.failWith('internal-error', 'the worker is gone');
			})
		);
		await page.locator('[data-slot="session-bar"]').getByRole('button', { name: 'Pause' }).click();
		const failure = page.locator('[data-slot="command-failure"]');
		await failure.getByText(/the worker is gone/).waitFor();
		await failure.getByRole('button', { name: 'Dismiss' }).click();
		await failure.waitFor({ state: 'detached' });
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('starts a session from the empty state when no capture runs, and is desktop only outside the shell', async () => {
		const page = await bed.browser.context.newPage();
		await page.addInitScript(bed.fakeShellScript);
		await page.addInitScript(() => {
			const fake = window.__fakeShell;
			fake.on('subscribe_capture', { running: false });
			fake.on('start_capture', { device: 'eth0' });
			for (const command of ['set_private_mode', 'set_keep_meter_across_zones', 'set_pvp_settings'])
				fake.on(command, null);
			// No start by itself: the user starts the session.
			fake.files.set('tq-manager-store.json', {
				path: 'tq-manager-store.json',
				data: new Map([['tq-manager:live-settings', { autoStart: false }]]),
				saved: new Map()
			});
		});
		await skipFirstRunSetup(page);
		await page.goto(bed.server.origin + '/live/pve');
		await page.getByText('Capture is off').waitFor();
		await page.locator('[data-slot="empty-state"]').getByRole('button', { name: 'Start session' }).click();
		await eventually(() => page.evaluate(() => window.__fakeShell.callsOf('start_capture').length), 1);
		await page.getByText('Waiting for game data').waitFor();
		await page.close();

		const web = await bed.browser.context.newPage();
		await skipFirstRunSetup(web);
		await web.goto(bed.server.origin + '/live/loot');
		await web.getByText('Desktop app only').waitFor();
		await web.close();
	});
});

describe('the live settings in the desktop program', () => {
	it('says that another capture device applies at the next start while a capture runs, and moves nothing', async () => {
		const page = await bed.browser.context.newPage();
		const problems = [];
		page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
		await page.addInitScript(bed.fakeShellScript);
		await page.addInitScript(() => {
			window.__fakeShell.on('subscribe_capture', { running: true, device: 'lo' });
			window.__fakeShell.on('list_capture_devices', [{ name: 'lo' }, { name: 'eth0', description: 'Ethernet' }]);
			for (const command of ['set_private_mode', 'set_keep_meter_across_zones', 'set_pvp_settings'])
				window.__fakeShell.on(command, null);
		});
		await skipFirstRunSetup(page);
		await page.goto(bed.server.origin + '/settings?section=live');
		const row = page.locator('#settings-panel');
		await row.getByText('The capture runs on lo: another device applies at its next start.').waitFor();
		const select = page.locator('#settings-device');
		await select.selectOption('eth0');
		await eventually(() => select.inputValue(), 'eth0');
		assert.deepEqual(
			await page.evaluate(() => [
				window.__fakeShell.callsOf('stop_capture').length,
				window.__fakeShell.callsOf('start_capture').length
			]),
			[0, 0]
		);
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('the first-run setup in the desktop program', () => {
	it('says that the capture already runs, offers to stop it and moves it to the loopback device', async () => {
		const page = await bed.browser.context.newPage();
		const problems = [];
		page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
		await page.addInitScript(bed.fakeShellScript);
		await page.addInitScript(() => {
			const fake = window.__fakeShell;
			// The saved settings start the capture at launch, on the default device.
			fake.on('subscribe_capture', { running: true, device: 'eth0' });
			fake.on('stop_capture', { summary: null, path: null });
			fake.on('start_capture', (args) => ({ device: args.device ?? 'eth0' }));
			// Started from a checkout: the grant names that checkout's capture helper, quoted for the shell.
			fake.on('capture_helper_path', "/home/ann/Tolvane's build/lib/tq-manager/tq-capture-helper");
			for (const command of ['set_private_mode', 'set_keep_meter_across_zones', 'set_pvp_settings'])
				fake.on(command, null);
		});
		await page.goto(bed.server.origin + '/');
		const dialog = page.getByRole('dialog', { name: 'Welcome to Tolvane Manager' });
		await dialog.getByText(/Step 1 of 5/).waitFor();
		for (let i = 0; i < 4; i++) await dialog.getByRole('button', { name: 'Next' }).click();
		const step = dialog.locator('[data-slot="setup-capture"]');
		await step.getByText('The capture already runs on eth0: stop it to test another device.').waitFor();
		await eventually(
			() => step.locator('[data-slot="linux-command"]').innerText(),
			"sudo setcap cap_net_raw=ep '/home/ann/Tolvane'\\''s build/lib/tq-manager/tq-capture-helper'"
		);
		assert.equal(await step.getByRole('button', { name: 'Test capture' }).isDisabled(), true);
		await step.getByRole('button', { name: 'Switch to the loopback device' }).click();
		await eventually(
			() => page.evaluate(() => window.__fakeShell.callsOf('start_capture').map((c) => c.args.device)),
			['lo']
		);
		assert.equal(await page.evaluate(() => window.__fakeShell.callsOf('stop_capture').length), 1);
		await step.getByText('The capture already runs on lo: stop it to test another device.').waitFor();
		assert.equal(await step.getByRole('button', { name: 'Try on the loopback device' }).isDisabled(), true);
		await step.getByRole('button', { name: 'Stop the capture' }).click();
		await step.locator('[data-slot="capture-running"]').waitFor({ state: 'detached' });
		assert.equal(await step.getByRole('button', { name: 'Test capture' }).isDisabled(), false);
		await shot(page, 'setup-capture-light-1440');
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('the PvP page', () => {
	const player = (name, fields = {}) => ({
		name,
		guild: 'Wolves',
		weapon: 'T4_MAIN_SWORD',
		me: false,
		damageDone: 0,
		damageTaken: 0,
		healingDone: 0,
		healingTaken: 0,
		dps: 0,
		kills: 0,
		assists: 0,
		deaths: 0,
		spells: [],
		...fields
	});
	const fight = (id, fields = {}) => ({
		id,
		startedAt: CAPTURE_START + id * 10_000,
		endedAt: CAPTURE_START + id * 10_000 + 8000,
		durationS: 8,
		active: false,
		end: 'died',
		zone: '0004',
		zoneName: 'Thetford',
		duel: false,
		damageDone: 1200,
		damageTaken: 800,
		kills: 1,
		assists: 0,
		deaths: 0,
		fame: 300,
		allies: [player('Aria', { me: true, damageDone: 1200, kills: 1 })],
		enemies: [player('<b>Cid</b>', { guild: 'Ravens', damageDone: 800, deaths: 1 })],
		gained: [
			{ at: CAPTURE_START + id * 10_000 + 7000, itemId: 'T5_MAIN_AXE', quantity: 1, silver: false, other: '<b>Cid</b>' }
		],
		lost: [],
		...fields
	});

	it('lists the open-world fights, shows one fight’s meter, sequence and loot, and follows the next snapshot', async () => {
		const { page, problems } = await open('/live/pvp');
		await page.evaluate(() =>
			window.__fakeShell.on('pvp_fight_sequence', ({ fightId }) => ({
				fightId,
				dropped: 0,
				events: [
					{
						seq: 1,
						at: 1_800_000_010_500,
						kind: 'cast',
						source: 'Aria',
						target: '',
						spell: { id: 3, name: 'Heroic Strike' },
						amount: 0
					},
					{
						seq: 2,
						at: 1_800_000_011_000,
						kind: 'damage',
						source: 'Aria',
						target: '<b>Cid</b>',
						spell: { id: 3, name: 'Heroic Strike' },
						amount: 400
					},
					{
						seq: 3,
						at: 1_800_000_011_200,
						kind: 'damage',
						source: 'Aria',
						target: '<b>Cid</b>',
						spell: { id: 3, name: 'Heroic Strike' },
						amount: 350
					},
					{ seq: 4, at: 1_800_000_017_000, kind: 'death', source: 'Aria', target: '<b>Cid</b>', spell: null, amount: 0 }
				]
			}))
		);
		const tool = page.locator('[data-tool="livePvp"]');
		await send(page, { type: 'snapshot', snapshot: { ...sampleSnapshot(1), pvpFights: [] } });
		await tool.getByText('No PvP fight yet').waitFor();
		// As the capture sends a fight: its fame a fraction, its item lists cut with the whole counts beside them.
		const snapshot = {
			...sampleSnapshot(1),
			pvpFights: [
				fight(1, { fame: 299.6, itemTotals: { gained: 300, lost: 45 } }),
				fight(2, { zone: '@RANDOMDUNGEON@1' }),
				fight(3, { duel: true })
			]
		};
		await send(page, { type: 'snapshot', snapshot });
		const view = tool.locator('[data-slot="pvp-fight"]');
		await view.getByRole('heading', { name: 'vs <b>Cid</b>' }).waitFor();
		// The dungeon fight and the duel (hidden by default) are not listed.
		const rows = tool.locator('table').last().locator('tbody tr');
		await eventually(() => rows.count(), 1);
		assert.match(
			(await rows.first().textContent()).replace(/\s+/g, ' '),
			/vs <b>Cid<\/b>.*Thetford.*8s.*1,200.*800.*1 \/ 0.*\+300 \/ [-−]45.*Died/
		);
		const tiles = await tool
			.locator(':scope > [data-slot="live-frame"] > [data-slot="stat-grid"] [data-slot="stat-tile"]')
			.allTextContents();
		assert.deepEqual(tiles.map((t) => t.replace(/\s+/g, ' ').trim()).slice(2), [
			'PvP fame +300',
			'K / D 1 / 0',
			'Gear value —',
			'Loot value —'
		]);
		// The fight's own tiles: with loot, its value too (no price here).
		assert.deepEqual(
			(await view.locator('[data-slot="stat-tile"]').allTextContents()).map((t) => t.replace(/\s+/g, ' ').trim()),
			['Duration 8s', 'Damage done 1,200', 'Damage taken 800', 'Kills 1', 'Deaths 0', 'Enemies 1', 'Loot value —']
		);
		await view.locator('table [data-slot="weapon-icon"][data-item="T4_MAIN_SWORD"]').first().waitFor();
		await keepClipboard(page);
		const fightPicture = await sharePicture(page, view);
		assert.match(fightPicture.name, /^tq-manager-pvp-fight-/);
		assert.equal(fightPicture.width, 1600);
		assert.match(
			(await view.locator('table tbody tr').first().textContent()).replace(/\s+/g, ' '),
			/Aria.*1,200.*1 \/ 0 \/ 0.*60%/
		);
		assert.equal(await tool.locator('b').count(), 0);
		await view.getByRole('tab', { name: 'Sequence' }).click();
		const sequence = view.locator('[data-slot="pvp-sequence"] li');
		await eventually(() => sequence.count(), 2);
		// The cast shows as its hit; both hits of the same second are one row.
		assert.match((await sequence.first().textContent()).replace(/\s+/g, ' '), /0:07 Aria Death <b>Cid<\/b>/);
		assert.match(
			(await sequence.nth(1).textContent()).replace(/\s+/g, ' '),
			/0:01 Aria Hit <b>Cid<\/b> Heroic Strike 750 ×2/
		);
		assert.deepEqual(
			await page
				.evaluate(() => window.__fakeShell.callsOf('pvp_fight_sequence').map((c) => [c.args.fightId, c.args.after]))
				.then((c) => c[0]),
			[1, 0]
		);
		await view.getByRole('tab', { name: /Loot/ }).click();
		await view
			.locator('[data-slot="pvp-loot"]')
			.getByText(/axe ×1/i)
			.first()
			.waitFor();
		assert.match((await sharePicture(page, view)).name, /^tq-manager-pvp-loot-/);
		await shotsEveryWay(page, 'live-pvp', view, { narrow: 960 });
		// Without priced equipment, the manual gear value of the drawer stands for the gear.
		await page.getByRole('button', { name: 'Settings' }).first().click();
		const manual = page.locator('[data-slot="live-settings"] [data-slot="manual-gear"] input');
		await manual.fill('250000');
		await manual.press('Enter');
		await page.keyboard.press('Escape');
		await eventually(async () => /250,000.*Manual value/.test((await tool.textContent()).replace(/\s+/g, ' ')), true);
		await send(page, {
			type: 'snapshot',
			snapshot: { ...snapshot, pvpFights: [fight(4, { active: true, end: null }), ...snapshot.pvpFights] }
		});
		await view.getByRole('button', { name: 'End fight' }).waitFor();
		// 40 fights, each snapshot carrying the 10 newest as the capture does: the page lists 30.
		for (let newest = 110; newest <= 140; newest += 10) {
			const pvpFights = Array.from({ length: 10 }, (_, i) => fight(newest - i));
			await send(page, { type: 'snapshot', snapshot: { ...snapshot, pvpFights } });
			await tool.getByRole('heading', { name: 'vs <b>Cid</b>' }).waitFor();
		}
		await eventually(
			async () => (await tool.locator('[data-slot="pager-rows"]').allTextContents()).includes('1–25 of 30'),
			true
		);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('shows a long zone name whole and keeps K / A / D on one line at 1320 px', async () => {
		const { page, problems } = await open('/live/pvp');
		await page.setViewportSize({ width: 1320, height: 900 });
		const tool = page.locator('[data-tool="livePvp"]');
		const snapshot = sampleSnapshot(1);
		const zoneName = 'Crypt of Northmoor the Forgotten';
		await send(page, {
			type: 'snapshot',
			snapshot: { ...snapshot, session: { ...snapshot.session, zone: 'ZONE_UNKNOWN', zoneName }, pvpFights: [fight(1)] }
		});
		await tool.getByRole('heading', { name: 'vs <b>Cid</b>' }).waitFor();
		const zone = tool.locator('[data-slot="stat-tile"]', { hasText: zoneName }).first();
		await zone.waitFor();
		// Nothing in the tile is cut: every element's text fits its box.
		assert.equal(
			await zone.evaluate((tile) =>
				[tile, ...tile.querySelectorAll('*')].some((e) => e.scrollWidth > e.clientWidth + 1)
			),
			false
		);
		const lines = await tool
			.locator('th', { hasText: 'K / A / D' })
			.first()
			.evaluate((th) => {
				const range = document.createRange();
				range.selectNodeContents(th);
				return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size;
			});
		assert.equal(lines, 1);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('draws a big fight’s meter by windows: the rows in sight, the right ones after a scroll', async () => {
		const { page, problems } = await open('/live/pvp');
		const allies = Array.from({ length: 300 }, (_, i) =>
			player(`Ally ${i}`, { me: i === 0, damageDone: (300 - i) * 10 })
		);
		await send(page, {
			type: 'snapshot',
			snapshot: { ...sampleSnapshot(1), pvpFights: [fight(1, { allies, enemies: [] })] }
		});
		const table = page.locator('[data-slot="pvp-fight"] table');
		const names = () =>
			table
				.locator('tbody tr[data-slot="data-table-row"]')
				.evaluateAll((rows) => rows.map((r) => r.textContent.match(/Ally \d+/)?.[0]));
		await eventually(async () => (await names())[0], 'Ally 0');
		const before = await names();
		assert.ok(before.length < 100, `${before.length} rows drawn of 300`);
		assert.equal(await table.getAttribute('aria-rowcount'), '301');
		// The table stands as tall as all its rows, and scrolled to its end it draws the last ones, in order.
		await table.evaluate((node) => {
			let box = node.parentElement;
			while (box && !(/auto|scroll/.test(getComputedStyle(box).overflowY) && box.scrollHeight > box.clientHeight))
				box = box.parentElement;
			(box ?? document.scrollingElement).scrollTop = 1e6;
		});
		await eventually(async () => (await names()).at(-1), 'Ally 299');
		const after = await names();
		assert.ok(after.length < 100, `${after.length} rows drawn of 300 after the scroll`);
		const first = Number(after[0].split(' ')[1]);
		assert.deepEqual(
			after,
			Array.from({ length: 300 - first }, (_, i) => `Ally ${first + i}`)
		);
		assert.equal(await table.locator('tbody tr[data-slot="data-table-row"]').last().isVisible(), true);
		await shot(page, 'live-pvp-window-light-1440');
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('fits a phone in dark', async () => {
		const { page, problems } = await open('/live/pvp', { width: 390, height: 844, colorScheme: 'dark' });
		await send(page, { type: 'snapshot', snapshot: { ...sampleSnapshot(1), pvpFights: [fight(1)] } });
		await page.locator('[data-slot="pvp-fight"]').waitFor();
		const overflow = await page.evaluate(
			() => document.documentElement.scrollWidth - document.documentElement.clientWidth
		);
		assert.ok(overflow <= 0, `the page scrolls sideways by ${overflow}px`);
		await shot(page, 'live-pvp-dark-390');
		assert.deepEqual(problems, []);
		await page.close();
	});
});
