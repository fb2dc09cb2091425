import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { catalogueTable, setCatalogueTable, type CatalogueEntry } from '$lib/domain/game-data/catalogue';
import { recipeTable, setRecipeTable, type RecipeEntry, type RawMaterial } from '$lib/domain/game-data/recipes';
import {
	inputPlan,
	parseRefinedId,
	rawPlan,
	recipeCosts,
	refinePlan,
	refineRecipesOf,
	requirements,
	type ChainContext
} from './chain';
import {
	addRows,
	readRefiningRows,
	readRefiningSettings,
	REFINING_DEFAULTS,
	rowFigures,
	shoppingListOf,
	summaryOf,
	type RefiningState
} from './plan';

const level = (materials: RawMaterial[], options?: { materials: RawMaterial[] }[]) => ({
	focus: 10,
	amount: 1,
	itemValue: 0,
	craftingFame: 5,
	journalFame: 0,
	materials,
	options
});
const TABLE: Record<string, RecipeEntry> = {
	T2_METALBAR: { levels: { '0': level([['T2_ORE', 1, 2, 0, 1]]) } },
	T3_METALBAR: {
		levels: {
			'0': level([
				['T3_ORE', 2, 3, 0, 1],
				['T2_METALBAR', 1, 2, 0, 1]
			])
		}
	},
	T4_METALBAR: {
		levels: {
			'0': level(
				[
					['T4_ORE', 2, 4, 0, 1],
					['T3_METALBAR', 1, 3, 0, 1]
				],
				[
					{
						materials: [
							['T4_ORE', 2, 4, 0, 1],
							['T3_METALBAR', 1, 3, 0, 1],
							['T4_FACTION_MOUNTAIN_TOKEN_1', 1, 4, 0, 0]
						]
					}
				]
			),
			'2': level([
				['T4_ORE@2', 2, 4, 2, 1],
				['T3_METALBAR', 1, 3, 0, 1]
			])
		}
	},
	'T4_ORE@1': { levels: {}, transmute: [{ from: 'T4_ORE', count: 1, silver: 100 }] },
	'T4_ORE@2': { levels: {}, transmute: [{ from: 'T4_ORE@1', count: 1, silver: 200 }] }
};

function ctx(prices: Record<string, number>, over: Partial<ChainContext> = {}): ChainContext {
	return {
		buyPrice: (id) => prices[id] ?? 0,
		useFocus: () => false,
		returnPct: () => 50,
		focusPerCraft: () => 10,
		recipeOf: refineRecipesOf,
		rawSourceOf: () => null,
		canRefine: () => true,
		stationFee: 0,
		discountPct: 0,
		memo: new Map(),
		...over
	};
}

describe('the refining chain', () => {
	let saved: [ReturnType<typeof catalogueTable>, ReturnType<typeof recipeTable>];
	beforeEach(() => {
		saved = [catalogueTable(), recipeTable()];
		setCatalogueTable(
			Object.fromEntries(
				['T2_METALBAR', 'T3_METALBAR', 'T4_METALBAR', 'T4_METALBAR@2'].map((id) => [
					id,
					{
						tier: 4,
						enchantmentlevel: 0,
						weight: 1,
						itemValue: 0,
						maxQuality: 1,
						shopcategory: 'x',
						shopsubcategory1: 'refinedresources',
						shopsubcategory2: 'x'
					} satisfies CatalogueEntry
				])
			)
		);
		setRecipeTable(TABLE);
	});
	afterEach(() => {
		setCatalogueTable(saved[0] as Record<string, CatalogueEntry>);
		setRecipeTable(saved[1] as Record<string, RecipeEntry>);
	});

	it('reads ids and recipes: tier 2 has no previous tier, a heart sheet is a heart recipe', () => {
		expect(parseRefinedId('T5_METALBAR@2')).toMatchObject({ tier: 5, enchant: 2 });
		expect([parseRefinedId('T3_METALBAR@1'), parseRefinedId('T9_METALBAR'), parseRefinedId('T4_ORE')]).toEqual([
			null,
			null,
			null
		]);
		expect(refineRecipesOf('T2_METALBAR')[0].previous).toBeNull();
		expect(refineRecipesOf('T4_METALBAR').map((r) => r.kind)).toEqual(['standard', 'heart']);
	});

	it('buys the previous tier at a price equal to refining it, refines it when dearer', () => {
		// T3 bar by refining: (3 ore × 2 + 1 T2 bar (2 ore, halved: 1) ) × 0.5 … with 50 % return.
		const prices = { T2_ORE: 2, T3_ORE: 3, T2_METALBAR: 1000 };
		const refine = refinePlan('T3_METALBAR', ctx(prices))!.unit;
		expect(refine).toBe((3 * 2 + 1 * 1) * 0.5);
		expect(inputPlan('T3_METALBAR', ctx({ ...prices, T3_METALBAR: refine }))).toEqual({ unit: refine, method: 'buy' });
		expect(inputPlan('T3_METALBAR', ctx({ ...prices, T3_METALBAR: refine + 1 }))).toEqual({
			unit: refine,
			method: 'craft'
		});
	});

	it('a tier always bought is bought even when refining is cheaper; unpriced, the row is incomplete', () => {
		const prices = { T2_ORE: 2, T3_ORE: 3, T4_ORE: 4, T3_METALBAR: 50 };
		const never = ctx(prices, { canRefine: (id) => !id.startsWith('T3_') });
		expect(inputPlan('T3_METALBAR', never)).toEqual({ unit: 50, method: 'buy' });
		const unpriced = ctx({ ...prices, T3_METALBAR: 0 }, { canRefine: (id) => !id.startsWith('T3_') });
		expect(refinePlan('T4_METALBAR', unpriced)!.method).toBe('missing');
		expect(requirements([{ id: 'T4_METALBAR', qty: 1 }], unpriced).missing).toBe(true);
	});

	it('a transmutation chain counts silver at each step and buys only the base resource', () => {
		const c = ctx({ T4_ORE: 10, 'T4_ORE@1': 1000, 'T4_ORE@2': 5000, T3_METALBAR: 1 });
		const plan = rawPlan('T4_ORE@2', c);
		const step1 = Math.round(100 * 1.156);
		const step2 = Math.round(200 * 1.156);
		expect(plan).toMatchObject({ method: 'transmute', from: 'T4_ORE@1', unit: 10 + step1 + step2 });
		const req = requirements([{ id: 'T4_METALBAR@2', qty: 1 }], c);
		expect([...req.buy]).toEqual([
			['T4_ORE', 2],
			['T3_METALBAR', 1]
		]);
		expect(req.silver).toBe(2 * step2 + 2 * step1);
		// A chosen source that is no longer an option falls back to the cheapest.
		expect(
			rawPlan('T4_ORE@2', ctx({ T4_ORE: 10, 'T4_ORE@1': 1000 }, { rawSourceOf: () => 'transmute:T9_GONE' })).method
		).toBe('transmute');
	});

	it('hearts are never reduced by the return; raw and previous tier are', () => {
		const c = ctx({ T4_ORE: 10, T3_METALBAR: 20, T4_FACTION_MOUNTAIN_TOKEN_1: 300 }, { kindOf: () => 'heart' });
		const heart = recipeCosts('T4_METALBAR', c).find((r) => r.recipe.kind === 'heart')!;
		expect(heart.unit).toBe((2 * 10 + 20) * 0.5 + 300);
		const req = requirements([{ id: 'T4_METALBAR', qty: 10 }], c);
		// 10 crafts: ore 20 − 18 × 0.5 = 11, bars 10 − 9 × 0.5 = 5.5 → 6, hearts 10 in full.
		expect(Object.fromEntries(req.buy)).toEqual({ T4_ORE: 11, T3_METALBAR: 6, T4_FACTION_MOUNTAIN_TOKEN_1: 10 });
		expect(Object.fromEntries(req.leftover)).toEqual({ T4_ORE: 1, T3_METALBAR: 1 });
	});

	it('rows: added by type, tier and enchantment, figured, summed and listed', () => {
		const rows = addRows([], ['ORE'], [2, 3, 4], [0, 2], 1);
		expect(rows.map((r) => r.id)).toEqual(['T2_METALBAR', 'T3_METALBAR', 'T4_METALBAR', 'T4_METALBAR@2']);
		expect(readRefiningRows([{ id: 'T4_METALBAR', qty: 0 }, { id: 'T4_METALBAR' }, { id: 'T4_ORE' }])).toEqual([
			expect.objectContaining({ id: 'T4_METALBAR', qty: 1, craft: true })
		]);
		const state: RefiningState = {
			rows: rows.map((r) => ({ ...r, craft: true })),
			settings: { ...REFINING_DEFAULTS, stationFee: 0 },
			buyPrices: { T2_ORE: 2, T3_ORE: 3, T4_ORE: 4 },
			sellPrices: { T4_METALBAR: 100 },
			markets: {}
		};
		const figures = state.rows.map((r) => rowFigures(state, r));
		const t4 = figures.find((f) => f.row.id === 'T4_METALBAR')!;
		expect(t4.priced).toBe(true);
		expect(t4.metrics.profit).toBeCloseTo(t4.metrics.netRevenue + t4.metrics.netLeftoverRevenue - t4.metrics.cost, 9);
		expect(t4.focused).not.toBeNull();
		const summary = summaryOf(figures, state.settings);
		expect(summary.missing).toBe(3);
		const list = shoppingListOf(state, figures);
		expect(list.missing).toBe(true);
		expect(list.steps.map((s) => s.id)).toEqual(['T2_METALBAR', 'T3_METALBAR', 'T4_METALBAR', 'T4_METALBAR@2']);
	});

	it('lists the refine steps per item and focus flag: a focus row apart from the same item lower in a chain', () => {
		const state: RefiningState = {
			rows: [
				{ id: 'T3_METALBAR', qty: 20, useFocus: true, craft: true, recipe: null, dailyBonus: null, updatedAt: 0 },
				{ id: 'T4_METALBAR', qty: 20, useFocus: false, craft: true, recipe: null, dailyBonus: null, updatedAt: 0 }
			],
			settings: { ...REFINING_DEFAULTS, stationFee: 0 },
			buyPrices: { T2_ORE: 2, T3_ORE: 3, T4_ORE: 4 },
			sellPrices: {},
			markets: {}
		};
		const figures = state.rows.map((r) => rowFigures(state, r));
		// At the royal city's 36.7 %, 20 T4 bars take 20 − 19 × 0.367 = 13.03 → 14 T3 bars, refined without
		// focus, which take 14 − 13 × 0.367 = 9.23 → 10 T2 bars; the 20 focused T3 bars (53.9 %) take
		// 20 − 19 × 0.539 = 9.76 → 10.
		expect(shoppingListOf(state, figures).steps).toEqual([
			{ id: 'T2_METALBAR', crafts: 20, focus: false },
			{ id: 'T3_METALBAR', crafts: 14, focus: false },
			{ id: 'T3_METALBAR', crafts: 20, focus: true },
			{ id: 'T4_METALBAR', crafts: 20, focus: false }
		]);
		// Only the focus row's own 20 refines cost focus, 10 each; a chain without focus costs 0, not -0.
		expect(figures.map((f) => f.focus)).toEqual([200, 0]);
		expect(Object.is(figures[1].focus, 0)).toBe(true);
	});
});

describe('stored refining settings', () => {
	it.each([
		{ what: 'nothing stored', stored: undefined, read: {} },
		{ what: 'a list', stored: [{ bonusCity: false }], read: {} },
		{
			what: 'every field of the wrong type',
			stored: {
				bonusCity: 'no',
				dailyBonus: 15,
				applyDailyBonus: 1,
				stationFee: '5',
				discountPct: NaN,
				avgDays: 2.5,
				sources: ['x'],
				noRefineTiers: 'T4',
				columns: true
			},
			read: {}
		},
		{
			what: 'values kept, numbers brought into bounds',
			stored: {
				bonusCity: false,
				dailyBonus: 20,
				applyDailyBonus: true,
				stationFee: 5000,
				discountPct: -5,
				avgDays: 400,
				columns: { dailyBonus: true }
			},
			read: {
				bonusCity: false,
				dailyBonus: 20,
				applyDailyBonus: true,
				stationFee: 1000,
				discountPct: 0,
				avgDays: 400,
				columns: { dailyBonus: true }
			}
		},
		{ what: 'no days below one', stored: { avgDays: 0 }, read: {} },
		{
			what: 'sources of text up to 80 characters, tiers 2 to 8 that are whole',
			stored: {
				sources: { T4_PLANKS: 'T4_WOOD', T5_PLANKS: 5, T6_PLANKS: 'x'.repeat(81) },
				noRefineTiers: [1, 2, 4.5, 8, 9, '3']
			},
			read: { sources: { T4_PLANKS: 'T4_WOOD' }, noRefineTiers: [2, 8] }
		}
	])('reads back $what', ({ stored, read }) => {
		expect(readRefiningSettings(stored)).toEqual({ ...REFINING_DEFAULTS, ...read });
	});
});
