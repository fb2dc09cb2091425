import { describe, expect, it } from 'vitest';
import { seeds } from '$lib/domain/game-data/farming';
import {
	addEntries,
	animalKey,
	animalRowDefaults,
	animalsOf,
	animalView,
	cropView,
	defaultCityOf,
	EMPTY_FARM_LIST,
	FARM_DEFAULTS,
	farmSummary,
	readFarmList,
	type AnimalKind,
	type FarmState
} from '$lib/domain/farming/plan';

const base: FarmState = { crops: {}, animals: {}, settings: FARM_DEFAULTS, matPrices: {}, foodPrices: {} };
const animal = (kind: AnimalKind, babyId: string) => animalsOf(kind).find((a) => a.babyId === babyId)!;
const withAnimal = (
	kind: AnimalKind,
	babyId: string,
	patch: Partial<ReturnType<typeof animalRowDefaults>['price']>,
	row: object = {},
	state: Partial<FarmState> = {}
): FarmState => {
	const d = animalRowDefaults(animal(kind, babyId));
	return {
		...base,
		...state,
		animals: { [animalKey(kind, babyId)]: { ...d, ...row, price: { ...d.price, ...patch } } }
	};
};

describe('farming planner rows of the sample world', () => {
	it('offers every plot kind', () => {
		expect([
			seeds().filter((s) => s.category === 'farm').length,
			seeds().filter((s) => s.category === 'herbgarden').length
		]).toEqual([8, 7]);
		expect((['product', 'meat', 'pasture', 'kennel'] as const).map((k) => animalsOf(k).length)).toEqual([5, 8, 24, 16]);
	});

	it('prices a crop row from its seed data and the merchant price when chosen', () => {
		const turnip = seeds().find((s) => s.seedId === 'T4_FARM_TURNIP_SEED')!;
		const state: FarmState = {
			...base,
			crops: {
				[turnip.seedId]: {
					price: {
						seed: 100,
						buyType: 'Sell Order',
						buyCity: 'x',
						product: 20,
						sellType: 'Avg',
						sellCity: 'x',
						seedSell: 50,
						seedSellType: 'Avg',
						seedSellCity: 'x'
					},
					qty: 18,
					cityBonus: false,
					focus: true
				}
			}
		};
		const v = cropView(state, turnip);
		// 9 crops × 20 and 0.66 + 0.3 seeds back × 50 and 0.2 worms at 0, all less 6.5 %, less the seed.
		expect(v.figures.seedsBack).toBeCloseTo(0.96, 12);
		expect(v.figures.profit).toBeCloseTo((180 + 48) * 0.935 - 100, 9);
		expect(v.figures.focus).toBe(40);
		expect(v.figures.plants).toBe(18);
		expect(v.missing).toBe(false);
		const merchant = cropView(
			{ ...state, settings: { ...FARM_DEFAULTS, useGamePrice: { ...FARM_DEFAULTS.useGamePrice, farm: true } } },
			turnip
		);
		expect(merchant.seedPrice).toBe(turnip.basePrice);
		expect(cropView(base, turnip).missing).toBe(true);
	});

	it('feeds product and meat animals half a ration of their favourite feed', () => {
		const v = animalView(
			withAnimal('meat', 'T4_FARM_GOAT_BABY', { baby: 100, product: 10, feed: 5 }),
			animal('meat', 'T4_FARM_GOAT_BABY')
		);
		// 160 nutrition: 4 units of any feed, 2 of the favourite.
		expect([v.feedId, v.feedUnits]).toEqual(['T4_TURNIP', 2]);
		const other = animalView(
			withAnimal('meat', 'T4_FARM_GOAT_BABY', { baby: 100, product: 10, feed: 5, feedId: 'T4_CARROT' }),
			animal('meat', 'T4_FARM_GOAT_BABY')
		);
		expect(other.feedUnits).toBe(4);
	});

	it('butchers meat at the return rate of the city bonus and craft focus; breeders in cycles get no bonus', () => {
		const goat = (craftFocus: boolean) =>
			animalView(withAnimal('meat', 'T4_FARM_GOAT_BABY', {}, { craftFocus }), animal('meat', 'T4_FARM_GOAT_BABY'))
				.productPerCraft;
		// 4 a craft raised by 24.8 % (royal city) or 47.9 % with focus.
		expect([goat(false), goat(true)]).toEqual([5, 8]);
		// The rabbit breeds over three cycles: no city bonus, 15.3 %.
		expect(animalView(base, animal('meat', 'T1_FARM_RABBIT_BABY')).productPerCraft).toBe(5);
		const focusOn = animalView(
			withAnimal('meat', 'T1_FARM_RABBIT_BABY', {}, { focus: true }),
			animal('meat', 'T1_FARM_RABBIT_BABY')
		);
		expect(focusOn.figures.excessBabies).toBeCloseTo(0.2, 9);
	});

	it('doubles produce with Premium and always counts the collecting focus', () => {
		const goat = animal('product', 'T4_FARM_GOAT_BABY');
		const v = animalView(base, goat);
		expect([v.productPerCraft, v.figures.focus]).toEqual([11, 20]);
		expect(animalView({ ...base, settings: { ...FARM_DEFAULTS, premium: false } }, goat).productPerCraft).toBe(6);
		// A product animal is kept: without its price it is complete only when the herd is owned.
		const owned = withAnimal(
			'product',
			'T4_FARM_GOAT_BABY',
			{ product: 10, feed: 5 },
			{},
			{ settings: { ...FARM_DEFAULTS, ignoreAnimalCost: true } }
		);
		expect(animalView(owned, goat).missing).toBe(false);
		expect(animalView({ ...owned, settings: FARM_DEFAULTS }, goat).missing).toBe(true);
	});

	it('feeds a mount the cheapest priced food and prices its craft materials', () => {
		const horse = animal('pasture', 'T5_FARM_HORSE_BABY');
		const state = withAnimal(
			'pasture',
			'T5_FARM_HORSE_BABY',
			{ baby: 1000, product: 5000 },
			{},
			{ foodPrices: { T3_CARROT: 36, T8_PUMPKIN: 48 }, matPrices: { T5_LEATHER: 100 } }
		);
		const v = animalView(state, horse);
		// Pumpkin at 0.5 silver a nutrition beats carrots at 1; 200 nutrition takes 3 pumpkins (96 each).
		expect([v.feedId, v.feedUnits, v.feedPrice]).toEqual(['T8_PUMPKIN', 3, 48]);
		// 20 leather at 100, 15.3 % back on the last craft: 3 leather resold.
		expect(v.matCost).toBe(2000);
		expect(v.figures.leftover.gross).toBe(300);
		// The leather is bought at sell orders: a baby bought by buy order adds no fee to it.
		const byOrder = withAnimal(
			'pasture',
			'T5_FARM_HORSE_BABY',
			{ baby: 1000, product: 5000, buyType: 'Buy Order' },
			{},
			state
		);
		expect(animalView(byOrder, horse).matCost).toBe(2000);
		expect(v.missing).toBe(false);
		expect(animalView({ ...state, matPrices: {} }, horse).missing).toBe(true);
		expect(animalView({ ...state, foodPrices: {} }, horse).missing).toBe(true);
		// Mounts never take the city bonus, and count plots of 4 in a kennel.
		const wolf = animal('kennel', 'T5_FARM_WOLF_BABY');
		const plots = animalView(
			{ ...base, settings: { ...FARM_DEFAULTS, countMode: { ...FARM_DEFAULTS.countMode, kennel: 'plots' } } },
			wolf
		);
		expect(plots.units).toBe(4);
		expect(defaultCityOf('WOLF')).toBe('caerleon');
	});

	it('keeps a farm list of valid entries and totals the used ones that are priced', () => {
		const list = readFarmList({
			entries: [
				{ group: 'farm', id: 'T4_FARM_TURNIP_SEED', use: true },
				{ group: 'farm', id: 'T4_FARM_TURNIP_SEED' },
				{ group: 'orchard', id: 'X' },
				{ group: 'meat', id: 7 }
			],
			progress: { have: { a: 2, b: -1 } },
			launch: { characterId: 'c', id: 'l' }
		});
		expect(list.entries.map((e) => [e.group, e.id, e.use])).toEqual([['farm', 'T4_FARM_TURNIP_SEED', true]]);
		expect(list.progress.have).toEqual({ a: 2 });
		expect(list.launch).toEqual({ characterId: 'c', id: 'l' });
		expect(readFarmList('junk')).toEqual(EMPTY_FARM_LIST);
		const more = addEntries(
			list,
			[
				{ group: 'farm', id: 'T4_FARM_TURNIP_SEED' },
				{ group: 'kennel', id: 'T5_FARM_WOLF_BABY' }
			],
			5
		);
		expect(more.entries.map((e) => [e.id, e.use])).toEqual([
			['T4_FARM_TURNIP_SEED', true],
			['T5_FARM_WOLF_BABY', false]
		]);

		const turnip = seeds().find((s) => s.seedId === 'T4_FARM_TURNIP_SEED')!;
		const priced = cropView(
			{
				...base,
				crops: {
					[turnip.seedId]: {
						price: {
							seed: 100,
							buyType: 'Sell Order',
							buyCity: 'x',
							product: 20,
							sellType: 'Avg',
							sellCity: 'x',
							seedSell: 0,
							seedSellType: 'Avg',
							seedSellCity: 'x'
						},
						qty: 9,
						cityBonus: false,
						focus: false
					}
				}
			},
			turnip
		);
		const s = farmSummary([priced, cropView(base, turnip)]);
		expect([s.entries, s.missing]).toEqual([1, 1]);
		expect(s.profit).toBeCloseTo(priced.figures.totalProfit, 9);
		expect(s.perMonth).toBeCloseTo(priced.figures.totalProfit * 30, 9);
	});
});
