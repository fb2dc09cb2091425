// The islands tracker and the killboard pages in Chromium. The islands follow the fake shell's capture;
// the killboard pages run as the web site, whose game-info proxy path answers from a loopback fake.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import {
	assertNoSideScroll,
	eventually,
	sendCapture as send,
	shotsEveryWay,
	skipFirstRunSetup,
	usePageBed
} from '../browser.js';

const shots = process.env.TQ_SCREENSHOTS ?? null;
const HOUR = 3_600_000;

const bed = usePageBed({ fakeShell: true, shots });

async function open(
	path,
	{ width = 1440, height = 900, colorScheme = 'light', shell = false, gameInfo = null, init = null } = {}
) {
	const page = await bed.browser.context.newPage();
	await page.setViewportSize({ width, height });
	await page.emulateMedia({ colorScheme });
	const problems = [];
	page.on('console', (message) => {
		if (message.type() === 'error' && !/Failed to load resource/.test(message.text()))
			problems.push(`console: ${message.text()}`);
	});
	page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
	if (shell) {
		await page.addInitScript(bed.fakeShellScript);
		await page.addInitScript(() => window.__fakeShell.on('subscribe_capture', { running: true, device: 'lo' }));
	}
	const asked = [];
	if (gameInfo) {
		await page.route('**/__gi/**', (route) => {
			const url = new URL(route.request().url());
			asked.push(url.pathname + url.search);
			const answer = gameInfo(url);
			return answer === undefined
				? route.fulfill({ status: 404, body: '' })
				: route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(answer) });
		});
	}
	// `init`: a script, or a function and its argument.
	if (init) await (Array.isArray(init) ? page.addInitScript(init[0], init[1]) : page.addInitScript(init));
	await skipFirstRunSetup(page);
	await page.goto(bed.server.origin + path);
	await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
	return { page, problems, asked };
}

const shot = async (page, name) => shots && page.screenshot({ path: `${shots}/${name}.png`, fullPage: true });

/** A saved farming set "Carrots" of the main character, as the tab keeps it while signed out. */
function savedCarrots(carrots) {
	sessionStorage.setItem(
		'tq-manager/data/templates/templates',
		JSON.stringify([
			[
				'tpl_1',
				{
					data: {
						characterId: 'main',
						kind: 'farm',
						name: 'Carrots',
						createdAt: 1,
						recipes: [{ kind: 'crop', group: 'farm', id: 'T1_FARM_CARROT_SEED', ...carrots }]
					},
					version: null,
					updatedAt: 0
				}
			]
		])
	);
}

describe('the islands page', () => {
	const farmSnapshot = (now) => ({
		session: { player: 'Aria', startedAt: now - HOUR, lastAt: now, durationS: 3600 },
		farmSites: [
			{
				key: 'isl-1',
				zone: '@ISLAND@1',
				zoneName: '',
				land: 'island',
				characters: ['Aria'],
				seenAt: now,
				island: { home: 'C1', homeName: 'Lymhurst', owner: '<b>Aria</b>' },
				level: 2,
				buildings: [{ key: 'b1', item: 'T4_FARMHOUSE', position: [0, 0], seenAt: now }],
				plots: [
					{ key: 'p1', item: 'T1_FARM_CARROT_SEED', position: [1, 1], plantedAt: now - 2 * HOUR, seenAt: now },
					{ key: 'p2', item: 'T1_FARM_CARROT_SEED', position: [2, 1], plantedAt: now - 2 * HOUR, seenAt: now }
				],
				harvested: []
			}
		]
	});

	it('shows its empty state, then the captured island with its crops, and adds one by hand', async () => {
		const { page, problems } = await open('/islands', {
			shell: true,
			init: [savedCarrots, { plots: 9, perWeek: 3000 }]
		});
		const tool = page.locator('[data-tool="islands"]');
		await tool.getByText('No farm site yet').waitFor();
		await page.waitForFunction(() => window.__fakeShell.callsOf('subscribe_capture').length === 1);
		await send(page, { type: 'snapshot', snapshot: farmSnapshot(Date.now()) });
		const site = tool.locator('[data-slot="farm-site"]').first();
		await site.waitFor();
		const text = (await site.textContent()).replace(/\s+/g, ' ');
		assert.match(text, /Island in Lymhurst/);
		assert.match(text, /Ready in/);
		assert.match(text, /Farm 2\/9/);
		assert.match(text, /Plots 1\/3/);
		// The building's crops by their names, once the item names are in.
		await site.getByText(/Carrot Seeds ×2/).waitFor();
		await tool.getByRole('button', { name: 'Add an island' }).click();
		await tool.locator('[data-slot="island-form"] input').first().fill('Martlock');
		await tool.getByRole('button', { name: 'Save' }).click();
		await eventually(() => tool.locator('[data-slot="farm-site"]').count(), 2);
		assert.match(await tool.textContent(), /Island in Martlock/);
		await shotsEveryWay(page, 'islands', tool, { narrow: 960 });
		// A saved farming set linked to the captured island earns its plots' weekly profit.
		const first = tool.locator('[data-slot="farm-site"]').first().locator('[data-slot="linked-set"]');
		await first.getByRole('button', { name: 'Link' }).click();
		await first.getByText('Linked set: Carrots').waitFor();
		assert.match((await first.textContent()).replace(/\s+/g, ' '), /27K a week/);
		await first.getByRole('button', { name: 'Unlink' }).click();
		await first.getByRole('button', { name: 'Link' }).waitFor();
		await tool.locator('[data-slot="farm-site"]').nth(1).getByRole('button', { name: 'Forget' }).click();
		await eventually(() => tool.locator('[data-slot="farm-site"]').count(), 1);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('gives the harvest return of each crop of a linked set with the profit over the silver committed, and edits a manual island', async () => {
		const { page, problems } = await open('/islands', {
			shell: true,
			init: [savedCarrots, { plots: 1, perWeek: 3000, prices: { seed: 50, product: 40 } }]
		});
		await page.waitForFunction(() => window.__fakeShell.callsOf('subscribe_capture').length === 1);
		await send(page, { type: 'snapshot', snapshot: farmSnapshot(Date.now()) });
		const tool = page.locator('[data-tool="islands"]');
		const linked = tool.locator('[data-slot="farm-site"]').first().locator('[data-slot="linked-set"]');
		await linked.getByRole('button', { name: 'Link' }).click();
		const returns = linked.locator('[data-slot="harvest-returns"]');
		await returns.waitFor();
		const cells = (await returns.locator('tbody tr').first().locator('td').allTextContents()).map((t) => t.trim());
		assert.equal(cells.length, 5, cells.join(' | '));
		assert.deepEqual(cells.slice(0, 2), ["Beginner's Carrot Seeds", '1']);
		assert.ok(
			cells.slice(2).every((c) => /\d/.test(c)),
			cells.join(' | ')
		);
		const pct = tool.locator('[data-slot="stat-tile"]', { hasText: 'Profit %' });
		assert.match((await pct.textContent()).replace(/\s+/g, ' '), /Profit % -?[\d,]+% Over the silver committed/);
		await shotsEveryWay(page, 'islands-returns', linked, { narrow: 960 });
		// A manual island: Edit fills the form with it as it stands, and saving replaces its buildings.
		assert.equal(await tool.getByRole('button', { name: 'Edit this island' }).count(), 0);
		await tool.getByRole('button', { name: 'Add an island' }).click();
		const form = tool.locator('[data-slot="island-form"]');
		await form.locator('input').first().fill('Martlock');
		await form.getByRole('button', { name: 'Save' }).click();
		const manual = tool.locator('[data-slot="farm-site"]', { hasText: 'Island in Martlock' });
		await manual.getByRole('button', { name: 'Edit this island' }).click();
		assert.equal(await form.locator('input').first().inputValue(), 'Martlock');
		assert.deepEqual(
			await form.locator('[data-slot="integer-input"]').evaluateAll((inputs) => inputs.map((i) => i.value)),
			['1', '1', '0', '0', '0']
		);
		await form.getByLabel('Level').fill('3');
		await form.getByLabel('Herb garden').fill('2');
		await form.getByRole('button', { name: 'Save' }).click();
		await form.waitFor({ state: 'detached' });
		await eventually(() => tool.locator('[data-slot="farm-site"]').count(), 2);
		const text = (await manual.textContent()).replace(/\s+/g, ' ');
		assert.match(text, /Level 3/);
		assert.match(text, /Plots 3\/6/);
		assert.equal((text.match(/Herb garden 0\/9/g) ?? []).length, 2, text);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('shows the fed animals of the shown sites, and filters them by city and building', async () => {
		const { page, problems } = await open('/islands', { shell: true });
		await page.waitForFunction(() => window.__fakeShell.callsOf('subscribe_capture').length === 1);
		const now = await page.evaluate(() => Date.now());
		const plot = (key, item, position, food = null) => ({
			key,
			item,
			position,
			plantedAt: now - HOUR,
			seenAt: now,
			food,
			boostedAt: null
		});
		const building = (key, item, position) => ({ key, item, position, seenAt: now });
		const island = (key, home, homeName, owner, buildings, plots) => ({
			key,
			zone: key,
			zoneName: null,
			land: null,
			characters: [owner],
			seenAt: now,
			plots,
			buildings,
			island: { home, homeName, owner },
			level: 4,
			harvested: []
		});
		// Aria's island off Thornhold with a turnip and two goats, one out of food; Bram's herb garden off Velmoor.
		const farmSites = [
			island(
				'@ISLAND@a',
				'1002',
				'Thornhold',
				'Aria',
				[building('f', 'T4_FARMHOUSE', [0, 0]), building('p', 'T4_PASTURE', [0, 30])],
				[
					plot('t', 'T4_FARM_TURNIP_SEED', [1, 1]),
					plot('g1', 'T4_FARM_GOAT_BABY', [1, 31], { nutrition: 100, at: now - 60_000, rate: 1 }),
					plot('g2', 'T4_FARM_GOAT_BABY', [2, 31], { nutrition: 1, at: now - 2 * HOUR, rate: 1 })
				]
			),
			island(
				'@ISLAND@b',
				'3005',
				'Velmoor',
				'Bram',
				[building('h', 'T4_HERBGARDEN', [0, 0])],
				[plot('b', 'T4_FARM_HERB_BRIARLEAF_SEED', [1, 1])]
			)
		];
		await send(page, { type: 'snapshot', snapshot: { ...farmSnapshot(now), farmSites } });
		const tool = page.locator('[data-tool="islands"]');
		const labels = () => tool.locator('[data-slot="farm-site"] h3').allTextContents();
		await eventually(labels, ['Island in Thornhold', 'Island in Velmoor']);
		const tile = (label) =>
			tool
				.locator('[data-slot="stat-tile"]', { hasText: label })
				.textContent()
				.then((t) => t.replace(/\s+/g, ' ').trim());
		assert.equal(await tile('Fed animals'), 'Fed animals 1 of 2');
		assert.match(await tool.locator('[data-slot="farm-site"]').first().textContent(), /Hungry: 1.*Pasture 2\/9/s);
		const filters = tool.locator('[data-slot="island-filters"]');
		if (!(await filters.isVisible())) await tool.getByRole('button', { name: 'Filters' }).click();
		await filters.getByRole('combobox', { name: 'City' }).selectOption('Velmoor');
		await eventually(labels, ['Island in Velmoor']);
		assert.equal(await tile('Fed animals'), 'Fed animals 0 of 0');
		await filters.getByRole('combobox', { name: 'City' }).selectOption({ label: 'All cities' });
		await filters.getByRole('combobox', { name: 'Building' }).selectOption({ label: 'Pasture' });
		await eventually(labels, ['Island in Thornhold']);
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('fits a phone in dark', async () => {
		const { page, problems } = await open('/islands', { shell: true, width: 390, height: 844, colorScheme: 'dark' });
		await page.waitForFunction(() => window.__fakeShell.callsOf('subscribe_capture').length === 1);
		await send(page, { type: 'snapshot', snapshot: farmSnapshot(Date.now()) });
		await page.locator('[data-slot="farm-site"]').first().waitFor();
		await assertNoSideScroll(page);
		await shot(page, 'islands-dark-390');
		assert.deepEqual(problems, []);
		await page.close();
	});
});

const kill = (killer, victim, at) => ({
	EventId: at,
	TimeStamp: new Date(Date.now() - at * 60_000).toISOString(),
	TotalVictimKillFame: 25_000,
	Killer: {
		Name: killer,
		GuildName: 'Oaks',
		AverageItemPower: 1300,
		Equipment: { MainHand: { Type: 'T8_2H_CLAYMORE' } }
	},
	Victim: { Name: victim, GuildName: 'Elms', AverageItemPower: 1100, Equipment: {}, Inventory: [] },
	Participants: [{ Name: killer, GuildName: 'Oaks', DamageDone: 900 }],
	GroupMembers: [],
	numberOfParticipants: 1,
	groupMemberCount: 1
});

function gameInfo(url) {
	const path = url.pathname.replace(/^\/__gi\/[a-z]+\/api\/gameinfo/, '');
	if (path === '/search')
		return {
			players: [
				{ Id: 'p/1', Name: '<img src=x>Aria', GuildName: 'Oaks', KillFame: 9000 },
				{ Id: 'p2', Name: 'Cato', GuildName: 'Elms', KillFame: 10 }
			],
			guilds: [{ Id: 'g1', Name: 'Oaks', AllianceName: 'WOOD', KillFame: 1e6 }]
		};
	if (path === '/players/p%2F1')
		return {
			Name: '<img src=x>Aria',
			GuildName: 'Oaks',
			KillFame: 123456,
			DeathFame: 2000,
			LifetimeStatistics: {
				PvE: { Total: 900, Royal: 600, Outlands: 300 },
				Gathering: { All: { Total: 50 }, Ore: { Total: 50 } },
				Crafting: { Total: 7 },
				FishingFame: 5,
				FarmingFame: 3
			}
		};
	if (path === '/players/p%2F1/kills') return [kill('<img src=x>Aria', 'Bram', 3)];
	if (path === '/players/p%2F1/deaths') return undefined;
	if (path === '/players/p2')
		return { Name: 'Cato', GuildName: 'Elms', KillFame: 10, DeathFame: 0, LifetimeStatistics: {} };
	if (path === '/battles')
		return [
			{
				id: 11,
				startTime: '2026-05-01T10:00:00Z',
				endTime: '2026-05-01T10:12:00Z',
				totalKills: 30,
				totalFame: 900000,
				players: Object.fromEntries(
					Array.from({ length: 12 }, (_, i) => [
						`p${i}`,
						{
							name: `P${i}`,
							guildName: i % 2 ? 'Oaks' : 'Elms',
							allianceName: i % 2 ? 'WOOD' : '',
							kills: i,
							deaths: 1,
							killFame: 1000 * i
						}
					])
				),
				guilds: { a: { name: 'Oaks', killFame: 600000 }, b: { name: 'Elms', killFame: 300000 } },
				alliances: { w: { name: 'WOOD', tag: 'WD', killFame: 600000 } }
			},
			{
				id: 12,
				startTime: '2026-05-01T09:00:00Z',
				endTime: '2026-05-01T09:05:00Z',
				totalKills: 2,
				totalFame: 1000,
				players: { a: { name: 'Solo' } },
				guilds: {}
			}
		];
	if (path.startsWith('/events/battle/11')) return [kill('P1', 'P2', 1), kill('P3', 'P2', 2)];
	return undefined;
}

describe('the killboard pages', () => {
	it('looks up a player through the proxy, with names as text', async () => {
		const { page, problems, asked } = await open('/profile', { gameInfo });
		const tool = page.locator('[data-tool="profile"]');
		await tool.getByText('Look up a player').waitFor();
		await tool.getByRole('searchbox').fill('A');
		await page.waitForTimeout(400);
		assert.deepEqual(asked, []);
		await tool.getByRole('searchbox').fill('Aria');
		await tool.getByRole('listbox').getByRole('option').first().click();
		await tool.getByText('Latest kills and deaths').waitFor();
		assert.ok(asked.includes('/__gi/europe/api/gameinfo/players/p%2F1'), asked.join(' '));
		assert.equal(await tool.locator('img').count(), 0);
		assert.match(await tool.textContent(), /<img src=x>Aria/);
		await eventually(() => tool.locator('[data-slot="kill-list"] li').count(), 1);
		await shot(page, 'profile-light-1440');
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('offers the own characters as quick look-ups', async () => {
		const { page, problems, asked } = await open('/profile', {
			gameInfo,
			// The account's characters as the tab keeps them while signed out.
			init: () =>
				sessionStorage.setItem(
					'tq-manager/data/characters/characters',
					JSON.stringify([
						['main', { data: { name: 'cato', createdAt: 0 }, version: null, updatedAt: 0 }],
						['char_b', { data: { name: 'Dora', createdAt: 5 }, version: null, updatedAt: 0 }]
					])
				)
		});
		const tool = page.locator('[data-tool="profile"]');
		const quick = tool.locator('[data-slot="quick-lookups"]');
		await quick.getByRole('button', { name: 'Dora' }).waitFor();
		await quick.getByRole('button', { name: 'cato' }).click();
		await eventually(() => asked.includes('/__gi/europe/api/gameinfo/players/p2'), true);
		await tool.getByRole('heading', { name: 'Cato' }).waitFor();
		await shot(page, 'profile-quick-light-1440');
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('lists the battles above the minimum and opens the first with its guilds', async () => {
		const { page, problems } = await open('/battles', { gameInfo });
		const tool = page.locator('[data-tool="battles"]');
		await tool.locator('[data-slot="battle-detail"]').waitFor();
		assert.equal(await tool.locator('[data-slot="battle-list"] li').count(), 1);
		const detail = (await tool.locator('[data-slot="battle-detail"]').textContent()).replace(/\s+/g, ' ');
		assert.match(detail, /Oaks/);
		assert.match(detail, /12 min/);
		// The alliance table: the six Oaks players are WOOD's, with the tag of the battle's own list.
		const cells = await tool.locator('[data-slot="battle-alliances"] tbody tr').first().locator('td').allTextContents();
		assert.deepEqual(
			cells.slice(0, 2).map((c) => c.trim()),
			['WOOD[WD]', '6']
		);
		// The compositions name the weapon family, not its id.
		await eventually(
			() =>
				tool
					.getByText('Compositions')
					.locator('xpath=../..')
					.locator('li')
					.first()
					.textContent()
					.then((t) => t.replace(/\s+/g, ' ').trim()),
			'Oaks Claymore ×2'
		);
		await shotsEveryWay(page, 'battles', tool, { narrow: 960 });
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('filters the battles by a guild picked from a search, newest first and fresh, until the filter is cleared', async () => {
		const { page, problems, asked } = await open('/battles', { gameInfo });
		const tool = page.locator('[data-tool="battles"]');
		await tool.locator('[data-slot="battle-detail"]').waitFor();
		const battleCalls = () =>
			asked.filter((a) => a.includes('/battles?')).map((a) => new URLSearchParams(a.split('?')[1]));
		assert.equal(battleCalls().length, 1);
		assert.equal(battleCalls()[0].get('guildId'), null);
		const filter = tool.locator('[data-slot="guild-filter"]');
		await filter.getByRole('searchbox', { name: 'Filter by guild' }).fill('Oaks');
		await filter.getByRole('option', { name: /Oaks/ }).click();
		await filter.getByText('Oaks only').waitFor();
		await eventually(() => battleCalls().length, 2);
		const filtered = battleCalls()[1];
		assert.deepEqual(
			[filtered.get('guildId'), filtered.get('sort'), /^\d+$/.test(filtered.get('_') ?? '')],
			['g1', 'recent', true]
		);
		await tool.locator('[data-slot="battle-detail"]').waitFor();
		await shotsEveryWay(page, 'battles-guild', filter, { narrow: 960 });
		await filter.getByRole('button', { name: 'Show the battles of every guild' }).click();
		await eventually(() => battleCalls().length, 3);
		assert.deepEqual(
			[battleCalls()[2].get('guildId'), battleCalls()[2].get('sort'), battleCalls()[2].get('_')],
			[null, 'totalfame', null]
		);
		await tool.getByRole('searchbox', { name: 'Filter by guild' }).waitFor();
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('shows a guild at phone width in dark', async () => {
		const { page, problems } = await open('/guild', {
			gameInfo: (url) =>
				url.pathname.endsWith('/guilds/g1') ? { Name: 'Oaks', MemberCount: 0, KillFame: 5 } : gameInfo(url),
			width: 390,
			height: 844,
			colorScheme: 'dark'
		});
		const tool = page.locator('[data-tool="guild"]');
		await tool.getByRole('searchbox').fill('Oaks');
		await tool.getByRole('listbox').getByRole('option').first().click();
		await tool.getByText('No member listed.').waitFor();
		await assertNoSideScroll(page);
		await shot(page, 'guild-dark-390');
		assert.deepEqual(problems, []);
		await page.close();
	});
});
