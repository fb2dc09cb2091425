// The specializations dialog in Chromium: levels set by hand or taken from the game's specialization board
// change the focus the crafting planner counts.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import specsText from '../../src/lib/domain/game-data/generated/craft-specs.js';
import { eventually, ITEM_IMAGE_HOST, message, skipFirstRunSetup, usePageBed } from '../browser.js';

const shots = process.env.TQ_SCREENSHOTS ?? null;

const bed = usePageBed({
	hosts: { connect: [], frame: [], img: [ITEM_IMAGE_HOST] },
	itemImages: true,
	fakeShell: true,
	shots
});

const SWORD_NODE = 'CRAFT_SWORD_MAIN_SWORD';
/** The start of the combat table as its module holds it, however the build quotes it. */
const COMBAT_TABLE = /nodes\W{1,6}\[\{\W{1,4}id\W{1,6}COMBAT_/;
const SWORD_MASTERY = 'CRAFT_SWORD_MASTERY';
const LIST = {
	'tq-manager:recipes': {
		recipes: [{ baseId: 'MAIN_SWORD', tier: 4, enchant: 0, qty: 10, craft: true, useFocus: true, manualSell: 9000 }],
		resourcePrices: { T4_METALBAR: { manual: 120 }, T4_PLANKS: { manual: 90 } }
	}
};

/** The board numbers of the sample world's nodes: sorted ids from 280 up, past the unused numbers. */
function boardNumber(nodeId) {
	const table = JSON.parse(specsText);
	const ids = table.families.flatMap((f) => [...(f.mastery ? [f.mastery.id] : []), ...f.specs.map((s) => s.id)]).sort();
	const skipped = new Set([409, 458, 504, 564, 601, 602, 640, 650]);
	let n = 280;
	for (const id of ids) {
		while (skipped.has(n)) n++;
		if (id === nodeId) return n;
		n++;
	}
	throw new Error(`no node ${nodeId}`);
}

async function open(path, { width = 1440, height = 900, colorScheme = 'light', board } = {}) {
	const page = await bed.browser.context.newPage();
	await page.setViewportSize({ width, height });
	await page.emulateMedia({ colorScheme });
	const problems = [];
	page.on(
		'console',
		(m) =>
			m.type() === 'error' &&
			!/Failed to load resource|Price sync failed/.test(m.text()) &&
			problems.push(`console: ${m.text()}`)
	);
	page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
	if (board !== undefined) {
		await page.addInitScript(bed.fakeShellScript);
		await page.addInitScript((answer) => {
			const fake = window.__fakeShell;
			fake.on('subscribe_capture', { running: true, device: 'lo' });
			fake.on('capture_spec_board', answer);
		}, board);
	}
	await page.addInitScript((entries) => {
		for (const [key, value] of Object.entries(entries)) sessionStorage.setItem(key, JSON.stringify(value));
	}, LIST);
	await skipFirstRunSetup(page);
	await page.goto(bed.server.origin + path);
	await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
	return { page, problems };
}

const shot = async (page, name) => shots && page.screenshot({ path: `${shots}/${name}.png` });
const focusTile = (page) =>
	page.locator('[data-slot="stat-tile"]', { hasText: 'Focus' }).first().locator('div').nth(1).textContent();
const nodeRow = (page, id) => page.locator(`[data-slot="specializations"] [data-node="${id}"]`);

describe('the specializations dialog', () => {
	it('a level typed by hand lowers the focus; Max sets the top level; a search without match says so', async () => {
		const { page, problems } = await open('/crafting');
		await page.locator('[data-tool="crafting"] table tbody tr').first().waitFor();
		const before = await focusTile(page);
		await page.locator('[data-action="specializations"]').click();
		const row = nodeRow(page, SWORD_NODE);
		await row.waitFor();
		// Only the families of the list show at first.
		assert.equal(await page.locator('[data-family]').count(), 1);
		assert.equal(await row.locator('[data-slot="base-focus"]').textContent(), '100% base focus');
		await row.getByRole('textbox').fill('40');
		await row.getByRole('textbox').press('Tab');
		// 250 × 40 own points and 0.3 × 100 × 40 shared: 11,200 points, 46 % of the focus.
		await eventually(() => row.locator('[data-slot="base-focus"]').textContent(), '46% base focus');
		await eventually(async () => (await focusTile(page)) !== before, true);
		await nodeRow(page, SWORD_MASTERY).locator('[data-action="max"]').click();
		await eventually(() => nodeRow(page, SWORD_MASTERY).getByRole('textbox').inputValue(), '100');
		await page.locator('[data-slot="specializations"] input[type="search"]').fill('zzz');
		await page.locator('[data-slot="no-match"]').waitFor();
		assert.deepEqual(problems, []);
		await page.close();
	});

	it('offers the game’s board, applies it in one go and then shows the levels as synced', async () => {
		const board = {
			seenAt: 1_800_000_000_000,
			player: 'Aria',
			levels: [[boardNumber(SWORD_NODE), 100]],
			completed: [boardNumber(SWORD_MASTERY)]
		};
		for (const [width, height, colorScheme] of [
			[1440, 900, 'light'],
			[390, 844, 'dark']
		]) {
			const { page, problems } = await open('/crafting', { width, height, colorScheme, board });
			await eventually(async () => (await focusTile(page)) !== '0', true);
			const before = await focusTile(page);
			await page.locator('[data-action="specializations"]').click();
			const pending = page.locator('[data-slot="board-pending"]');
			await pending.waitFor();
			assert.match(await pending.textContent(), /differs from your levels in 2 nodes/);
			await shot(page, `specializations-${colorScheme}-${width}`);
			await pending.locator('[data-action="board-apply"]').click();
			await page.locator('[data-slot="board-synced"]').waitFor();
			await eventually(() => nodeRow(page, SWORD_NODE).getByRole('textbox').inputValue(), '100');
			await page.keyboard.press('Escape');
			await eventually(async () => (await focusTile(page)) !== before, true);
			assert.deepEqual(problems, []);
			await page.close();
		}
	});

	it('the combat set loads its trees on first use: names, levels to 120 and the footer', async () => {
		for (const [width, height, colorScheme] of [
			[1440, 900, 'light'],
			[1440, 900, 'dark'],
			[390, 844, 'light'],
			[390, 844, 'dark']
		]) {
			const { page, problems } = await open('/crafting', { width, height, colorScheme });
			const chunks = [];
			page.on(
				'response',
				async (r) => /\.js$/.test(r.url()) && COMBAT_TABLE.test(await r.text().catch(() => '')) && chunks.push(r.url())
			);
			await page.locator('[data-action="specializations"]').click();
			await nodeRow(page, SWORD_NODE).waitFor();
			// The crafting set does not fetch the combat trees.
			assert.deepEqual(chunks, []);
			await page.locator('[data-set="combat"]').click();
			const tree = page.locator('[data-family="COMBAT_SWORD"]');
			await tree.waitFor();
			// The response handler reads the body before it counts the chunk: it can come after the tree.
			await eventually(() => chunks.length, 1);
			// A weapon tree is named after its kind; its nodes after their item families.
			assert.equal(await tree.locator('h3').textContent(), 'Sword');
			assert.equal(await tree.locator('[data-slot="progress"]').textContent(), '0 / 240 levels');
			await page.locator('[data-slot="specializations"] input[type="search"]').fill('claymore');
			await eventually(() => page.locator('[data-family]').count(), 1);
			assert.equal(await page.locator('[data-node]').count(), 2);
			await page.locator('[data-slot="specializations"] input[type="search"]').fill('');
			const claymore = nodeRow(page, 'COMBAT_2H_CLAYMORE');
			await claymore.getByRole('textbox').fill('150');
			await claymore.getByRole('textbox').press('Tab');
			await eventually(() => claymore.getByRole('textbox').inputValue(), '120');
			await nodeRow(page, 'COMBAT_SWORD').locator('[data-action="max"]').click();
			await eventually(() => nodeRow(page, 'COMBAT_SWORD').getByRole('textbox').inputValue(), '100');
			await eventually(() => tree.locator('[data-slot="progress"]').textContent(), '120 / 240 levels');
			const total = await page.locator('[data-node]').count();
			await eventually(
				() => page.locator('[data-slot="maxed"]').textContent(),
				`2 / ${total} nodes maxed · ${message('en-US', 'crafting.specializations.explainCombat')}`
			);
			await shot(page, `specializations-combat-${colorScheme}-${width}`);
			// Back on the crafting set, the combat levels stay out of its count.
			await page.locator('[data-set="craft"]').click();
			await nodeRow(page, SWORD_NODE).waitFor();
			assert.match(await page.locator('[data-slot="maxed"]').textContent(), /^0 \/ \d+ nodes maxed/);
			assert.deepEqual(problems, []);
			await page.close();
		}
	});

	it('a combat set that cannot be loaded shows the part-load error', async () => {
		const { page } = await open('/crafting');
		// The table's chunk has a hashed name: it is known by what it holds.
		await page.route(/\/_app\/immutable\/.*\.js$/, async (route) => {
			const response = await route.fetch();
			if (COMBAT_TABLE.test(await response.text())) await route.abort();
			else await route.fulfill({ response });
		});
		await page.locator('[data-action="specializations"]').click();
		await page.locator('[data-set="combat"]').click();
		const error = page.locator('[data-slot="part-load-error"]');
		await error.waitFor();
		assert.equal(await error.textContent(), message('en-US', 'common.error.partLoad'));
		assert.equal(await page.locator('[data-family]').count(), 0);
		await page.close();
	});

	it('reads right to left in Arabic', async () => {
		const { page, problems } = await open('/ar/crafting', { width: 390, height: 844, colorScheme: 'dark' });
		await page.locator('[data-action="specializations"]').click();
		await page.getByText(message('ar-SA', 'crafting.specializations.onlyMine')).waitFor();
		assert.equal(await page.evaluate(() => document.documentElement.dir), 'rtl');
		await shot(page, 'specializations-dark-390-ar');
		assert.deepEqual(problems, []);
		await page.close();
	});
});
