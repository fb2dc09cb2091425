// The desktop program's start with a large local store against an empty one, side by side in one run: the
// start page's first contentful paint (median of several fresh loads) when the store holds 1,000 saved Live
// sessions (each with a 200-row meter) and 10,000 flip lots, and when it holds nothing. The fake shell answers
// the local store's commands from the page itself, so its own work (which the program does in another
// process) counts against the full store: the figure is an upper bound. Run after `npm run build`.
import { fileURLToPath } from 'node:url';
import { buildFakeShellScript, launchBrowser, skipFirstRunSetup } from '../browser.js';
import { startStaticServer } from '../static-server.js';

const root = process.env.TQ_BENCH_ROOT ?? fileURLToPath(new URL('../../build', import.meta.url));
const RUNS = Number(process.env.TQ_BENCH_RUNS ?? 9);
const SESSIONS = 1000;
const METER_ROWS = 200;
const FLIP_LOTS = 10000;
const NOW = Date.UTC(2026, 11, 17, 12, 0, 0);

/** The flip lots' tab copy: [id, {data, version, updatedAt}] pairs, as the collection keeps them. */
function flipLots() {
	const pairs = [];
	for (let i = 0; i < FLIP_LOTS; i++) {
		const at = NOW - i * 60000;
		pairs.push([
			`lot_${i.toString(36)}`,
			{
				data: {
					itemId: `T${4 + (i % 5)}_BAG@${i % 4}`,
					quality: 1 + (i % 5),
					quantity: 1 + (i % 9),
					boughtAt: at,
					price: 1000 + i,
					city: 'Martlock',
					listings: [],
					sales: []
				},
				version: null,
				updatedAt: at
			}
		]);
	}
	return JSON.stringify(pairs);
}

/**
 * A backing for the fake's local store made in the page: the flip lots' text handed in, each saved session
 * made when it is first read (as the program reads it from its database), the rest empty.
 */
function generatedStore({ lots, sessions, meterRows, now }) {
	const keys = [];
	if (lots) keys.push('tq-manager/data/flip-lots/flip-lots');
	for (let i = 0; i < sessions; i++) keys.push(`tq-manager.live-sessions/r/s${now - (i + 1) * 3600000}`);
	const made = new Map();
	const session = (key) => {
		const startedAt = Number(key.slice(key.lastIndexOf('/s') + 2));
		const meter = [];
		for (let r = 0; r < meterRows; r++) {
			meter.push({
				name: `Player${r}`,
				guild: `Guild${r % 7}`,
				alliance: '',
				weapon: 'T6_MAIN_SWORD',
				damage: 100000 - r * 50,
				healing: r * 10,
				combatS: 600,
				spells: { Slash: 4000, Cleave: 2000, Rend: 900 },
				consumables: {}
			});
		}
		return JSON.stringify({
			id: `s${startedAt}`,
			startedAt,
			endedAt: startedAt + 3000000,
			segments: [
				{
					startedAt,
					endedAt: startedAt + 3000000,
					durationS: 3000,
					pausedS: 0,
					player: 'Player0',
					zones: ['Thetford'],
					fame: 250000,
					silver: 40000,
					fights: 40,
					kills: 120,
					deaths: 1,
					damageDone: 3000000,
					detail: {
						meter,
						loot: [],
						fightLog: [],
						pvpFights: [],
						conquerorByZone: [],
						standingByZone: [],
						smugglersStandingByZone: [],
						countersByZone: []
					}
				}
			],
			prices: {},
			pricing: 'average',
			pricedAt: startedAt + 3000000
		});
	};
	const values = new Map();
	return {
		get length() {
			return keys.length + values.size;
		},
		key: (i) => (i < keys.length ? keys[i] : ([...values.keys()][i - keys.length] ?? null)),
		getItem(key) {
			if (values.has(key)) return values.get(key);
			if (key === 'tq-manager/data/flip-lots/flip-lots') return lots;
			if (!key.startsWith('tq-manager.live-sessions/') || !keys.includes(key)) return null;
			if (!made.has(key)) made.set(key, session(key));
			return made.get(key);
		},
		setItem: (key, value) => void values.set(key, value),
		removeItem: (key) => void values.delete(key)
	};
}

async function openPage(browser, script, path, store) {
	const context = await browser.context.browser()?.newContext?.();
	const tab = context ? await context.newPage() : await browser.context.newPage();
	await tab.addInitScript(
		({ generator, store }) => {
			window.__benchStore = new Function(`return (${generator})`)()(store);
		},
		{ generator: generatedStore.toString(), store }
	);
	await tab.addInitScript(script);
	await tab.addInitScript(() => {
		const fake = window.__fakeShell;
		fake.on('subscribe_capture', { running: false, device: null });
		for (const command of ['set_private_mode', 'set_keep_meter_across_zones', 'set_pvp_settings', 'list_pending'])
			fake.on(command, command === 'list_pending' ? [] : null);
	});
	await skipFirstRunSetup(tab);
	const cdp = await tab.context().newCDPSession(tab);
	await cdp.send('Performance.enable');
	await tab.goto(path);
	return { tab, context, cdp };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const server = await startStaticServer(root);
const browser = await launchBrowser();
try {
	const script = await buildFakeShellScript({ localStore: 'window.__benchStore' });
	const lots = flipLots();
	const stores = {
		empty: { lots: null, sessions: 0, meterRows: METER_ROWS, now: NOW },
		full: { lots, sessions: SESSIONS, meterRows: METER_ROWS, now: NOW }
	};
	const paints = { empty: [], full: [] };
	const work = { empty: [], full: [] };
	// Alternating loads (A B B A), so that a busier moment of the machine, or a cache warmed by the load
	// before, falls on both sides alike.
	for (let i = 0; i < RUNS; i++) {
		for (const name of i % 2 === 0 ? ['empty', 'full'] : ['full', 'empty']) {
			const { tab, context, cdp } = await openPage(browser, script, `${server.origin}/crafting`, stores[name]);
			await tab.locator('[data-slot="tool-frame"][data-state="loaded"]').waitFor();
			const { metrics } = await cdp.send('Performance.getMetrics');
			work[name].push((metrics.find((m) => m.name === 'TaskDuration')?.value ?? NaN) * 1000);
			const paint = await tab.evaluate(() => {
				const entry =
					performance.getEntriesByName('first-contentful-paint')[0] ?? performance.getEntriesByName('first-paint')[0];
				return entry ? entry.startTime : NaN;
			});
			paints[name].push(paint);
			await tab.close();
			await context?.close();
		}
	}
	const empty = median(paints.empty);
	const full = median(paints.full);
	console.log(
		`local store: ${SESSIONS} saved Live sessions (${METER_ROWS}-row meters), ${FLIP_LOTS} flip lots (${(lots.length / 1024 / 1024).toFixed(1)} MiB)`
	);
	console.log(
		`start page /crafting first contentful paint: empty store ${empty.toFixed(1)} ms, full store ${full.toFixed(1)} ms, later by ${(full - empty).toFixed(1)} ms (median of ${RUNS})`
	);
	const [workEmpty, workFull] = [median(work.empty), median(work.full)];
	console.log(
		`start page /crafting main-thread work until the tool shows: empty store ${workEmpty.toFixed(1)} ms, full store ${workFull.toFixed(1)} ms, more by ${(workFull - workEmpty).toFixed(1)} ms (median of ${RUNS})`
	);
} finally {
	await browser.close();
	await server.close();
}
