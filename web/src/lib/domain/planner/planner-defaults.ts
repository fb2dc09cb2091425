/**
 * The settings every planner starts from, and the reading back of the ones the planners share: premium on,
 * every row shown, sales averaged over three weeks; the table planners (refining, labourers) buy and sell
 * through sell orders in each id's own default city until a city is chosen.
 */
import { CITY_IDS } from '$lib/domain/markets/places';
import { PRICE_TYPES } from '$lib/domain/production';

/** Days of market history the average prices and the daily sales are taken over. */
export const AVG_DAYS = 21;

export const PLANNER_DEFAULTS = { premium: true, profitableOnly: false, pricedOnly: false };

export const TABLE_PLANNER_DEFAULTS = {
	premium: PLANNER_DEFAULTS.premium,
	buyCity: null as string | null,
	buyType: 'Sell Order',
	sellCity: null as string | null,
	sellType: 'Sell Order',
	avgDays: AVG_DAYS,
	profitableOnly: PLANNER_DEFAULTS.profitableOnly,
	pricedOnly: PLANNER_DEFAULTS.pricedOnly
};
export type TablePlannerSettings = typeof TABLE_PLANNER_DEFAULTS;

type Flag = keyof typeof PLANNER_DEFAULTS;

/** A stored flag: the boolean kept, else its default. */
export const readFlag = (v: Record<string, unknown>, key: Flag): boolean =>
	typeof v[key] === 'boolean' ? (v[key] as boolean) : PLANNER_DEFAULTS[key];

/**
 * The table planners' shared settings read back: known cities (else none, the id's default city) and price
 * types (else the default), the flags; the days are read by each planner, which bounds them its own way.
 */
export function readTableSettings(v: Record<string, unknown>, avgDays: number): TablePlannerSettings {
	const d = TABLE_PLANNER_DEFAULTS;
	const city = (x: unknown) => (CITY_IDS.includes(x as never) ? (x as string) : null);
	const type = (x: unknown, fallback: string) => (PRICE_TYPES.includes(x as never) ? (x as string) : fallback);
	return {
		premium: readFlag(v, 'premium'),
		buyCity: city(v.buyCity),
		buyType: type(v.buyType, d.buyType),
		sellCity: city(v.sellCity),
		sellType: type(v.sellType, d.sellType),
		avgDays,
		profitableOnly: readFlag(v, 'profitableOnly'),
		pricedOnly: readFlag(v, 'pricedOnly')
	};
}
