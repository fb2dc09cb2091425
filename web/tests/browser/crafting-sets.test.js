
describe('the crafting planner’s Tracking tab', () => {
	it('follows the started batch: resources marked full and crafts made count against it', async () => {
		const page = await browser.context.newPage();
		const problems = [];
		page.on('pageerror', (error) => problems.push(error.message));
		await page.addInitScript((entries) => {
			for (const [key, value] of Object.entries(entries)) sessionStorage.setItem(key, JSON.stringify(value));
		}, LIST);
		await skipFirstRunSetup(page);
		await page.goto(server.origin + '/crafting');
		await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
		await page.getByRole('tab', { name: 'Tracking' }).click();
		await page.locator('[data-slot="tracking-empty"]').waitFor();
		await page.locator('[data-action="start-craft"]').click();
		const tracking = page.locator('[data-slot="tracking"]');
		await tracking.waitFor();
		const metal = tracking.locator('[data-resource="T4_METALBAR"]');
		await metal.locator('[data-action="full"]').click();
		await eventually(() => metal.getByRole('textbox').inputValue(), await metal.locator('td').nth(2).textContent());
		const sword = tracking.locator('[data-item="MAIN_SWORD|T4|E0"]');
		await sword.getByRole('textbox').fill('2');
		await sword.getByRole('textbox').press('Tab');
		const stored = () => page.evaluate(() => JSON.parse(sessionStorage.getItem('tq-manager/launched-crafts')).inProgress[0].progress.made);
		await eventually(stored, { 'MAIN_SWORD|T4|E0': 2 });
		assert.deepEqual(problems, []);
		await page.close();
	});
});
