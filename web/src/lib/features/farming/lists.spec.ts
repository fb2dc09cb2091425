import { describe, expect, it } from 'vitest';
import { seeds } from '$lib/domain/game-data/farming';
import { finishRecord, launchRecord } from '$lib/domain/production';
import { linkedFigures, linkSavedSet } from '$lib/domain/islands/linked-sets';
import { cityBonusRule, cityOfHome, growsOn, islandPlan } from '$lib/domain/farming/island';
import { farmLaunchParts, loadLaunchedFarm } from './launch';
import {
	animalKey,
	animalRowDefaults,
	animalsOf,
	animalView,
	cropView,
	FARM_DEFAULTS,
	type FarmEntry,
	type FarmState
} from '$lib/domain/farming/plan';
import { farmSetContent, loadFarmSet } from '$lib/domain/farming/sets';
import { harvestReturns, recheckLinkedSet, returnPercent } from '$lib/domain/farming/recheck';

const TURNIP = 'T4_FARM_TURNIP_SEED';
const GOAT = 'T4_FARM_GOAT_BABY';
const turnipRow = {
	price: {
		seed: 100,
		buyType: 'Sell Order',
		buyCity: 'fort_sterling',
		product: 20,
		sellType: 'Avg',
		sellCity: 'thetford',
		seedSell: 0,
		seedSellType: 'Avg',
		seedSellCity: 'fort_sterling'
	},
	qty: 27,
	cityBonus: false,
	focus: true
};
const goat = animalsOf('meat').find((a) => a.babyId === GOAT)!;
const goatRow = {
	...animalRowDefaults(goat),
	count: 4,
	craftFocus: true,
	price: { ...animalRowDefaults(goat).price, baby: 900, product: 300, feed: 20 }
};
const state: FarmState = {
	crops: { [TURNIP]: turnipRow },
	animals: { [animalKey('meat', GOAT)]: goatRow },
	settings: { ...FARM_DEFAULTS, premium: false, worm: { price: 50, type: 'Avg', city: 'lymhurst' } },
	matPrices: {},
	foodPrices: {}
};
const entries: FarmEntry[] = [
	{ group: 'farm', id: TURNIP, use: true, updatedAt: 1 },
	{ group: 'meat', id: GOAT, use: true, updatedAt: 1 },
	{ group: 'farm', id: 'T5_FARM_CABBAGE_SEED', use: false, updatedAt: 1 }
];
const blank: FarmState = { crops: {}, animals: {}, settings: FARM_DEFAULTS, matPrices: {}, foodPrices: {} };

describe('a launched farm list', () => {
	const { input, options } = farmLaunchParts(state, entries);
	const launch = launchRecord({ ...input, id: 'l1', characterId: 'c', name: 'Farm batch', now: 5 }, options);

	it('keeps the used entries by group and id with the fields that differ, their figures and prices', () => {
		expect(launch.kind).toBe('farming');
		expect(launch.rows.map((r) => [r.id, r.qty])).toEqual([
			[`farm:${TURNIP}`, 3],
			[`meat:${GOAT}`, 4]
		]);
		// The turnip's city bonus is off and its focus on; the goat keeps the defaults but its craft focus.
		expect(launch.rows[0]).toMatchObject({ group: 'farm', item: TURNIP, cityBonus: false, useFocus: true });
		expect(launch.rows[1]).not.toHaveProperty('useFocus');
		expect(launch.rows[1]).toMatchObject({ craftFocus: true });
		const turnip = cropView(
			state,
			seeds().find((s) => s.seedId === TURNIP)!
		);
		expect(launch.rows[0]).toMatchObject({ profit: Math.round(turnip.figures.totalProfit), units: 27, focus: 1080 });
		expect(Object.keys(launch.prices.crops)).toEqual([`farm:${TURNIP}`]);
		expect(launch.settings).toEqual({ premium: false, worm: { price: 50, type: 'Avg', city: 'lymhurst' } });
		expect(launch.summary.craftCount).toBe(2);
	});

	it('loads back into the same rows and list, and finishes with its figures prorated', () => {
		const { state: loaded, entries: listed } = loadLaunchedFarm(blank, launch, 9);
		expect(listed.map((e) => [e.group, e.id, e.use])).toEqual([
			['farm', TURNIP, true],
			['meat', GOAT, true]
		]);
		expect(loaded.crops[TURNIP]).toEqual(turnipRow);
		expect(loaded.animals[animalKey('meat', GOAT)]).toEqual(goatRow);
		expect(loaded.settings.premium).toBe(false);
		const done = finishRecord(
			{ ...launch, progress: { made: { [`farm:${TURNIP}`]: 9, [`meat:${GOAT}`]: 2 }, have: {} } },
			{ finishedAt: 10 }
		)!;
		expect(done.items.map((i) => i.made)).toEqual([3, 2]);
		expect(done.items[1].units).toBe(2);
	});
});

describe('a saved farm set', () => {
	it('holds what the islands page reads: plots, focus and profit per plot and week', () => {
		const content = farmSetContent(state, entries);
		const linked = linkSavedSet({ id: 'tpl', name: 'Farm', createdAt: 1, ...content }, 2)!;
		expect(linked.items.map((i) => [i.group, i.plots, i.focus])).toEqual([
			['farm', 3, true],
			['meat', 0, false],
			['farm', 1, false]
		]);
		expect(linked.premium).toBe(false);
		expect(linked.wormPrice).toBe(50);
		const turnip = cropView(
			state,
			seeds().find((s) => s.seedId === TURNIP)!
		);
		// The goat's 4 animals are not a whole pasture of 9 and the cabbage has no price: no weekly profit.
		expect(linked.items[0].perWeek).toBeCloseTo(turnip.figures.perWeek / 3, 6);
		expect(linkedFigures(linked).perWeek).toBeNull();
	});

	it('loads its rows, list and settings, and leaves out what it cannot read', () => {
		const content = farmSetContent(state, entries);
		const { state: loaded, entries: listed } = loadFarmSet(
			blank,
			{
				...content,
				recipes: [...content.recipes, { group: 'orchard', id: 'X' }, { group: 'farm', id: 'T9_NOTHING' }, 'junk']
			},
			3
		);
		expect(listed.map((e) => [e.id, e.use])).toEqual([
			[TURNIP, true],
			[GOAT, true],
			['T5_FARM_CABBAGE_SEED', false]
		]);
		expect(loaded.crops[TURNIP]).toEqual(turnipRow);
		expect(loaded.animals[animalKey('meat', GOAT)]).toEqual(goatRow);
		expect(loaded.settings).toEqual(state.settings);
		const hostile = loadFarmSet(
			blank,
			{
				recipes: [{ group: 'farm', id: TURNIP, row: { qty: -5, focus: 'yes', price: { seed: Infinity, product: 7 } } }],
				settings: { premium: 'no', avgDays: -1 }
			},
			3
		);
		expect(hostile.state.crops[TURNIP]).toMatchObject({ qty: 9, focus: false, price: { seed: 0, product: 7 } });
		expect(hostile.state.settings).toEqual(FARM_DEFAULTS);
	});
});

describe('island mode', () => {
	const building = (item: string, i: number) => ({ key: `b${i}`, item, position: null, seenAt: 0 });
	const site = { buildings: ['T1_FARMHOUSE', 'T1_FARMHOUSE', 'T1_PASTURE'].map(building) };

	it('gives the city bonus to what the island’s city boosts only', () => {
		expect([cityOfHome('Fort Sterling'), cityOfHome('thetford'), cityOfHome('Atlantis'), cityOfHome(null)]).toEqual([
			'fort_sterling',
			'thetford',
			null,
			null
		]);
		const rule = cityBonusRule('fort_sterling');
		expect([rule('TURNIP'), rule('CABBAGE'), cityBonusRule(null)('TURNIP')]).toEqual([true, false, false]);
		const turnip = seeds().find((s) => s.seedId === TURNIP)!;
		const own = { ...state, crops: { [TURNIP]: { ...turnipRow, cityBonus: false } } };
		expect(cropView(own, turnip, { cityBonus: rule }).figures.cropsPerSeed).toBeCloseTo(4.95, 12);
		expect(
			cropView({ ...own, crops: { [TURNIP]: { ...turnipRow, cityBonus: true } } }, turnip, {
				cityBonus: cityBonusRule('thetford')
			}).figures.cropsPerSeed
		).toBe(4.5);
	});

	it('compares the planned plots per building kind with the buildings and flags more plots than buildings', () => {
		expect(
			islandPlan(site, [
				{ group: 'farm', plots: 2 },
				{ group: 'herbgarden', plots: 0.5 },
				{ group: 'meat', plots: 4 / 9 },
				{ group: 'product', plots: 1 }
			])
		).toEqual([
			{ kind: 'farm', planned: 2, buildings: 2, over: false },
			{ kind: 'herbGarden', planned: 1, buildings: 0, over: true },
			{ kind: 'pasture', planned: 2, buildings: 1, over: true }
		]);
		expect([growsOn(site, 'farm'), growsOn(site, 'meat'), growsOn(site, 'kennel')]).toEqual([true, true, false]);
	});
});

describe('rechecking a linked set', () => {
	const content = farmSetContent(state, entries.slice(0, 1));
	const linked = linkSavedSet({ id: 'tpl', name: 'Turnips', createdAt: 1, ...content }, 2)!;
	const market = (turnips: number) => async () => (id: string) => (id === 'T4_TURNIP' ? turnips : 0);

	it('prices the items at today’s market with the island’s city bonus', async () => {
		const island = { island: { home: 'fort_sterling', homeName: 'Fort Sterling', owner: 'me' } };
		const now = await recheckLinkedSet(linked, island, market(40), 9, content);
		const turnip = seeds().find((s) => s.seedId === TURNIP)!;
		// At 40 a turnip with the bonus of Fort Sterling, which boosts turnips: the row's own switch is off.
		const expected =
			cropView(
				{
					...state,
					crops: { [TURNIP]: { ...turnipRow, cityBonus: true, price: { ...turnipRow.price, product: 40 } } }
				},
				turnip
			).figures.perWeek / 3;
		expect(now.items[0].perWeek).toBeCloseTo(expected, 6);
		expect(now.items[0].prices.product).toBe(40);
		expect(now.checkedAt).toBe(9);
		expect(linkedFigures(now).change).toBeGreaterThan(0);
		// Elsewhere, and with the market silent, the kept price and no bonus stay.
		const elsewhere = await recheckLinkedSet(
			linked,
			{ island: { home: 'thetford', homeName: 'Thetford', owner: 'me' } },
			market(0),
			9,
			content
		);
		expect(elsewhere.items[0].perWeek).toBeCloseTo(linked.items[0].perWeek!, 6);
		// Without its saved set the rows take the default markets: a seed bought by buy order costs its fee more.
		const alone = await recheckLinkedSet(
			linked,
			{ island: { home: 'thetford', homeName: 'Thetford', owner: 'me' } },
			market(0),
			9
		);
		expect(alone.items[0].perWeek).toBeLessThan(linked.items[0].perWeek!);
	});

	it('gives each item’s harvest return as the planner figures it, and the profit over the silver committed', () => {
		// Nine goats fill a pasture plot.
		const farm = { ...state, animals: { [animalKey('meat', GOAT)]: { ...goatRow, count: 9 } } };
		const both = farmSetContent(farm, entries.slice(0, 2));
		const set = linkSavedSet({ id: 'tpl', name: 'Farm', createdAt: 1, ...both }, 2)!;
		const crop = cropView(
			farm,
			seeds().find((s) => s.seedId === TURNIP)!
		).figures;
		const animal = animalView(farm, goat).figures;
		const returns = harvestReturns(set, null, both);
		expect(returns.map((r) => [r.id, r.plots])).toEqual([
			[TURNIP, 3],
			[GOAT, 1]
		]);
		for (const [r, f] of [
			[returns[0], { profit: crop.totalProfit, committed: crop.totalSeedCost, perWeek: crop.perWeek }],
			[returns[1], { profit: animal.totalProfit, committed: animal.totalCost, perWeek: animal.perWeek }]
		] as const) {
			expect(r.profit).toBeCloseTo(f.profit, 6);
			expect(r.committed).toBeCloseTo(f.committed, 6);
			expect(r.perDay! * 7).toBeCloseTo(f.perWeek, 6);
		}
		// The days' profit adds up to the set's weekly profit.
		expect((returns[0].perDay! + returns[1].perDay!) * 7).toBeCloseTo(linkedFigures(set).perWeek!, 6);
		const pct = ((crop.totalProfit + animal.totalProfit) / (crop.totalSeedCost + animal.totalCost)) * 100;
		expect(returnPercent(returns)).toBeCloseTo(pct, 6);
		// An unpriced item counts in neither sum; nothing committed gives no percentage.
		expect(
			returnPercent([...returns, { group: 'farm', id: 'X', plots: 1, profit: null, committed: null, perDay: null }])
		).toBeCloseTo(pct, 6);
		expect(returnPercent([])).toBeNull();
		// Unpriced at the link: no figures for that item.
		const unpriced = {
			...set,
			items: set.items.map((i) => (i.id === TURNIP ? { ...i, prices: { ...i.prices, product: 0 } } : i))
		};
		expect(harvestReturns(unpriced, null, both)[0]).toMatchObject({ profit: null, committed: null, perDay: null });
	});

	it('fails when the prices cannot be read, keeping the set as it was', async () => {
		await expect(
			recheckLinkedSet(
				linked,
				null,
				async () => {
					throw new Error('offline');
				},
				9
			)
		).rejects.toThrow('offline');
	});
});
