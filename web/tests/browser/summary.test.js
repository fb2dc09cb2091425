// The Live summary page in Chromium: saved sessions in the tab, the running capture's session added to
// today's figures as its snapshots arrive, the history and its share picture.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { deflateSync } from 'node:zlib';
import { describe, it } from 'node:test';
import { assertNoSideScroll, eventually, message, shotsEveryWay, usePageBed } from '../browser.js';
import { openCapturePage, sendOnCapture } from '../live-capture-page.js';

const shots = process.env.TQ_SCREENSHOTS ?? null;
const CAPTURE_START = 1_800_000_000_000;
const MIN = 60_000;

const bed = usePageBed({ hosts: { connect: [], frame: [], img: [] }, fakeShell: true, shots });

async function open(path, { records = [], ...options } = {}) {
	return openCapturePage(bed.browser, bed.fakeShellScript, bed.server.origin + path, {
		...options,
		clock: CAPTURE_START,
		storage: { 'tq-manager/data/live-sessions/live-sessions': records },
		ready: '[data-tool="liveSummary"]'
	});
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
				detail: {
					meter: [
						{
							name: 'Aria',
							guild: null,
							alliance: null,
							weapon: 'T6_MAIN_SWORD',
							damage: 90_000,
							healing: 0,
							combatS: 900,
							spells: {},
							consumables: {}
						},
						{
							name: 'Bram <b>',
							guild: null,
							alliance: null,
							weapon: 'T5_2H_BOW',
							damage: 30_000,
							healing: 4000,
							combatS: 600,
							spells: {},
							consumables: {}
						}
					],
					fightLog: [],
					loot: [
						{
							looter: 'Aria',
							looterGuild: null,
							looterAlliance: null,
							itemId: 'T6_BAG',
							name: 'Bag',
							quantity: 2,
							silver: false,
							at: startedAt + 60_000,
							source: 'mob',
							zone: 'THETFORD'
						}
					]
				}
			}
		]
	};
}

/** A square PNG of one colour, as the item-render service would send an icon. */
function iconPng(size = 64) {
	const crcTable = Array.from({ length: 256 }, (_, n) => {
		let c = n;
		for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
		return c >>> 0;
	});
	const crc = (buf) => {
		let c = 0xffffffff;
		for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
		return (c ^ 0xffffffff) >>> 0;
	};
	const chunk = (type, data) => {
		const out = Buffer.alloc(12 + data.length);
		out.writeUInt32BE(data.length, 0);
		out.write(type, 4, 'ascii');
		data.copy(out, 8);
		out.writeUInt32BE(crc(out.subarray(4, 8 + data.length)), 8 + data.length);
		return out;
	};
	const header = Buffer.alloc(13);
	header.writeUInt32BE(size, 0);
	header.writeUInt32BE(size, 4);
	header.set([8, 2, 0, 0, 0], 8);
	const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(size * 3, Buffer.from([0xd9, 0x8c, 0x2b]))]);
	const pixels = deflateSync(Buffer.concat(Array.from({ length: size }, () => row)));
	return Buffer.concat([
		Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
		chunk('IHDR', header),
		chunk('IDAT', pixels),
		chunk('IEND', Buffer.alloc(0))
	]);
}

const shot = async (page, name) => shots && page.screenshot({ path: `${shots}/${name}.png`, fullPage: true });
const tile = (tool, label) => tool.locator('[data-slot="stat-tile"]', { hasText: label }).first();

/** The history of the last 7 days (on one page, when given), with the saved session (not the one in progress) picked. */
async function savedDetail(page, activity = null) {
	const tool = page.locator('[data-tool="liveSummary"]');
	await tool.getByRole('button', { name: '7 days' }).click();
	await tool.getByRole('tab', { name: 'History' }).click();
	if (activity)
		await tool.getByRole('group', { name: 'Activity' }).getByRole('button', { name: activity, exact: true }).click();
	await tool
		.locator('tbody tr', { hasText: /^(?!.*Session in progress)/ })
		.last()
		.locator('td')
		.first()
		.click();
	const detail = tool.locator('[data-slot="session-detail"]');
	const tables = () =>
		detail.locator('[data-slot="session-table"]').evaluateAll((list) => list.map((t) => t.dataset.table));
	return { tool, detail, tables };
}

/** A saved hour with a PvP fight won against "Bram <b>" and a PvE fight, on the PvP and dungeons pages. */
function savedWithFights(id, startedAt) {
	const record = saved(id, startedAt, { pvp: true });
	const player = (name, damageDone, extra = {}) => ({
		name,
		guild: null,
		alliance: null,
		weapon: 'T6_MAIN_SWORD',
		damageDone,
		healingDone: 0,
		kills: 0,
		deaths: 0,
		...extra
	});
	Object.assign(record.segments[0].detail, {
		pvpFights: [
			{
				id: 2,
				startedAt: startedAt + 20 * MIN,
				endedAt: startedAt + 21 * MIN,
				durationS: 60,
				zone: '3204',
				zoneName: 'Fort Sterling Portal',
				end: 'died',
				damageDone: 4200,
				damageTaken: 3100,
				kills: 1,
				deaths: 0,
				fame: 900,
				allies: [player('Aria', 4200, { me: true, kills: 1 })],
				enemies: [player('Bram <b>', 3100), player('Cid', 0)],
				gained: [{ at: startedAt + 21 * MIN, itemId: 'T5_BAG', quantity: 1, silver: false, other: 'Bram <b>' }],
				lost: []
			},
			{
				id: 1,
				startedAt: startedAt + 5 * MIN,
				endedAt: startedAt + 6 * MIN,
				durationS: 45,
				zone: '@ARENA@1',
				zoneName: 'Arena',
				end: 'idle',
				damageDone: 800,
				damageTaken: 1900,
				kills: 0,
				deaths: 1,
				fame: 0,
				opponents: ['Dara'],
				enemyCount: 1,
				lootGained: 0,
				lootLost: 0
			}
		],
		fightLog: [
			{
				startedAt: startedAt + 30 * MIN,
				endedAt: startedAt + 31 * MIN,
				durationS: 50,
				damageDone: 9000,
				damageTaken: 800,
				dps: 180,
				mainTarget: { name: 'T5_MOB_FOREST_WOLF' },
				kills: 3,
				died: false,
				fame: 1200,
				fameCredits: 40
			}
		]
	});
	return record;
}

/** The saved sessions the program keeps, one a key in its local store (which the fake shell keeps in the tab). */
const keptRecords = (page) =>
	page.evaluate(() =>
		Object.keys(sessionStorage)
			.filter((key) => key.startsWith('tq-manager.live-sessions/'))
			.map((key) => JSON.parse(sessionStorage.getItem(key)))
	);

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
		await shotsEveryWay(page, 'live-summary', tool, { narrow: 960 });

		await tool.getByRole('button', { name: 'Today' }).click();
		await send(page, {
			type: 'snapshot',
			snapshot: {
				session: {
					player: 'Aria',
					zone: 'THETFORD',
					startedAt: CAPTURE_START,
					lastAt: CAPTURE_START + 10 * MIN,
					durationS: 600,
					silverGained: 2500
				},
				lootLog: []
			}
		});
		await tile(tool, 'Time captured').getByText('Sessions: 2, one in progress').waitFor();
		await eventually(
			async () => (await tile(tool, 'Silver').textContent()).replace(/\s+/g, ' ').includes('12,500'),
			true
		);
		// One day of gains is one bar of a week's room, with its date under it.
		const chart = tool.locator('[data-slot="summary-chart"]');
		const [bar, box] = await Promise.all([
			chart.locator('rect').first().boundingBox(),
			chart.locator('svg').boundingBox()
		]);
		assert.ok(bar.width < box.width / 7, `${bar.width} of ${box.width}`);
		assert.match(await chart.locator('[data-slot="chart-range"]').textContent(), /\d/);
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
		await eventually(async () => (await keptRecords(page)).length, 1);
		await tool.getByRole('button', { name: 'PvP', exact: true }).click();
		await eventually(() => tool.locator('tbody tr').count(), 1);
		// With a page shown, a session can leave only that page: the other pages keep it.
		await tool.locator('tbody tr').first().locator('[data-action="delete-session"]').click();
		await page.locator('[data-slot="delete-from"]').waitFor();
		await shot(page, 'live-summary-delete-from-light-1440');
		await page.locator('[data-slot="delete-from"]').getByText('Only PvP').click();
		await tool.getByText('No session in this period').waitFor();
		const kept = async () => (await keptRecords(page)).map((r) => [r.id, r.removedPages ?? []]);
		await eventually(kept, [['a', ['pvp']]]);
		await tool.getByRole('button', { name: 'All activities' }).click();
		await eventually(() => tool.locator('tbody tr').count(), 2);
		await tool.getByRole('button', { name: 'Gathering' }).click();
		await tool.getByText('No session in this period').waitFor();
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('fits a phone in dark', async () => {
		const { page, problems } = await open('/live/summary', {
			width: 390,
			height: 844,
			colorScheme: 'dark',
			records: [saved('a', CAPTURE_START - 2 * HOUR)]
		});
		const tool = page.locator('[data-tool="liveSummary"]');
		await tool.getByRole('button', { name: '7 days' }).click();
		await tile(tool, 'Time captured').getByText('Sessions: 1').waitFor();
		await assertNoSideScroll(page);
		await shot(page, 'live-summary-dark-390');
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('shows a saved session PvP fights on the PvP page and its PvP and PvE fights on the dungeons page, and shares the fights as a picture', async () => {
		const { page, problems } = await open('/live/summary', {
			records: [savedWithFights('a', CAPTURE_START - 2 * HOUR)]
		});
		await page.evaluate(() => {
			navigator.clipboard.write = () => Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError'));
			window.__fakeShell.on('save_png_file', true);
		});
		const { tool, detail, tables } = await savedDetail(page, 'PvP');
		await eventually(tables, ['pvpFights', 'loot', 'maps']);
		// The page's fame is the fame of the session's PvP fights.
		assert.match(await detail.locator('[data-slot="stat-tile"]', { hasText: 'Fame' }).first().textContent(), /900/);
		const fights = detail.locator('[data-table="pvpFights"]');
		assert.match(await fights.locator('h3').textContent(), /PvP fights · segment 1 of 1/);
		const rows = fights.locator('tbody tr');
		assert.equal(await rows.count(), 2);
		assert.match(
			(await rows.first().textContent()).replace(/\s+/g, ' '),
			/vs Bram <b>, Cid.*Fort Sterling Portal.*4,200.*1 \/ 0.*\+1 \/ 0.*Died/
		);
		assert.equal(await fights.locator('b').count(), 0, 'a name is text, never markup');
		// A fight kept without its players still names its opponent.
		assert.match(await rows.nth(1).textContent(), /vs Dara.*Arena/);
		await shotsEveryWay(page, 'live-summary-pvp', fights);

		await fights.locator('[data-action="share-image"]').click();
		await fights.locator('[data-slot="share-status"]', { hasText: 'Image saved' }).waitFor();
		const png = await page.evaluate(() => window.__fakeShell.callsOf('save_png_file')[0].raw);
		assert.match(png.headers['file-name'], /^tq-manager-history-pvpFights-/);
		if (shots) await writeFile(`${shots}/share-pvp-fights.png`, Buffer.from(png.body, 'base64'));

		await tool.getByRole('group', { name: 'Activity' }).getByRole('button', { name: 'Dungeons', exact: true }).click();
		await eventually(tables, ['pvp', 'pve', 'loot']);
		assert.equal(await detail.locator('[data-table="pvp"] tbody tr').count(), 2);
		assert.match(
			(await detail.locator('[data-table="pve"] tbody tr').first().textContent()).replace(/\s+/g, ' '),
			/forest wolf.*3.*1,200.*40/
		);
		await shotsEveryWay(page, 'live-summary-dungeons', detail.locator('[data-table="pve"]'));
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('shows the dungeon runs a saved session keeps on the dungeons page, their loot counted once', async () => {
		const startedAt = CAPTURE_START - 2 * HOUR;
		const record = saved('d', startedAt);
		// Saved and sent as this build does: the run keeps its pickups, the segment those of the open world.
		Object.assign(record, {
			prices: { T6_BAG: 1000, T5_BAG: 2000 },
			dungeons: [{ kind: 'random', tier: 6, zone: 'THETFORD', count: 1, durationS: 900, fame: 1000, silver: 480 }],
			runs: [
				{
					id: 'r1',
					zone: '@RANDOMDUNGEON_A',
					tier: 6,
					player: 'Aria',
					startedAt: startedAt + 20 * MIN,
					endedAt: startedAt + 35 * MIN,
					fame: 1000,
					silver: 480,
					lootBags: 1,
					loot: [{ looter: 'Aria', itemId: 'T5_BAG', name: 'T5_BAG', quantity: 1, silver: false, sources: [] }]
				}
			]
		});
		const { page, problems } = await open('/live/summary', { records: [record] });
		const { detail, tables } = await savedDetail(page, 'Dungeons');
		await eventually(tables, ['runs', 'loot']);
		const runs = detail.locator('[data-table="runs"] tbody tr');
		assert.equal(await runs.count(), 1);
		assert.match((await runs.first().textContent()).replace(/\s+/g, ' '), /Random dungeon.*480.*1,000.*2,000/);
		assert.equal(await detail.locator('[data-table="loot"] tbody tr').count(), 2);
		await shotsEveryWay(page, 'live-summary-runs', detail.locator('[data-table="runs"]'));
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('lays a saved session PvP fights out right to left in Arabic', async () => {
		const { page, problems } = await open('/ar/live/summary', {
			records: [savedWithFights('a', CAPTURE_START - 2 * HOUR)]
		});
		assert.equal(await page.evaluate(() => document.documentElement.dir), 'rtl');
		const text = (key) => message('ar-SA', `liveSummary.${key}`);
		const tool = page.locator('[data-tool="liveSummary"]');
		await tool.getByRole('button', { name: text('presets.7d') }).click();
		await tool.getByRole('tab', { name: text('tabs.history') }).click();
		await tool
			.getByRole('group', { name: text('activity') })
			.getByRole('button', { name: text('activities.pvp'), exact: true })
			.click();
		await tool.locator('tbody tr').last().locator('td').first().click();
		const fights = tool.locator('[data-table="pvpFights"]');
		await eventually(() => fights.locator('tbody tr').count(), 2);
		assert.match(await fights.locator('tbody tr').first().textContent(), /Bram <b>/);
		await fights.scrollIntoViewIfNeeded();
		await assertNoSideScroll(page);
		await shot(page, 'live-summary-pvp-ar-1440');
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('shows a picked session with its tables and makes a meter picture with icons, saved when the clipboard refuses it', async () => {
		const { page, problems } = await open('/live/summary', { records: [saved('a', CAPTURE_START - 2 * HOUR)] });
		const icon = iconPng().toString('base64');
		await page.evaluate((body) => {
			navigator.clipboard.write = () => Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError'));
			const icon = (url) => url.includes('/v1/item/') && !url.includes('T5_2H_BOW');
			window.__fakeShell.on('save_png_file', true).on('plugin:http|fetch', (args) => ({
				status: icon(args.url) ? 200 : 404,
				statusText: '',
				url: args.url,
				headers: [['content-type', 'image/png']],
				body: icon(args.url) ? body : ''
			}));
		}, icon);
		const { detail } = await savedDetail(page);
		const meter = detail.locator('[data-slot="session-table"][data-table="meter"]');
		await meter.getByText('Bram <b>').waitFor();
		assert.equal(await meter.locator('b').count(), 0, 'a name is text, never markup');
		assert.match(await detail.locator('[data-slot="session-table"][data-table="loot"]').textContent(), /T6_BAG|Bag/);
		await detail.locator('[data-table="loot"]').scrollIntoViewIfNeeded();
		await shot(page, 'live-summary-detail-light-1440');
		await page.emulateMedia({ colorScheme: 'dark' });
		await shot(page, 'live-summary-detail-dark-1440');
		await page.setViewportSize({ width: 390, height: 844 });
		await assertNoSideScroll(page);
		await detail.scrollIntoViewIfNeeded();
		await shot(page, 'live-summary-detail-dark-390');
		await page.emulateMedia({ colorScheme: 'light' });
		await shot(page, 'live-summary-detail-light-390');
		await page.setViewportSize({ width: 1440, height: 900 });

		await meter.locator('[data-action="share-image"]').click();
		await meter.locator('[data-slot="share-status"]', { hasText: 'Image saved' }).waitFor();
		const calls = await page.evaluate(() => ({
			saved: window.__fakeShell.callsOf('save_png_file').map((c) => c.raw),
			icons: window.__fakeShell.callsOf('plugin:http|fetch').map((c) => c.args)
		}));
		assert.equal(calls.saved.length, 1);
		assert.match(calls.saved[0].headers['file-name'], /^tq-manager-history-meter-\d{4}-\d{2}-\d{2}-\d{4}\.png$/);
		const png = Buffer.from(calls.saved[0].body, 'base64');
		assert.equal(png.subarray(1, 4).toString('ascii'), 'PNG');
		assert.equal(png.readUInt32BE(16), 1600, 'drawn 800 units wide at twice the resolution');
		// Both weapons were asked for as PNG from the render service; the bow's failure leaves an empty tile and is
		// not kept, so a hover and the click may each ask for it.
		const icons = calls.icons.filter((a) => a.url.includes('/v1/item/'));
		const paths = icons.map((a) => new URL(a.url).pathname);
		assert.deepEqual([...new Set(paths)].sort(), ['/v1/item/T5_2H_BOW.png', '/v1/item/T6_MAIN_SWORD.png']);
		assert.equal(paths.filter((p) => p.includes('SWORD')).length, 1, 'a fetched icon is kept');
		assert.ok(icons.every((a) => a.headers.some(([k, v]) => k === 'Accept' && v === 'image/png')));
		if (shots) await writeFile(`${shots}/share-meter.png`, png);

		// The menu offers All and every table; All is the whole session.
		await detail.locator('[data-action="share-menu"]').first().click();
		const menu = page.locator('[data-slot="menu-content"]');
		assert.deepEqual(
			(await menu.locator('[data-slot="menu-item"]').allTextContents()).map((s) => s.trim()),
			['All', 'Meter', 'Loot', 'Maps']
		);
		await menu.getByText('All').click();
		// The whole session is the largest picture: every table drawn with its icons, slow on a loaded machine.
		await eventually(() => page.evaluate(() => window.__fakeShell.callsOf('save_png_file').length), 2, {
			within: 30000
		});
		const whole = await page.evaluate(() => window.__fakeShell.callsOf('save_png_file')[1].raw);
		assert.match(whole.headers['file-name'], /^tq-manager-whole-/);
		if (shots) await writeFile(`${shots}/share-whole.png`, Buffer.from(whole.body, 'base64'));
		assert.deepEqual(problems, []);
		await page.close();
	});
});
