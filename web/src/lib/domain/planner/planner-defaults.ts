/**
 * The settings every planner starts from, and the reading back of the ones the planners share: premium on,
 * every row shown, sales averaged over three weeks; the table planners (refining, labourers) buy and sell
 * through sell orders in each id's own default city until a city is chosen.
 */
import * as v from 'valibot';
import { CITY_IDS } from '$lib/domain/markets/places';
import { PRICE_TYPES, type PriceType } from '$lib/domain/production';
import { orNull } from '$lib/platform/schemas';

/** Days of market history the average prices and the daily sales are taken over. */
export const AVG_DAYS = 21;

export const PLANNER_DEFAULTS = { premium: true, profitableOnly: false, pricedOnly: false };

const DEFAULT_PRICE_TYPE: PriceType = 'Sell Order';

export const TABLE_PLANNER_DEFAULTS = {
	premium: PLANNER_DEFAULTS.premium,
	buyCity: null as string | null,
	buyType: DEFAULT_PRICE_TYPE as string,
	sellCity: null as string | null,
	sellType: DEFAULT_PRICE_TYPE as string,
	avgDays: AVG_DAYS,
	profitableOnly: PLANNER_DEFAULTS.profitableOnly,
	pricedOnly: PLANNER_DEFAULTS.pricedOnly
};
export type TablePlannerSettings = typeof TABLE_PLANNER_DEFAULTS;

type Flag = keyof typeof PLANNER_DEFAULTS;

/** The planners' Premium as a character's stored planner settings hold it, else the default (on). */
export const plannerPremium = (stored: Readonly<Record<string, unknown>>): boolean =>
	typeof stored.premium === 'boolean' ? stored.premium : PLANNER_DEFAULTS.premium;

/** A stored flag: the boolean kept, else its default. */
const flagSchema = (key: Flag) => v.fallback(v.boolean(), PLANNER_DEFAULTS[key]);

/** A stored number of days: a whole one from 1, else the default. Each planner may bound them its own way. */
const avgDaysSchema = v.fallback(v.pipe(v.number(), v.integer(), v.minValue(1)), AVG_DAYS);

/** A known city, else none (the id's default city). */
const citySchema = orNull(v.picklist(CITY_IDS));
const priceTypeSchema = v.fallback(v.picklist(PRICE_TYPES), DEFAULT_PRICE_TYPE);

/**
 * The entries of the table planners' shared settings as they are read back: known cities and price types
 * (else the defaults), the flags and the days. A planner's own schema takes them in and may read the days
 * its own way by replacing `avgDays` (which keeps its place among the keys).
 */
export const tableSettingsEntries = {
	premium: flagSchema('premium'),
	buyCity: citySchema,
	buyType: priceTypeSchema,
	sellCity: citySchema,
	sellType: priceTypeSchema,
	avgDays: avgDaysSchema,
	profitableOnly: flagSchema('profitableOnly'),
	pricedOnly: flagSchema('pricedOnly')
};
