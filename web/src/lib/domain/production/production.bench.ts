// Prices the full-size world's whole recipe table (every craftable item at every enchantment, sold plain and
// with rerolls to each quality) and prints items per second. Run with `npm run bench:production`.
import { bench, describe } from 'vitest';
import { baseIdOf, tierOf } from '$lib/domain/game-data/item-ids';
import { installFullWorld } from './full-world';
import { optimize, type OptimizerItem } from './optimizer';
import { profitFor } from './profit';
import type { CraftRow, PriceOf, ProfitOptions } from './types';

const { items, recipes } = installFullWorld();
// A planner's price store hands out the records it keeps; so does this one.
const records = new Map(
	Object.entries(items).map(([id, item]) => [id, { manual: Math.max(1, item.itemValue) * 3, buyType: 'Sell Order' }])
);
const price: PriceOf = (id) => records.get(id);
const rows: CraftRow[] = [];
for (const [id, recipe] of Object.entries(recipes)) {
	for (const level of Object.keys(recipe.levels)) {
		rows.push({
			base: baseIdOf(id).replace(/^T\d+_/, ''),
			tier: tierOf(id),
			enchant: Number(level),
			qty: 10,
			returnRate: 43.5,
			useFocus: true,
			journal: true,
			sellCity: 'city',
			sellType: 'Sell Order',
			offMarket: false,
			sellPrice: Math.max(1, items[id]?.itemValue ?? 10) * 40,
			craftTax: 300
		});
	}
}
const journalPrices = { empty: 1000, full: 8000, fullType: 'Sell Order' };
const journalPriceOf = () => journalPrices;
const variants: ProfitOptions[] = [
	{ journalPriceOf, food: { priceOf: price } },
	...[1, 2, 3, 4].map((q) => ({ journalPriceOf, reroll: { targetQuality: q } }))
];

function priceAll(): number {
	let sum = 0;
	for (const options of variants) for (const row of rows) sum += profitFor(row, price, options).profit;
	return sum;
}

priceAll();
const times: number[] = [];
for (let i = 0; i < 7; i++) {
	const start = performance.now();
	priceAll();
	times.push(performance.now() - start);
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
const priced = rows.length * variants.length;
console.log(
	`full-size recipe table: ${rows.length} recipes × ${variants.length} variants = ${priced} rows priced in ${median.toFixed(1)} ms ` +
		`(median of ${times.length}), ${Math.round(priced / (median / 1000)).toLocaleString('en')} rows per second; ` +
		`one pass over the table ${(median / variants.length).toFixed(1)} ms`
);

// The optimizer over the whole table: each row sized at 20 crafts, ranked by profit per focus.
const optimizerItems: OptimizerItem[] = rows.map((row, i) => {
	const m = profitFor({ ...row, qty: 20 }, price, variants[0]);
	return {
		id: String(i),
		maxQty: 20,
		unitProfit: m.profit / 20,
		profitPct: m.profitPct,
		unitFocus: m.focus / 20,
		unitWeight: m.weight / 20,
		unitCost: m.totalCost / 20,
		profitFor: (qty) => profitFor({ ...row, qty }, price, variants[0]).profit
	};
});
const fills: number[] = [];
let picked = 0;
for (let i = 0; i < 7; i++) {
	const start = performance.now();
	picked = optimize(optimizerItems, { mode: 'focus', targetFocus: 300000, minShare: 1 }).size;
	fills.push(performance.now() - start);
}
fills.sort((a, b) => a - b);
console.log(
	`optimizer: budget fill over ${optimizerItems.length} rows in ${fills[3].toFixed(1)} ms (median of 7), ${picked} crafts picked`
);

describe('production core', () => {
	bench(
		'price the full-size recipe table',
		() => {
			priceAll();
		},
		{ iterations: 5, time: 0 }
	);
});
