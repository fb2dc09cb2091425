// Speed of the market tools' and the dashboard's pure models in Node: the flip positions and summary
// recomputed after one new journal event over 10,000 lots holding 100,000 events, and the dashboard's
// sessions summed for a period. Prints figures; asserts nothing.
import { build } from 'esbuild';
import { fileURLToPath } from 'node:url';

const RUNS = Number(process.env.TQ_BENCH_RUNS ?? 25);
const src = (path) => fileURLToPath(new URL(`../../${path}`, import.meta.url));

/** Bundles a TypeScript module of the page into memory and imports it. */
async function load(path) {
	const out = await build({
		entryPoints: [src(path)],
		bundle: true,
		format: 'esm',
		platform: 'node',
		write: false,
		logLevel: 'error'
	});
	return import(`data:text/javascript;base64,${Buffer.from(out.outputFiles[0].text).toString('base64')}`);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function time(fn) {
	const times = [];
	for (let i = 0; i < RUNS; i++) {
		const start = performance.now();
		fn(i);
		times.push(performance.now() - start);
	}
	return median(times);
}

const lots = await load('src/lib/domain/flips/lots.ts');
const figures = await load('src/lib/domain/flips/figures.ts');

// A deterministic book: 10,000 lots over 500 items in 4 cities, each with about ten events.
let seed = 7;
const rand = () => (seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff;
const T0 = Date.UTC(2026, 0, 1);
const cities = ['martlock', 'lymhurst', 'thetford', 'bridgewatch'];
const book = [];
let events = 0;
for (let i = 0; i < 10_000; i++) {
	const at = T0 + i * 60_000;
	let lot = lots.createLot({
		id: `lot-${i}`,
		itemId: `T${4 + (i % 5)}_ITEM_${i % 100}`,
		quality: 1 + (i % 3),
		quantity: 20,
		buy: { kind: 'buyOrder', unitPrice: 1000 + Math.floor(rand() * 500), city: cities[i % 4], at },
		source: 'capture'
	});
	const journal = [
		{ type: 'buyReprice', to: 1100, open: 20 },
		{ type: 'fill', quantity: 5 },
		{ type: 'fill', quantity: 5 },
		{ type: 'fill', quantity: 10 },
		{ type: 'list', orderId: `s${i}`, quantity: 12, unitPrice: 1600 },
		{ type: 'listingMove', moves: [{ listingId: `lot-${i}/4`, to: 1550, open: 12 }] },
		{
			type: 'sale',
			kind: 'sellOrder',
			unitPrice: 1550,
			quantity: 4,
			city: cities[i % 4],
			premium: true,
			impliesFilled: true
		},
		{
			type: 'sale',
			kind: 'sellOrder',
			unitPrice: 1550,
			quantity: 4,
			city: cities[(i + 1) % 4],
			premium: true,
			impliesFilled: true
		},
		{
			type: 'sale',
			kind: 'instantSell',
			unitPrice: 1400,
			quantity: i % 2 ? 12 : 3,
			city: '',
			premium: false,
			impliesFilled: true
		},
		{ type: 'writeOff', quantity: i % 3 === 0 ? 1 : 0 }
	];
	journal.forEach((effect, k) => {
		const next = lots.applyEffect(lot, effect, at + (k + 1) * 600_000, `lot-${i}/${k}`);
		if (next !== lot) events++;
		lot = next;
	});
	events += 1; // the purchase itself
	book.push(lot);
}
const open = book.filter(lots.isOpen).length;

const premium = true;
const now = T0 + 10_000 * 60_000 + 86_400_000;
const market = () => 1500;
function recompute(current) {
	const positions = figures.groupPositions(current);
	const shown = figures.openPositions(positions);
	let capital = 0;
	for (const p of shown) capital += figures.positionFigures(p, { premium, marketPrice: market, now }).capital;
	const week = figures.flipStats(current, premium, { since: now - 7 * 86_400_000, until: now, positions });
	const month = figures.flipStats(current, premium, { since: now - 30 * 86_400_000, until: now, positions });
	return capital + week.realized + month.returnPerDayPct;
}

recompute(book);
const afterOneEvent = time((i) => {
	const index = (i * 7919) % book.length;
	const updated = book.slice();
	updated[index] = lots.applyEffect(book[index], { type: 'writeOff', quantity: 1 }, now, `bench-${i}`);
	recompute(updated);
});
console.log(
	`flips: ${book.length} lots (${open} open) with ${events} journal events: positions, figures and summary ` +
		`after one new event ${afterOneEvent.toFixed(2)} ms (median of ${RUNS}; aim < 16 ms)`
);

// Dashboard: 1,000 saved sessions summed into the day buckets of a "90 days" period (time zone with daylight
// saving), the period and its buckets worked out afresh each time as the page does on every change.
const periods = await load('src/lib/domain/live/sessions/periods.ts');
const sessionNow = Date.UTC(2026, 4, 20, 15);
const sessions = Array.from({ length: 1000 }, (_, i) => ({
	startedAt: sessionNow - Math.floor(rand() * 100 * 86_400_000),
	gains: 1000 + i
}));
const dashboard = time(() => {
	const p = periods.presetPeriod('90d', sessionNow, 'Europe/Berlin');
	const { buckets } = periods.buckets(p.from, p.to, p.tz);
	periods.sumByBucket(
		sessions,
		buckets,
		p.to,
		(s) => s.startedAt,
		(s) => s.gains
	);
});
console.log(
	`dashboard: ${sessions.length} saved sessions summed for "90 days" ${dashboard.toFixed(2)} ms (median of ${RUNS}; aim < 50 ms)`
);
