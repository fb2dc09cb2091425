/** The crafting planner's settings and the price records it keeps for resources, journals and food. */
import { CITY_IDS, refiningCity } from '$lib/domain/markets/places';
import { PRICE_TYPES, QUALITIES } from '$lib/domain/production';
import * as v from 'valibot';
import { PLANNER_DEFAULTS } from '$lib/domain/planner/planner-defaults';
import { finiteNumber, isPlainObject, lenientObject, plainObject } from '$lib/platform/schemas';

export const CRAFT_SETTINGS_DEFAULTS = {
	premium: PLANNER_DEFAULTS.premium,
	focusReturn: true,
	profitableOnly: PLANNER_DEFAULTS.profitableOnly,
	pricedOnly: PLANNER_DEFAULTS.pricedOnly,
	craftInHideout: false,
	quality: 1,
	craftLevel: 1,
	rerollEnabled: false,
	rerollTarget: 'good' as string,
	rerollSkipCities: ['black_market'] as string[],
	foodCostEnabled: false,
	qualityFoodEnabled: false,
	qualityFood: 'T6_MEAL_SALAD',
	travelEnabled: false,
	travelOx: 'auto' as string,
	defaultRecipe: 'first' as 'first' | 'cheapest',
	applyDailyBonus: false,
	columns: { journal: false, offMarket: false, dailyBonus: false }
};

export type CraftSettings = typeof CRAFT_SETTINGS_DEFAULTS;

/** Changing one of these recomputes every row's return rate. */
export const STATION_FIELDS = ['craftInHideout', 'quality', 'craftLevel'] as const;

/** Quality points of the quality meals by enchantment; an enchanted meal is "id@n". */
export const QUALITY_FOOD: Readonly<Record<string, readonly number[]>> = {
	T2_MEAL_SALAD: [33, 49.5, 66, 82.5],
	T4_MEAL_SALAD: [66, 82.5, 99, 115.5],
	T6_MEAL_SALAD: [99, 115.5, 132, 148.5],
	T2_MEAL_SALAD_FISH: [49.5, 74.25, 99, 123.75],
	T4_MEAL_SALAD_FISH: [99, 123.75, 148.5, 173.25],
	T6_MEAL_SALAD_FISH: [148.5, 173.25, 198, 222.75],
	T3_FISH_SALTWATER_ALL_RARE: [16.5],
	T5_FISH_SALTWATER_ALL_RARE: [33],
	T7_FISH_SALTWATER_ALL_RARE: [49.5]
};

/** Every quality meal id in table order, each followed by its enchantments. */
export const QUALITY_FOOD_IDS: readonly string[] = Object.entries(QUALITY_FOOD).flatMap(([id, points]) =>
	points.map((_, e) => (e === 0 ? id : `${id}@${e}`))
);

/** The quality points of a quality meal; the default meal's when the id is not in the table. */
export function qualityFoodPoints(id: string): { id: string; points: number } {
	const [base, level] = id.split('@');
	const points = QUALITY_FOOD[base]?.[level === undefined ? 0 : Number(level)];
	return points === undefined ? { id: 'T6_MEAL_SALAD', points: QUALITY_FOOD.T6_MEAL_SALAD[0] } : { id, points };
}

const d = CRAFT_SETTINGS_DEFAULTS;
const flag = (fallback: boolean) => v.fallback(v.boolean(), fallback);
/** A whole level from 1 to `max`, a stored one beyond it brought back in. */
const level = (max: number, fallback: number) =>
	v.fallback(
		v.pipe(
			v.number(),
			v.integer(),
			v.transform((n) => Math.min(max, Math.max(1, n)))
		),
		fallback
	);

/** The settings as stored: each known field of the right type, else its default. */
const craftSettingsSchema = lenientObject(
	{
		premium: flag(PLANNER_DEFAULTS.premium),
		focusReturn: flag(d.focusReturn),
		profitableOnly: flag(PLANNER_DEFAULTS.profitableOnly),
		pricedOnly: flag(PLANNER_DEFAULTS.pricedOnly),
		craftInHideout: flag(d.craftInHideout),
		quality: level(6, d.quality),
		craftLevel: level(9, d.craftLevel),
		rerollEnabled: flag(d.rerollEnabled),
		/** A quality a reroll aims at: any but the plain one. */
		rerollTarget: v.fallback(
			v.pipe(
				v.string(),
				v.check((q) => QUALITIES.includes(q as never) && q !== 'normal')
			),
			d.rerollTarget
		),
		rerollSkipCities: v.fallback(
			v.pipe(
				v.array(v.unknown()),
				v.transform((cities) => cities.filter((c): c is string => CITY_IDS.includes(c as never)))
			),
			() => [...d.rerollSkipCities]
		),
		foodCostEnabled: flag(d.foodCostEnabled),
		qualityFoodEnabled: flag(d.qualityFoodEnabled),
		/** A meal the table does not know reads as the default meal. */
		qualityFood: v.fallback(
			v.pipe(
				v.string(),
				v.transform((id) => qualityFoodPoints(id).id)
			),
			d.qualityFood
		),
		travelEnabled: flag(d.travelEnabled),
		travelOx: v.fallback(v.string(), d.travelOx),
		defaultRecipe: v.fallback(v.picklist(['first', 'cheapest']), 'first'),
		applyDailyBonus: flag(d.applyDailyBonus),
		columns: lenientObject({ journal: flag(false), offMarket: flag(false), dailyBonus: flag(false) }, plainObject)
	},
	plainObject
);

/** Settings read back from storage: each known field of the right type, else its default. */
export const readSettings = (value: unknown): CraftSettings => v.parse(craftSettingsSchema, value);

export interface ResourcePrice {
	manual: number;
	buyType: string;
	buyCity: string;
}

export interface JournalPrice {
	empty: number;
	emptyCity: string;
	emptyType: string;
	full: number;
	fullCity: string;
	fullType: string;
}

export interface FoodPrice {
	price: number;
	city: string;
	buyType: string;
}

export const FOOD_TYPES = ['TOOLMAKER', 'WARRIOR', 'MAGE', 'HUNTER', 'QUALITY'] as const;
export type FoodType = (typeof FOOD_TYPES)[number];

export const defaultResourcePrice = (uniqueName: string): ResourcePrice => ({
	manual: 0,
	buyType: 'Avg',
	buyCity: refiningCity(uniqueName)
});
export const defaultJournalPrice = (): JournalPrice => ({
	empty: 0,
	emptyCity: 'lymhurst',
	emptyType: 'Avg',
	full: 0,
	fullCity: 'lymhurst',
	fullType: 'Avg'
});
export const defaultFoodPrice = (): FoodPrice => ({ price: 0, city: 'caerleon', buyType: 'Buy Order' });

const priceType = (fallback: string) => v.fallback(v.picklist(PRICE_TYPES as readonly string[]), fallback);
const city = (fallback: string) => v.fallback(v.picklist(CITY_IDS as readonly string[]), fallback);
/** Positive finite silver, else 0 (no price). */
const price = v.fallback(v.pipe(finiteNumber, v.gtValue(0)), 0);

/** A map of price records read back: each entry field by field over its default. */
export function readPriceMap<T>(
	value: unknown,
	fallback: (key: string) => T,
	read: (raw: Record<string, unknown>, d: T) => T
): Record<string, T> {
	if (!isPlainObject(value)) return {};
	const out: Record<string, T> = {};
	for (const [key, raw] of Object.entries(value)) if (isPlainObject(raw)) out[key] = read(raw, fallback(key));
	return out;
}

export const readResourcePrice = (r: Record<string, unknown>, d: ResourcePrice): ResourcePrice =>
	v.parse(v.object({ manual: price, buyType: priceType(d.buyType), buyCity: city(d.buyCity) }), r);

export const readJournalPrice = (r: Record<string, unknown>, d: JournalPrice): JournalPrice =>
	v.parse(
		v.object({
			empty: price,
			emptyCity: city(d.emptyCity),
			emptyType: priceType(d.emptyType),
			full: price,
			fullCity: city(d.fullCity),
			fullType: priceType(d.fullType)
		}),
		r
	);

export const readFoodPrice = (r: Record<string, unknown>, d: FoodPrice): FoodPrice =>
	v.parse(v.object({ price, city: city(d.city), buyType: priceType(d.buyType) }), r);
