// Opens a live page in Chromium with the fake shell and a capture already running, and sends messages on
// the capture channel the page subscribed with; a snapshot moves the page's clock to its time.
import { skipFirstRunSetup } from './browser.js';

/**
 * `storage` is put in the tab's session storage before the page loads; `ready` is the locator the page
 * shows once it has taken up the running capture; `init` is a further script run after the fake shell's,
 * given `initArg`.
 */
export async function openCapturePage(
	browser,
	fakeShellScript,
	url,
	{ width = 1440, height = 900, colorScheme = 'light', clock, storage = {}, ready, init, initArg }
) {
	const page = await browser.context.newPage();
	await page.setViewportSize({ width, height });
	await page.emulateMedia({ colorScheme });
	const problems = [];
	page.on('console', (message) => {
		if (message.type() === 'error') problems.push(`console: ${message.text()}`);
	});
	page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
	await page.clock.setFixedTime(new Date(clock));
	await page.addInitScript(fakeShellScript);
	await page.addInitScript(() => {
		const fake = window.__fakeShell;
		fake.on('subscribe_capture', { running: true, device: 'lo' });
		for (const command of ['set_private_mode', 'set_keep_meter_across_zones', 'set_pvp_settings'])
			fake.on(command, null);
	});
	if (init) await page.addInitScript(init, initArg);
	await page.addInitScript((entries) => {
		for (const [key, value] of Object.entries(entries)) sessionStorage.setItem(key, JSON.stringify(value));
	}, storage);
	await skipFirstRunSetup(page);
	await page.goto(url);
	await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
	await page.waitForFunction(() => window.__fakeShell.callsOf('subscribe_capture').length === 1);
	await page.locator(ready).waitFor();
	return { page, problems };
}

/**
 * The message goes to the newest subscription: a snapshot that moves the clock far ahead can make the
 * page's watchdog think the channel went silent and subscribe again, and the old channel is then ignored.
 */
export async function sendOnCapture(page, message) {
	const at = message.snapshot?.session?.lastAt;
	if (typeof at === 'number') await page.clock.setFixedTime(new Date(at));
	return page.evaluate((payload) => {
		const fake = window.__fakeShell;
		fake.send(fake.channelOf(fake.callsOf('subscribe_capture').at(-1).args.onEvent), payload);
	}, message);
}
