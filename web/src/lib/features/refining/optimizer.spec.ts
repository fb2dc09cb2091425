import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { catalogueTable, setCatalogueTable, type CatalogueEntry } from '$lib/domain/game-data/catalogue';
import { recipeTable, setRecipeTable, type RecipeEntry } from '$lib/domain/game-data/recipes';
import { recipeDetailOf, REFINING_DEFAULTS, rowFigures, type RefiningRow, type RefiningState } from './plan';
import { refiningPicks, saturationOf, type RefiningRequest } from './optimizer';

/** Four tier 2 and 3 refines of one ore each, 10 focus a refine. */
const IDS = ['T2_METALBAR', 'T2_LEATHER', 'T2_PLANKS', 'T3_CLOTH'];
const RAW: Record<string, string> = {
	T2_METALBAR: 'T2_ORE',
	T2_LEATHER: 'T2_HIDE',
	T2_PLANKS: 'T2_WOOD',
	T3_CLOTH: 'T3_FIBER'
};
const TABLE: Record<string, RecipeEntry> = Object.fromEntries(
	IDS.map((id) => [
		id,
		{
			levels: {
				'0': {
					focus: 10,
					amount: 1,
					itemValue: 0,
					craftingFame: 5,
					journalFame: 0,
					materials: [[RAW[id], 1, Number(id[1]), 0, 1]]
				}
			}
		} as RecipeEntry
	])
);

const row = (id: string, over: Partial<RefiningRow> = {}): RefiningRow => ({
	id,
	qty: 1,
	useFocus: false,
	craft: false,
	recipe: null,
	dailyBonus: null,
	updatedAt: 0,
	...over
});

/** A seeded generator, so a failing case can be run again. */
function random(seed: number) {
	let s = seed >>> 0;
	return () => (s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32;
}

/** Every way to take 0..max of each candidate row (one that gains at its max), within the focus budget: the best profit there is. */
function bruteBest(state: RefiningState, maxOf: Record<string, number>, budget: number): number {
	let best = 0;
	const rows = state.rows.filter(
		(r) => rowFigures(state, { ...r, qty: maxOf[r.id], useFocus: true }).metrics.profit > 0
	);
	const walk = (i: number, focus: number, profit: number) => {
		if (i === rows.length) return void (best = Math.max(best, profit));
		const r = rows[i];
		for (let q = 0; q <= (maxOf[r.id] ?? 0); q++) {
			const f = q ? rowFigures(state, { ...r, qty: q, useFocus: true }) : null;
			if (f && (!f.priced || focus + f.focus > budget)) break;
			walk(i + 1, focus + (f?.focus ?? 0), profit + (f ? Math.max(0, f.metrics.profit) : 0));
		}
	};
	walk(0, 0, 0);
	return best;
}

describe('the refining optimizer', () => {
	let saved: [ReturnType<typeof catalogueTable>, ReturnType<typeof recipeTable>];
	beforeEach(() => {
		saved = [catalogueTable(), recipeTable()];
		const entry = {
			tier: 2,
			enchantmentlevel: 0,
			weight: 1,
			itemValue: 0,
			maxQuality: 1,
			shopcategory: 'x',
			shopsubcategory1: 'refinedresources',
			shopsubcategory2: 'x'
		} satisfies CatalogueEntry;
		setCatalogueTable(Object.fromEntries(IDS.map((id) => [id, entry])));
		setRecipeTable(TABLE);
	});
	afterEach(() => {
		setCatalogueTable(saved[0] as Record<string, CatalogueEntry>);
		setRecipeTable(saved[1] as Record<string, RecipeEntry>);
	});

	it('fills a focus budget within it, leaving no easy refine and close to the best plan found by trying every quantity', () => {
		const next = random(20261217);
		const ratios: number[] = [];
		for (let run = 0; run < 40; run++) {
			const ids = IDS.slice(0, 2 + Math.floor(next() * 3));
			const sales: Record<string, number> = Object.fromEntries(ids.map((id) => [id, 5 + Math.floor(next() * 4)]));
			const state: RefiningState = {
				rows: ids.map((id) => row(id)),
				settings: { ...REFINING_DEFAULTS, stationFee: 0 },
				buyPrices: Object.fromEntries(ids.map((id) => [RAW[id], 10 + Math.floor(next() * 90)])),
				sellPrices: Object.fromEntries(ids.map((id) => [id, 20 + Math.floor(next() * 120)])),
				markets: {}
			};
			const budget = 10 * Math.floor(1 + next() * 20);
			const request: RefiningRequest = { mode: 'focus', targetFocus: budget, pct: 100, minDaily: 5, minShare: 0 };
			const picks = refiningPicks(state, request, (id) => sales[id] ?? 0);
			let focus = 0;
			let profit = 0;
			for (const [id, qty] of picks) {
				const f = rowFigures(state, { ...row(id), qty, useFocus: true });
				expect(qty, `run ${run}`).toBeLessThanOrEqual(sales[id]);
				expect(f.metrics.profit, `run ${run}`).toBeGreaterThan(0);
				focus += f.focus;
				profit += f.metrics.profit;
			}
			expect(focus, `run ${run}`).toBeLessThanOrEqual(budget);
			// Nothing easy is left: no candidate (a row that gains at what its item sells a day) could refine one
			// more within what the budget has left, at a profit.
			for (const r of state.rows) {
				const qty = picks.get(r.id) ?? 0;
				if (qty >= sales[r.id] || !(rowFigures(state, { ...r, qty: sales[r.id], useFocus: true }).metrics.profit > 0))
					continue;
				const now = qty ? rowFigures(state, { ...r, qty, useFocus: true }) : null;
				const more = rowFigures(state, { ...r, qty: qty + 1, useFocus: true });
				const fits = focus - (now?.focus ?? 0) + more.focus <= budget;
				expect(
					fits && more.metrics.profit > (now?.metrics.profit ?? 0) && more.metrics.profit > 0,
					`run ${run}: ${r.id} could take one more`
				).toBe(false);
			}
			// Refines are priced by the batch (the first refine gets nothing back), so filling by profit per focus
			// is not always the best plan there is, but it comes close; with room for everything each profitable row
			// takes all its item sells a day.
			const best = bruteBest(state, sales, budget);
			ratios.push(best > 0 ? profit / best : 1);
			const roomy = refiningPicks(state, { ...request, targetFocus: 1e9 }, (id) => sales[id] ?? 0);
			for (const r of state.rows)
				expect(roomy.get(r.id) ?? 0, `run ${run}`).toBe(
					rowFigures(state, { ...r, qty: sales[r.id], useFocus: true }).metrics.profit > 0 ? sales[r.id] : 0
				);
		}
		expect(Math.min(...ratios)).toBeGreaterThan(0.85);
		expect(ratios.reduce((a, b) => a + b) / ratios.length).toBeGreaterThan(0.95);
	});

	it('leaves out avoided tiers, rows selling under the minimum and rows without a sell price', () => {
		const state: RefiningState = {
			rows: IDS.map((id) => row(id)),
			settings: { ...REFINING_DEFAULTS, stationFee: 0 },
			buyPrices: { T2_ORE: 10, T2_HIDE: 10, T2_WOOD: 10, T3_FIBER: 10 },
			sellPrices: { T2_METALBAR: 100, T2_LEATHER: 100, T3_CLOTH: 100 },
			markets: {}
		};
		const sales: Record<string, number> = { T2_METALBAR: 8, T2_LEATHER: 4, T2_PLANKS: 50, T3_CLOTH: 8 };
		const picks = refiningPicks(
			state,
			{ mode: 'focus', targetFocus: 10_000, avoidTiers: [3], minShare: 0 },
			(id) => sales[id]
		);
		expect([...picks]).toEqual([['T2_METALBAR', 8]]);
		// Half the daily sales: 8 × 50 % = 4 refines.
		expect(
			refiningPicks(state, { mode: 'cost', targetCost: 1e9, pct: 50, minShare: 0 }, (id) => sales[id]).get('T3_CLOTH')
		).toBe(4);
	});

	it('details a refine: the ore the batch takes after returns, the ore the last refine gives back, the taxes', () => {
		const state: RefiningState = {
			rows: [row('T2_METALBAR', { qty: 10 })],
			settings: { ...REFINING_DEFAULTS, stationFee: 0, bonusCity: false },
			buyPrices: { T2_ORE: 40 },
			sellPrices: { T2_METALBAR: 100 },
			markets: {}
		};
		const f = rowFigures(state, state.rows[0]);
		const d = recipeDetailOf(state, f)!;
		// 15.2 % back without focus or city bonus: 10 − 9 × 0.152 → 9 ore bought, none back on the last refine.
		const rate = 0.152;
		expect(d.lines).toEqual([
			{
				id: 'T2_ORE',
				kind: 'raw',
				units: Math.ceil(10 - 9 * rate),
				unit: 40,
				total: Math.ceil(10 - 9 * rate) * 40,
				method: 'buy',
				saving: null
			}
		]);
		expect(d.leftovers).toEqual([]);
		expect(d.stationTax).toBe(0);
		expect(d.totalCost).toBeCloseTo(f.metrics.cost + f.metrics.marketTax, 9);
		expect(d.lines[0].total).toBe(f.metrics.cost);
	});

	it.each([
		[0, 10, 0, 'ok'],
		[5, 10, 50, 'ok'],
		[6, 10, 60, 'warn'],
		[10, 10, 100, 'warn'],
		[11, 10, 110, 'over'],
		[3, 7, 43, 'ok'],
		[5, 0, null, 'unknown']
	])('saturates %d a day against %d sold at %s %%, %s', (qty, sales, pct, level) =>
		expect(saturationOf(qty, sales)).toEqual({ pct, level })
	);
});
