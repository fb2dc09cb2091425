// The desktop page over the program's local store (the fake shell's, kept in the tab so that a reload finds
// it): a kept crafting list shows at once, a change is written without waiting for the window to close,
// and a damaged file that the program set aside at this start is told once, not again after a reload.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { eventually, shotsEveryWay, skipFirstRunSetup, usePageBed } from '../browser.js';

const SET_ASIDE = 'tq-manager-store.json.corrupt-20261217T021500Z';
const LIST = { recipes: [{ baseId: 'MAIN_SWORD', tier: 4, enchant: 0, qty: 4, craft: true, manualSell: 9000 }] };

const bed = usePageBed({ fakeShell: true });

describe('the desktop page over the local store', () => {
	it('shows what was kept, writes a change behind, and tells a set-aside file once', async () => {
		const page = await bed.browser.context.newPage();
		await page.setViewportSize({ width: 1440, height: 900 });
		const problems = [];
		page.on('pageerror', (error) => problems.push(error.message));
		await page.addInitScript(bed.fakeShellScript);
		await page.addInitScript(
			({ file, list }) => {
				window.__fakeShell.setAside = [{ file, original: 'tq-manager-store.json' }];
				if (!sessionStorage.getItem('test-seeded')) {
					sessionStorage.setItem('test-seeded', '1');
					sessionStorage.setItem('tq-manager:recipes', JSON.stringify(list));
				}
			},
			{ file: SET_ASIDE, list: LIST }
		);
		await skipFirstRunSetup(page);
		await page.goto(bed.server.origin + '/crafting');
		const rows = page.locator('[data-tool="crafting"] table tbody tr');
		await rows.first().waitFor();
		assert.equal(await rows.count(), 1);
		const prefixes = await page.evaluate(() =>
			window.__fakeShell.callsOf('local_store_read_prefix').map((c) => c.args.prefix)
		);
		// Only the small keys are read at start: the saved Live sessions wait until a page shows them.
		assert.deepEqual(prefixes, ['tq-manager/', 'tq-manager:']);

		const toast = page.locator('[data-slot="toast"]', {
			hasText: 'Some saved data could not be read and was set aside'
		});
		await toast.waitFor();
		assert.match(await toast.textContent(), new RegExp(SET_ASIDE.replaceAll('.', '\\.')));
		await shotsEveryWay(page, 'set-aside-notice', toast);

		// A change of the list reaches the store by itself, and the per-run view state does not.
		await page.setViewportSize({ width: 1440, height: 900 });
		await page.locator('[data-setting="premium"]').click();
		const written = () =>
			page.evaluate(() =>
				window.__fakeShell.callsOf('local_store_write').flatMap((c) => c.args.entries.map((e) => e.key))
			);
		await eventually(async () => (await written()).some((key) => key.startsWith('tq-manager/data/')), true);
		assert.ok(!(await written()).some((key) => key === 'tq-manager/crafting-min-daily-sell'));

		await page.reload();
		await rows.first().waitFor();
		assert.equal(await rows.count(), 1);
		await page.waitForFunction(() => window.__fakeShell.callsOf('list_set_aside_files').length === 1);
		assert.equal(await toast.count(), 0, 'the set-aside file is told once per run');
		assert.deepEqual(problems, []);
		await page.close();
	});
});
