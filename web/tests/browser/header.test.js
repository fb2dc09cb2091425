// The header's widgets and the dashboard in Chromium through the fake shell: farm sites ready to harvest in
// the bell, read once opened; the dashboard sums the saved Live sessions and the finished launches the tab keeps.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { eventually, sendCapture, skipFirstRunSetup, usePageBed } from '../browser.js';

const HOUR = 3_600_000;
const NOW = Date.now();

const bed = usePageBed({ fakeShell: true });

/** Opens a page with the given tab values already kept, the capture idle. */
async function open(path, tab) {
	const page = await bed.browser.context.newPage();
	await page.setViewportSize({ width: 1440, height: 900 });
	const problems = [];
	page.on('console', (message) => {
		if (message.type() === 'error' && !/Price sync failed|festivities|Loading the image/.test(message.text()))
			problems.push(`console: ${message.text()}`);
	});
	page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
	await page.addInitScript(bed.fakeShellScript);
	await page.addInitScript(() => {
		const fake = window.__fakeShell;
		fake.on('subscribe_capture', { running: false, device: null });
		for (const command of ['set_private_mode', 'set_keep_meter_across_zones', 'set_pvp_settings'])
			fake.on(command, null);
		// The capture stays idle: no start by itself, so the header shows the snapshot's own duration.
		fake.files.set('tq-manager-store.json', {
			path: 'tq-manager-store.json',
			data: new Map([['tq-manager:live-settings', { autoStart: false }]]),
			saved: new Map()
		});
	});
	await page.addInitScript((values) => {
		if (sessionStorage.getItem('test-seeded')) return;
		sessionStorage.setItem('test-seeded', '1');
		for (const [key, value] of Object.entries(values)) sessionStorage.setItem(key, JSON.stringify(value));
	}, tab);
	await skipFirstRunSetup(page);
	await page.goto(bed.server.origin + path);
	await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
	return { page, problems };
}

const plot = (key, readyAt) => ({
	key,
	item: 'T4_FARM_CARROT_SEED',
	position: null,
	plantedAt: readyAt - 20 * HOUR,
	readyAt,
	seenAt: NOW - HOUR,
	fedUntil: null
});
const site = (key, fields) => ({
	key,
	zone: 'z',
	zoneName: '',
	land: '',
	characters: ['Aria'],
	seenAt: NOW - HOUR,
	buildings: [],
	island: null,
	level: null,
	harvested: [],
	...fields
});

describe('the notification bell', () => {
	it('lists the farm sites ready since the last look, and nothing new once opened', async () => {
		const sites = [
			site('isle', {
				island: { home: 'martlock', homeName: 'Martlock', owner: 'Aria' },
				plots: [plot('p1', NOW - 2 * HOUR)]
			}),
			site('growing', { zoneName: 'Greenhollow', plots: [plot('p2', NOW + 5 * HOUR)] })
		];
		const { page, problems } = await open('/prices', {
			'tq-manager/data/farm-sites/farm-sites': sites.map((s) => [s.key, { data: s }])
		});
		const bell = page.locator('[data-slot="notification-bell"]');
		await bell.waitFor();
		assert.equal(await bell.getAttribute('aria-label'), '1 place ready to harvest');
		await bell.click();
		const inbox = page.locator('[data-slot="farm-inbox"]');
		const entry = inbox.getByRole('link', { name: /Martlock island · Aria/ });
		assert.equal(await entry.getAttribute('href'), '/islands?site=isle');
		assert.match(await entry.textContent(), /Ready for 2\s?h/);
		await page.keyboard.press('Escape');
		await eventually(() => bell.getAttribute('aria-label'), 'Notifications');
		await bell.click();
		await inbox.getByText('Nothing new since you last looked.').waitFor();
		// The read time is kept on the device.
		const kept = await page.evaluate(() =>
			window.__fakeShell.files.get('tq-manager-store.json')?.data.get('tq-manager:farm-inbox-read')
		);
		assert.ok(typeof kept === 'number' && kept >= NOW - HOUR, `read time ${kept}`);
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('the header at phone width', () => {
	it('keeps every control inside 390 px with the live summary and the bell showing', async () => {
		const sites = [
			site('isle', {
				island: { home: 'martlock', homeName: 'Martlock', owner: 'Aria' },
				plots: [plot('p1', NOW - 2 * HOUR)]
			})
		];
		const { page, problems } = await open('/live/loot', {
			'tq-manager/data/farm-sites/farm-sites': sites.map((s) => [s.key, { data: s }])
		});
		for (const width of [390, 1440]) {
			await page.setViewportSize({ width, height: 844 });
			await page.waitForFunction(() => window.__fakeShell.callsOf('subscribe_capture').length === 1);
			await sendCapture(page, {
				type: 'snapshot',
				snapshot: {
					session: { player: 'Aria', zone: '1002', startedAt: 1, lastAt: 2, durationS: 3725, scopeResetAt: {} },
					openWorldMeter: [],
					fights: [],
					lootLog: []
				}
			});
			await page.locator('[data-slot="notification-bell"]').waitFor();
			await page.locator('[data-slot="live-header"]').getByText('1h 2m').waitFor();
			const outside = await page.evaluate(() => {
				const header = document.querySelector('[data-slot="header"]');
				const controls = [...header.querySelectorAll('button, a')].filter((e) => e.getClientRects().length > 0);
				const last = controls.at(-1).getBoundingClientRect();
				return {
					overflow: header.scrollWidth - header.clientWidth,
					cut: controls
						.filter((e) => e.getBoundingClientRect().right > window.innerWidth || e.getBoundingClientRect().left < 0)
						.map((e) => e.getAttribute('aria-label') ?? e.textContent.trim()),
					lastRight: Math.round(last.right),
					bellIsLast: controls.at(-1).getAttribute('data-slot') === 'notification-bell'
				};
			});
			assert.deepEqual(
				{ overflow: outside.overflow, cut: outside.cut, bellIsLast: outside.bellIsLast },
				{ overflow: 0, cut: [], bellIsLast: true },
				`at ${width} px: ${JSON.stringify(outside)}`
			);
		}
		// The brand keeps its name for assistive technology where it shows only its mark.
		await page.setViewportSize({ width: 390, height: 844 });
		assert.equal(
			await page
				.getByRole('link', { name: /Tolvane Manager/ })
				.first()
				.isVisible(),
			true
		);
		assert.deepEqual(problems, []);
		await page.close();
	});
});

describe('the dashboard', () => {
	it('sums the saved Live sessions and the finished launches of the period', async () => {
		const segment = {
			startedAt: NOW - 3 * HOUR,
			endedAt: NOW - 2 * HOUR,
			durationS: 3600,
			silver: 12_000,
			fame: 40_000,
			player: 'Aria',
			detail: { meter: [], loot: [], fightLog: [] }
		};
		const launch = {
			id: 'l1',
			characterId: 'default',
			kind: 'crafting',
			name: 'Craft batch',
			createdAt: NOW - 30 * HOUR,
			finishedAt: NOW - 20 * HOUR,
			items: [],
			profit: 5000,
			cost: 20_000,
			focus: 0
		};
		const { page, problems } = await open('/dashboard', {
			'tq-manager/data/live-sessions/live-sessions': [
				{ id: 's1', startedAt: segment.startedAt, endedAt: segment.endedAt, segments: [segment] }
			],
			'tq-manager/launched-crafts': { inProgress: [], finished: [launch] }
		});
		const live = page.locator('[data-slot="card-live"]');
		await live.getByText('Silver picked up').waitFor();
		assert.match((await live.textContent()).replace(/\s+/g, ' '), /Silver picked up\s*12,000.*Sessions\s*1/);
		await page.getByText('Period total').waitFor();
		assert.match((await page.locator('[data-tool="dashboard"]').textContent()).replace(/\s+/g, ' '), /\+5K/);
		assert.deepEqual(problems, []);
		await page.close();
	});
});
