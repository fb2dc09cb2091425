import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setCatalogueTable, catalogueTable, type CatalogueEntry } from '$lib/domain/game-data/catalogue';
import { recipeSheets, recipeTable, setRecipeTable, type RecipeEntry } from '$lib/domain/game-data/recipes';
import { useFixtureWorld } from '$lib/domain/production/fixture';
import { addRecipes, MAX_ROWS, readRows, RECIPE_ROW_DEFAULTS, rowIdOf, type RecipeRow } from './rows';
import {
	chooseSheet,
	craftCostEvaluator,
	MAX_CHAIN_DEPTH,
	priceSheet,
	purchasesOf,
	SUB_CRAFT_DEFAULTS
} from './sheets';
import { planOf, type PlannerState } from './plan';
import { CRAFT_SETTINGS_DEFAULTS, qualityFoodPoints, readSettings } from './settings';
import { withDailyBonus } from './daily-bonus';
import { trackedLaunch, trackingView } from './tracking';
import { craftingSetContent, loadCraftingSet } from './sets';
import { readPlannerState } from './planner.svelte';
import { swordRow } from './fixture';

const station = { craftInHideout: false, quality: 1, craftLevel: 1 };
const level = (
	materials: [string, number, number, number, 0 | 1][],
	extra: Partial<RecipeEntry['levels'][string]> = {}
) => ({
	focus: 10,
	amount: 1,
	itemValue: 100,
	craftingFame: 10,
	journalFame: 0,
	materials,
	...extra
});

describe('crafting rows', () => {
	let restore: () => void;
	beforeEach(() => (restore = useFixtureWorld()));
	afterEach(() => restore());

	it('adds the closest tier to 4 without filters, skips rows already there and items without recipes', () => {
		const family = { baseId: 'MAIN_SWORD', name: 'Sword', tiers: [4, 5], category: 'weapons', subcategory: 'sword' };
		const first = addRecipes([], [family, { ...family, baseId: 'NO_SUCH' }], {}, station, 1);
		expect(first.added).toBe(1);
		expect(first.rows[0]).toMatchObject({ id: 'MAIN_SWORD|T4|E0', qty: 10, craft: false, returnRate: 24.8 });
		expect(addRecipes(first.rows, [family], {}, station, 2).added).toBe(0);
	});

	it('stops at the row cap: 30 families of 8 variants add 210 rows', () => {
		const catalogue: Record<string, CatalogueEntry> = {};
		const recipes: Record<string, RecipeEntry> = {};
		const families = Array.from({ length: 30 }, (_, f) => {
			for (let tier = 4; tier <= 7; tier++) {
				const id = `T${tier}_THING${f}`;
				catalogue[id] = {
					tier,
					enchantmentlevel: 0,
					weight: 1,
					itemValue: 10,
					maxQuality: 1,
					shopcategory: 'x',
					shopsubcategory1: 'x',
					shopsubcategory2: 'x',
					craftLevels: [0, 1]
				};
				recipes[id] = { levels: { '0': level([]), '1': level([]) } };
			}
			return { baseId: `THING${f}`, name: `Thing ${f}`, tiers: [4, 5, 6, 7], category: 'x', subcategory: 'x' };
		});
		setCatalogueTable(catalogue);
		setRecipeTable(recipes);
		const { rows, added } = addRecipes([], families, { tiers: [4, 5, 6, 7], enchants: [0, 1] }, station, 1);
		expect([rows.length, added]).toEqual([MAX_ROWS, 210]);
	});

	it('reads stored rows field by field and drops unknown, duplicate and journal rows', () => {
		const rows = readRows([
			{
				baseId: 'MAIN_SWORD',
				tier: 4,
				enchant: 0,
				qty: 'many',
				sellType: 'Bribe',
				craftTax: 5000,
				recipe: 3,
				dailyBonus: 15,
				useFocus: true
			},
			{ baseId: 'MAIN_SWORD', tier: 4, enchant: 0 },
			{ baseId: 'MAIN_SWORD', tier: 9 },
			{ baseId: 'JOURNAL_WARRIOR', tier: 4 },
			'junk'
		]);
		expect(rows).toHaveLength(1);
		expect(rows[0]).toMatchObject({
			qty: 1,
			sellType: RECIPE_ROW_DEFAULTS.sellType,
			craftTax: 1000,
			recipe: 3,
			dailyBonus: 0,
			useFocus: true
		});
	});

	it.each([
		['no name or tiers', {}, { name: 'MAIN_SWORD', tiers: [4], craftTax: 1000, updatedAt: 0 }],
		[
			'a name and tiers with stray entries',
			{ name: 'Broadsword', tiers: [4, '5', 6.5, 6] },
			{ name: 'Broadsword', tiers: [4, 6] }
		],
		[
			'rates and sums out of range',
			{ returnRate: 140, manualSell: -5, qty: 2.6 },
			{ returnRate: 100, manualSell: 0, qty: 3 }
		],
		['a negative recipe choice', { recipe: -1 }, { recipe: null }],
		['the cheapest recipe', { recipe: 'cheapest' }, { recipe: 'cheapest' }],
		[
			'an unknown city',
			{ sellCity: 'atlantis', category: 7 },
			{ sellCity: RECIPE_ROW_DEFAULTS.sellCity, category: '' }
		],
		['a station fee of null', { craftTax: null }, { craftTax: 1000 }],
		['an enchantment in text', { enchant: '1' }, { enchant: 0, id: 'MAIN_SWORD|T4|E0' }]
	])('reads a stored row with %s', (_, fields, expected) => {
		const [row] = readRows([{ baseId: 'MAIN_SWORD', tier: 4, ...fields }]);
		expect(row).toMatchObject(expected);
	});

	it('settings read back keep known values and default the rest', () => {
		const s = readSettings({
			premium: false,
			quality: 9,
			rerollTarget: 'normal',
			rerollSkipCities: ['caerleon', 'atlantis'],
			defaultRecipe: 'cheapest',
			columns: { journal: true }
		});
		expect(s).toMatchObject({
			premium: false,
			quality: 6,
			rerollTarget: 'good',
			rerollSkipCities: ['caerleon'],
			defaultRecipe: 'cheapest',
			columns: { journal: true, offMarket: false }
		});
		expect(readSettings(null)).toEqual(CRAFT_SETTINGS_DEFAULTS);
		expect([qualityFoodPoints('T4_MEAL_SALAD_FISH@2'), qualityFoodPoints('T9_NOTHING')]).toEqual([
			{ id: 'T4_MEAL_SALAD_FISH@2', points: 148.5 },
			{ id: 'T6_MEAL_SALAD', points: 99 }
		]);
	});

	it.each([
		['a list', [true], {}],
		['the plain quality as reroll target', { rerollTarget: 'normal' }, {}],
		['an aimed quality', { rerollTarget: 'excellent' }, { rerollTarget: 'excellent' }],
		['levels out of range', { quality: 9, craftLevel: 0 }, { quality: 6, craftLevel: 1 }],
		['levels with a fraction', { quality: 2.5, craftLevel: '3' }, {}],
		[
			'cities to skip with strangers',
			{ rerollSkipCities: ['lymhurst', 'atlantis', 4] },
			{ rerollSkipCities: ['lymhurst'] }
		],
		['an unknown meal', { qualityFood: 'T9_NOTHING' }, {}],
		['an enchanted meal', { qualityFood: 'T4_MEAL_SALAD@1' }, { qualityFood: 'T4_MEAL_SALAD@1' }],
		['columns that are a list', { columns: [true] }, {}],
		[
			'one column',
			{ columns: { offMarket: true, journal: 'yes' } },
			{ columns: { journal: false, offMarket: true, dailyBonus: false } }
		],
		[
			'the cheapest recipe first',
			{ defaultRecipe: 'cheapest', travelOx: 'T5_OX' },
			{ defaultRecipe: 'cheapest', travelOx: 'T5_OX' }
		]
	])('reads stored settings with %s', (_, stored, changed) => {
		expect(readSettings(stored)).toEqual({ ...CRAFT_SETTINGS_DEFAULTS, ...changed });
	});
});

describe('recipe sheets and sub-crafts', () => {
	let catalogue: ReturnType<typeof catalogueTable>;
	let recipes: ReturnType<typeof recipeTable>;
	beforeEach(() => {
		catalogue = catalogueTable();
		recipes = recipeTable();
	});
	afterEach(() => {
		setCatalogueTable(catalogue as Record<string, CatalogueEntry>);
		setRecipeTable(recipes as Record<string, RecipeEntry>);
	});

	const install = (table: Record<string, RecipeEntry>) => {
		setCatalogueTable(
			Object.fromEntries(
				Object.keys(table).map((id) => [
					id,
					{
						tier: 4,
						enchantmentlevel: 0,
						weight: 1,
						itemValue: 100,
						maxQuality: 1,
						shopcategory: 'x',
						shopsubcategory1: 'x',
						shopsubcategory2: 'x'
					}
				])
			)
		);
		setRecipeTable(table);
	};
	const prices: Record<string, number> = { T4_ORE: 10, T4_COAL: 4, T4_A: 1000, T4_B: 1000, T4_C: 1000 };
	const evaluator = (crafted: string[], defaultRecipe: 'first' | 'cheapest' = 'first') =>
		craftCostEvaluator({
			crafted: new Map(crafted.map((id) => [id, { ...SUB_CRAFT_DEFAULTS, craftTax: 0 }])),
			boughtCost: (id) => ({ unit: prices[id] ?? 0, unpriced: !(prices[id] > 0) }),
			returnRateOf: () => 0,
			defaultRecipe
		});

	it('prices a sheet per craft after the return, with the station fee, per item made', () => {
		install({
			T4_BAR: {
				levels: {
					'0': level(
						[
							['T4_ORE', 4, 4, 0, 1],
							['T4_COAL', 5, 4, 0, 0]
						],
						{ amount: 2 }
					)
				}
			}
		});
		const sheet = recipeSheets('T4_BAR')[0];
		const p = priceSheet(sheet, {
			returnRate: 50,
			stationFee: 400,
			costOf: (id) => ({ unit: prices[id], unpriced: false })
		});
		// ore 4 × 10 × 0.5 = 20, coal 5 × 4 = 20, fee 100 × 0.1125 × 4 = 45
		expect(p).toEqual({ perCraft: 85, fee: 45, unit: 42.5, unpriced: false });
	});

	it('takes the cheapest fully priced sheet when asked, a valid index always, else the first', () => {
		install({
			T4_BAR: {
				levels: {
					'0': {
						...level([['T4_ORE', 4, 4, 0, 1]]),
						options: [{ materials: [['T4_COAL', 2, 4, 0, 1]] }, { materials: [['T4_GOLD', 1, 4, 0, 1]] }]
					}
				}
			}
		});
		const sheets = recipeSheets('T4_BAR');
		const price = (s: (typeof sheets)[number]) =>
			priceSheet(s, {
				returnRate: 0,
				stationFee: 0,
				costOf: (id) => ({ unit: prices[id] ?? 0, unpriced: !(prices[id] > 0) })
			});
		expect(sheets).toHaveLength(3);
		expect(chooseSheet(sheets, 'cheapest', 'first', price).index).toBe(1);
		expect(chooseSheet(sheets, null, 'cheapest', price).index).toBe(1);
		expect(chooseSheet(sheets, 2, 'cheapest', price).index).toBe(2);
		// An index past the sheets falls back to the default choice.
		expect(chooseSheet(sheets, 3, 'first', price).index).toBe(0);
		expect(chooseSheet(sheets, null, 'first', price).index).toBe(0);
	});

	it('a crafted ingredient that uses, below it, the item that uses it counts that one as bought', () => {
		// A needs B, B needs A: a cyclic (hostile) table must neither hang nor recurse forever.
		install({
			T4_A: { levels: { '0': level([['T4_B', 1, 4, 0, 0]]) } },
			T4_B: {
				levels: {
					'0': level([
						['T4_A', 2, 4, 0, 0],
						['T4_ORE', 1, 4, 0, 0]
					])
				}
			}
		});
		const e = evaluator(['T4_A', 'T4_B']);
		// B = 2 × A bought (1000) + ore 10 = 2010; A = 1 × B crafted = 2010.
		expect(e.costOf('T4_A')).toMatchObject({ unit: 2010, unpriced: false });
		expect(e.costOf('T4_B')).toMatchObject({ unit: 1000 * 2 + 10 });
		const plan = purchasesOf(new Map([['T4_A', 3]]), e, (id) => ({ unit: prices[id] ?? 0 }));
		expect(plan.crafted.map((c) => [c.uniqueName, c.crafts])).toEqual([
			['T4_A', 3],
			['T4_B', 3]
		]);
		expect(plan.bought.map((b) => [b.uniqueName, b.need])).toEqual([
			['T4_A', 6],
			['T4_ORE', 3]
		]);
	});

	it('a chain deeper than the limit is priced as bought below it, in linear time', () => {
		const table: Record<string, RecipeEntry> = {};
		const depth = 400;
		for (let i = 0; i < depth; i++) {
			// Each link takes the next one twice: without memo and a depth limit this is 2^400 evaluations.
			table[`T4_L${i}`] = {
				levels: {
					'0': level([
						[`T4_L${i + 1}`, 1, 4, 0, 0],
						[`T4_L${i + 1}`, 1, 4, 0, 0]
					])
				}
			};
		}
		install(table);
		prices[`T4_L${MAX_CHAIN_DEPTH}`] = 3;
		const e = evaluator(Object.keys(table));
		const cost = e.costOf('T4_L0');
		expect(cost.unit).toBe(3 * 2 ** MAX_CHAIN_DEPTH);
		const plan = purchasesOf(new Map([['T4_L0', 1]]), e, (id) => ({ unit: prices[id] ?? 0 }));
		expect(plan.crafted).toHaveLength(MAX_CHAIN_DEPTH);
		expect(plan.bought).toEqual([
			expect.objectContaining({ uniqueName: `T4_L${MAX_CHAIN_DEPTH}`, need: 2 ** MAX_CHAIN_DEPTH })
		]);
		delete prices[`T4_L${MAX_CHAIN_DEPTH}`];
	});

	it('purchases: crafts round up by items per craft and add their materials after the return', () => {
		install({
			T4_SWORD: { levels: { '0': level([['T4_BAR', 16, 4, 0, 1]]) } },
			T4_BAR: { levels: { '0': level([['T4_ORE', 3, 4, 0, 1]], { amount: 2 }) } }
		});
		const e = craftCostEvaluator({
			crafted: new Map([['T4_BAR', { ...SUB_CRAFT_DEFAULTS }]]),
			boughtCost: (id) => ({ unit: prices[id] ?? 0, unpriced: false }),
			returnRateOf: () => 50,
			defaultRecipe: 'first'
		});
		const plan = purchasesOf(new Map([['T4_BAR', 9]]), e, (id) => ({ unit: prices[id] ?? 0, buyType: 'Buy Order' }));
		// 9 bars at 2 a craft: 5 crafts; ore t = 15, kept (15 − 3) × 0.5 = 6: 9 to buy, at 10 + 2.5 %.
		expect(plan.crafted).toEqual([
			expect.objectContaining({ uniqueName: 'T4_BAR', need: 9, crafts: 5, fee: 5 * 100 * 0.1125 * 10 })
		]);
		expect(plan.bought).toEqual([
			{
				uniqueName: 'T4_ORE',
				need: 9,
				unitPrice: 10,
				cost: expect.closeTo(92.25, 9),
				tax: expect.closeTo(2.25, 9),
				unpriced: false
			}
		]);
	});
});

describe('the plan', () => {
	let restore: () => void;
	beforeEach(() => (restore = useFixtureWorld()));
	afterEach(() => restore());

	const state = (over: Partial<PlannerState> = {}): PlannerState => ({
		rows: [swordRow()],
		resourcePrices: {
			T4_METALBAR: { manual: 100, buyType: 'Sell Order', buyCity: 'thetford' },
			T4_LEATHER: { manual: 50, buyType: 'Sell Order', buyCity: 'martlock' },
			T4_ARTEFACT_SWORD: { manual: 1000, buyType: 'Sell Order', buyCity: 'lymhurst' },
			T4_ORE: { manual: 20, buyType: 'Buy Order', buyCity: 'thetford' }
		},
		journalPrices: {
			T4_JOURNAL_WARRIOR: {
				empty: 500,
				emptyCity: 'lymhurst',
				emptyType: 'Sell Order',
				full: 4000,
				fullCity: 'lymhurst',
				fullType: 'Sell Order'
			}
		},
		craftedResources: {},
		includeUpgrade: false,
		foodPrices: {},
		...over
	});

	it('switching Premium changes the tax of every row and the fame factor', () => {
		const withPremium = planOf(state(), CRAFT_SETTINGS_DEFAULTS);
		const without = planOf(state(), { ...CRAFT_SETTINGS_DEFAULTS, premium: false });
		expect(withPremium.rows[0].metrics.itemTaxPct).toBe(6.5);
		expect(without.rows[0].metrics.itemTaxPct).toBe(10.5);
		expect(withPremium.summary.totalFame).toBe(withPremium.summary.fame * 1.5);
		expect(without.summary.totalFame).toBe(without.summary.fame);
	});

	it('a crafted bar is priced at its craft cost, and the purchases buy its ore instead', () => {
		const bought = planOf(state(), CRAFT_SETTINGS_DEFAULTS);
		const crafted = planOf(
			state({ craftedResources: { T4_METALBAR: { ...SUB_CRAFT_DEFAULTS, craftTax: 0 } } }),
			CRAFT_SETTINGS_DEFAULTS
		);
		// A bar is a refined resource: 2 ore at 20 with the 2.5 % buy-order fee, at the royal city's refining
		// return of 36.7 %; 98 bars are needed either way.
		const bar = 2 * 20 * 1.025 * (1 - 0.367);
		expect(bought.rows[0].metrics.resourceCost).toBe(98 * 100 + 49 * 50 + 10 * 1000);
		expect(crafted.rows[0].metrics.resourceCost).toBeCloseTo(98 * bar + 49 * 50 + 10 * 1000, 6);
		expect(crafted.bought.map((b) => b.uniqueName)).toContain('T4_ORE');
		expect(crafted.bought.map((b) => b.uniqueName)).not.toContain('T4_METALBAR');
		expect(crafted.crafted[0]).toMatchObject({ uniqueName: 'T4_METALBAR', need: 98, crafts: 98 });
	});

	it('lists every material once, with the journals the marked rows fill', () => {
		const plan = planOf(state({ rows: [swordRow(), swordRow({ id: 'x', craft: false })] }), CRAFT_SETTINGS_DEFAULTS);
		expect(plan.materials.map((m) => m.uniqueName)).toEqual(['T4_METALBAR', 'T4_LEATHER', 'T4_ARTEFACT_SWORD']);
		// 450 journal fame × 10 crafts / 3600 = 1.25 journals: 2 to buy.
		expect(plan.journals).toEqual([expect.objectContaining({ count: 2 })]);
		expect(plan.summary.crafts).toBe(1);
	});

	it.each([
		['Sell Order', 1, false],
		['Avg', 1, false],
		['Buy Order', 1.025, true]
	])('the journals and meals to buy by %s cost what the rows count for them', (buyType, factor, byOrder) => {
		const plan = planOf(
			state({
				journalPrices: {
					T4_JOURNAL_WARRIOR: { ...state().journalPrices.T4_JOURNAL_WARRIOR, emptyType: buyType }
				},
				foodPrices: {
					WARRIOR: { price: 1000, city: 'caerleon', buyType },
					QUALITY: { price: 3000, city: 'caerleon', buyType }
				}
			}),
			{ ...CRAFT_SETTINGS_DEFAULTS, foodCostEnabled: true, qualityFoodEnabled: true }
		);
		expect(plan.journals).toEqual([expect.objectContaining({ count: 2, cost: 2 * 500 * factor, byOrder })]);
		const meals = plan.foods.find((f) => f.type === 'WARRIOR')!;
		// 10 swords of item value 256 consume 256 × 0.1125 × 10 = 288 nutrition; a stew restores 2 × 272: 1 stew.
		expect(meals.count).toBe(1);
		expect(meals.cost).toBeCloseTo(meals.count * 1000 * factor, 6);
		expect(plan.foods.find((f) => f.type === 'QUALITY')!.cost).toBeCloseTo(3000 * factor, 6);
	});

	it('tracks the batch: resources at hand against the need, items with the prices worth buying or selling at', () => {
		const plan = planOf(state(), CRAFT_SETTINGS_DEFAULTS);
		const launch = {
			id: 'l',
			characterId: 'c',
			kind: 'crafting',
			name: 'b',
			createdAt: 1,
			rows: [{ id: swordRow().id, qty: 10 }],
			prices: {},
			settings: {},
			summary: { craftCount: 1, profit: 0, cost: 0, focus: 0 },
			progress: { made: { [swordRow().id]: 3 }, have: { T4_METALBAR: 40, T4_LEATHER: 60 } },
			finishedAt: null
		} as const;
		const view = trackingView(launch as never, plan, state(), CRAFT_SETTINGS_DEFAULTS);
		expect(view.resources.filter((r) => r.id !== 'T4_ARTEFACT_SWORD')).toEqual([
			{ id: 'T4_METALBAR', need: 98, have: 40, left: 58 },
			{ id: 'T4_LEATHER', need: 49, have: 60, left: 0 }
		]);
		const [item] = view.items;
		expect([item.made, item.target]).toEqual([3, 10]);
		// A buy order at the highest price, with its 2.5 % fee, costs what crafting a sword costs: what the
		// break-even price leaves after the market tax.
		expect(item.buyMax * 1.025).toBeCloseTo(item.breakEven * (1 - plan.rows[0].metrics.itemTaxPct / 100), 6);
		// Selling at the minimum sell price earns 5 % on the cost; the break-even earns nothing.
		const at = (price: number) =>
			planOf(state({ rows: [swordRow({ manualSell: price })] }), CRAFT_SETTINGS_DEFAULTS).rows[0].metrics;
		expect(at(item.minSell).profitPct).toBeCloseTo(5, 6);
		expect(at(item.breakEven).profit).toBeCloseTo(0, 6);
		expect(trackedLaunch([launch as never], 'gone')?.id).toBe('l');
	});

	it('travel adds the carrier once over the marked rows', () => {
		const plan = planOf(state(), { ...CRAFT_SETTINGS_DEFAULTS, travelEnabled: true });
		expect(plan.carrier).toMatchObject({ tier: 4, fits: true });
		expect(plan.summary.travelOx).toBe(plan.carrier!.tax);
	});

	it('a load profile carries in place of the ox, with its capacity and mount', () => {
		const settings = { ...CRAFT_SETTINGS_DEFAULTS, travelEnabled: true, travelOx: 'profile:ml1' };
		const plan = planOf(state(), settings, undefined, { capacityKg: 1, mountId: 'T3_MOUNT_HORSE' });
		expect(plan.carrier).toMatchObject({
			tier: null,
			profile: true,
			mountId: 'T3_MOUNT_HORSE',
			capacityKg: 1,
			fits: false
		});
		expect(plan.summary.travelOx).toBe(plan.carrier!.tax);
	});
});

describe('the crafting optimizer', () => {
	let restore: () => void;
	beforeEach(() => (restore = useFixtureWorld()));
	afterEach(() => restore());

	const row = (over: Partial<RecipeRow>) =>
		swordRow({ craft: false, qty: 1, manualSell: 20000, returnRate: 24.8, ...over });
	const state: PlannerState = {
		rows: [row({}), row({ id: rowIdOf('BAG', 4, 0), baseId: 'BAG', manualSell: 900 })],
		resourcePrices: {
			T4_METALBAR: { manual: 100, buyType: 'Sell Order', buyCity: 'thetford' },
			T4_LEATHER: { manual: 50, buyType: 'Sell Order', buyCity: 'martlock' },
			T4_ARTEFACT_SWORD: { manual: 1000, buyType: 'Sell Order', buyCity: 'lymhurst' }
		},
		journalPrices: {
			T4_JOURNAL_WARRIOR: {
				empty: 500,
				emptyCity: 'lymhurst',
				emptyType: 'Sell Order',
				full: 4000,
				fullCity: 'lymhurst',
				fullType: 'Sell Order'
			}
		},
		craftedResources: {},
		includeUpgrade: false,
		foodPrices: {}
	};

	it('sizes each row by its daily sales, takes it with focus for a focus budget and leaves out what cannot be sized', async () => {
		const { optimizeCrafting } = await import('./optimizer');
		const plan = planOf(state, CRAFT_SETTINGS_DEFAULTS);
		const sales = (v: { row: RecipeRow }) => (v.row.baseId === 'MAIN_SWORD' ? 8 : 3);
		const run = (request: Parameters<typeof optimizeCrafting>[3]) =>
			optimizeCrafting(plan.rows, state, CRAFT_SETTINGS_DEFAULTS, request, sales);
		const result = run({ mode: 'focus', targetFocus: 100000, pct: 50, minDaily: 5, minShare: 0 });
		// 8 a day at 50 %: 4 crafts; the bag sells under the minimum of 5 a day.
		expect([...result.picks]).toEqual([[rowIdOf('MAIN_SWORD', 4, 0), { qty: 4, useFocus: true }]]);
		const avoided = run({ mode: 'focus', avoidTiers: [4], minShare: 0 });
		expect(avoided.picks.size).toBe(0);
		// A budget of 250 focus fits two sword crafts of 100 focus.
		const small = run({ mode: 'focus', targetFocus: 250, minDaily: 0, minShare: 0 });
		expect(small.picks.get(rowIdOf('MAIN_SWORD', 4, 0))).toEqual({ qty: 2, useFocus: true });
		// A sword weighs 3 kg, plus 450 / 3600 of a full 1.5 kg journal: 3.1875 kg a craft, 3 fit in 10 kg.
		const light = run({ mode: 'weight', targetWeight: 10, minDaily: 5, minShare: 0 });
		expect([...light.picks]).toEqual([[rowIdOf('MAIN_SWORD', 4, 0), { qty: 3, useFocus: false }]]);
	});
});

describe('the daily production bonus on the crafting rows', () => {
	const state = (rows: RecipeRow[], crafted: PlannerState['craftedResources'] = {}): PlannerState => ({
		rows,
		resourcePrices: {},
		journalPrices: {},
		craftedResources: crafted,
		includeUpgrade: false,
		foodPrices: {}
	});
	const bonusOf = (id: string) => (id === 'T4_MAIN_SWORD' ? 20 : id === 'T4_METALBAR' ? 10 : 0);

	it('rewrites the rows and sub-crafts whose bonus differs, with their return rates; nothing when all agree', () => {
		const next = withDailyBonus(
			state(
				[
					swordRow({ returnRate: 24.8 }),
					swordRow({ id: 'x', tier: 5, useFocus: true, dailyBonus: 10, returnRate: 50.5 })
				],
				{ T4_METALBAR: { ...SUB_CRAFT_DEFAULTS } }
			),
			CRAFT_SETTINGS_DEFAULTS,
			bonusOf
		);
		// Royal city rates: 24.8 % plain becomes 34.6 % with +20; the focused T5 row loses its 10 (50.5 -> 47.9).
		expect(next?.rows.map((r) => [r.dailyBonus, r.returnRate])).toEqual([
			[20, 34.6],
			[0, 47.9]
		]);
		expect(next?.craftedResources.T4_METALBAR.dailyBonus).toBe(10);
		expect(withDailyBonus(state([swordRow({ dailyBonus: 20 })]), CRAFT_SETTINGS_DEFAULTS, bonusOf)).toBeNull();
	});
});

describe('saved crafting sets', () => {
	it('keep the row settings, changed settings and markets; loading sets qty 10 and keeps known sell prices', () => {
		const state: PlannerState = {
			rows: [swordRow({ qty: 3, useFocus: true, sellCity: 'lymhurst', manualSell: 777 })],
			resourcePrices: { T4_METALBAR: { manual: 120, buyCity: 'martlock', buyType: 'Sell Order' } },
			journalPrices: {},
			craftedResources: { T4_PLANKS: { ...SUB_CRAFT_DEFAULTS, useFocus: true } },
			includeUpgrade: false,
			foodPrices: {}
		};
		const content = craftingSetContent(state, { ...CRAFT_SETTINGS_DEFAULTS, premium: false });
		expect(content.recipes[0]).toMatchObject({ baseId: 'MAIN_SWORD', tier: 4, useFocus: true, sellCity: 'lymhurst' });
		expect(content.recipes[0]).not.toHaveProperty('manualSell');
		expect(Object.keys(content.settings!)).toEqual(['premium', 'markets']);
		// Loaded into a list that knows the row and another price of the metal bars.
		const into: PlannerState = {
			...state,
			rows: [swordRow({ manualSell: 555 })],
			resourcePrices: { T4_METALBAR: { manual: 99, buyCity: 'thetford', buyType: 'Avg' } },
			craftedResources: {}
		};
		const loaded = loadCraftingSet(into, JSON.parse(JSON.stringify(content)), readPlannerState);
		expect(loaded.settings.premium).toBe(false);
		// A focused row in a royal city: 47.9 %.
		expect(loaded.state.rows.map((r) => [r.qty, r.manualSell, r.useFocus, r.returnRate])).toEqual([
			[10, 555, true, 47.9]
		]);
		expect(loaded.state.resourcePrices.T4_METALBAR).toEqual({ manual: 99, buyCity: 'martlock', buyType: 'Sell Order' });
		expect(loaded.state.craftedResources.T4_PLANKS.useFocus).toBe(true);
	});
});
