// Speed of the live store and the PvE page in headless Chromium: a big capture session (every list at its
// cut) arrives ten times a second through the fake shell. Prints the script time per snapshot, the frames
// dropped at 60 Hz and the heap growth; asserts nothing.
import { fileURLToPath } from 'node:url';
import { buildFakeShellScript, launchBrowser } from '../browser.js';
import { startStaticServer } from '../static-server.js';

const root = fileURLToPath(new URL('../../build', import.meta.url));
const SECONDS = Number(process.env.TQ_BENCH_SECONDS ?? 60);
const PER_SECOND = 10;

const server = await startStaticServer(root);
const browser = await launchBrowser();
try {
	const page = await browser.context.newPage();
	await page.setViewportSize({ width: 1440, height: 900 });
	await page.addInitScript(await buildFakeShellScript());
	await page.addInitScript(() => {
		const fake = window.__fakeShell;
		fake.on('subscribe_capture', { running: true, device: 'lo' });
		for (const command of ['set_private_mode', 'set_keep_meter_across_zones', 'set_pvp_settings']) fake.on(command, null);
	});
	await page.goto(`${server.origin}/live/pve`);
	await page.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
	await page.waitForFunction(() => window.__fakeShell.callsOf('subscribe_capture').length === 1);
	const cdp = await page.context().newCDPSession(page);
	await cdp.send('Performance.enable');
	const metric = async (name) => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
	const heap = async () => {
		await cdp.send('HeapProfiler.collectGarbage');
		return metric('JSHeapUsedSize');
	};

	// One warm-up second, so that the first render and lazy chunks are not counted.
	const feed = (seconds) =>
		page.evaluate(
			async ({ seconds, perSecond }) => {
				const fake = window.__fakeShell;
				const channel = fake.channelOf(fake.callsOf('subscribe_capture')[0].args.onEvent);
				const started = 1_800_000_000_000;
				let step = (window.__benchStep ??= 0);
				const snapshot = (n) => {
					const at = started + n * 100;
					const spells = (damage) => Array.from({ length: 30 }, (_, i) => ({ id: i === 0 ? -1 : i, name: `Spell ${i}`, value: damage / (i + 2) }));
					return {
						session: { player: 'Player 0', guild: 'Guild 0', alliance: null, zone: '0004', zoneName: 'Thetford', startedAt: started, lastAt: at, durationS: n / 10, scopeResetAt: {} },
						party: Array.from({ length: 20 }, (_, i) => `Player ${i}`),
						openWorldMeter: Array.from({ length: 200 }, (_, i) => {
							const damage = (200 - i) * 1000 + n * (i + 1);
							return {
								source: { id: i + 1, name: `Player ${i}`, kind: 'player', guild: `Guild ${i % 5}`, alliance: null },
								weapon: 'T4_MAIN_SWORD', damage, healing: damage / 10, healingReceived: 0, dps: 0,
								spells: spells(damage), consumables: Array.from({ length: 10 }, (_, c) => ({ id: 500 + c, name: `Food ${c}`, value: c + 1 }))
							};
						}),
						damageMeter: [],
						currentFight: { startedAt: at - 5000, durationS: 5, mainTarget: { name: 'T5_MOB_FOREST_WOLF' }, kills: 1, fame: 10 },
						fights: Array.from({ length: 100 }, (_, i) => ({ startedAt: started + i * 1000, durationS: 30, mainTarget: { name: `T4_MOB_BEAST_${i}` }, kills: 2, fame: 100, fameCredits: 3 })),
						lootLog: Array.from({ length: 1000 }, (_, i) => ({ seq: i + 1, at: started + i, looter: `Player ${i % 20}`, from: 'MOB', itemId: i % 7 ? 'T4_BAG' : 'T4_SILVERBAG_NONTRADABLE', name: 'Bag', quantity: 1, silver: false, zone: '0004', source: 'mob' })),
						pvpFights: [],
						decoder: { messages: n * 100, unnamed: 0, events: n * 10 }
					};
				};
				const frames = [];
				let running = true;
				const onFrame = (t) => {
					frames.push(t);
					if (running) requestAnimationFrame(onFrame);
				};
				requestAnimationFrame(onFrame);
				let script = 0;
				const count = seconds * perSecond;
				for (let i = 0; i < count; i++) {
					const message = { type: 'snapshot', snapshot: snapshot(step++) };
					const began = performance.now();
					fake.send(channel, message);
					// The store applies the message at once; the page's effects run before the next frame.
					await new Promise((resolve) => requestAnimationFrame(() => resolve()));
					script += performance.now() - began;
					await new Promise((resolve) => setTimeout(resolve, 1000 / perSecond - 1));
				}
				running = false;
				window.__benchStep = step;
				let dropped = 0;
				for (let i = 1; i < frames.length; i++) dropped += Math.max(0, Math.round((frames[i] - frames[i - 1]) / (1000 / 60)) - 1);
				return { count, script, frames: frames.length, dropped };
			},
			{ seconds, perSecond: PER_SECOND }
		);

	await feed(1);
	const heapBefore = await heap();
	const scriptBefore = await metric('ScriptDuration');
	const run = await feed(SECONDS);
	const scriptAfter = await metric('ScriptDuration');
	const heapAfter = await heap();
	const perSnapshot = ((scriptAfter - scriptBefore) * 1000) / run.count;
	console.log(`live store, ${run.count} snapshots of 200 meter rows, 100 fights, 1000 pickups over ${SECONDS} s`);
	console.log(`  script time per snapshot (Chromium's script duration): ${perSnapshot.toFixed(2)} ms`);
	console.log(`  send-to-next-frame per snapshot (includes layout and paint): ${(run.script / run.count).toFixed(2)} ms`);
	console.log(`  frames: ${run.frames}, dropped at 60 Hz: ${run.dropped}`);
	console.log(`  heap after GC: ${(heapBefore / 1e6).toFixed(1)} MB -> ${(heapAfter / 1e6).toFixed(1)} MB (${((heapAfter - heapBefore) / 1e6).toFixed(2)} MB)`);
	await page.close();
} finally {
	await browser.close();
	await server.close();
}
