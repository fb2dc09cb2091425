/**
 * Markets and prices of the table planners (refining, labourers): each id may name its own buy and sell
 * market, else the settings' city and type hold, else a default city of the id.
 */
import { CITY_IDS } from '$lib/domain/markets/places';
import { PRICE_TYPES } from '$lib/domain/production';
import * as v from 'valibot';
import { finiteNumber, isPlainObject, mapOfValid, plainObjectWith } from '$lib/platform/schemas';

export interface Market {
	buyCity?: string;
	buyType?: string;
	sellCity?: string;
	sellType?: string;
}

export interface MarketSettings {
	buyCity: string | null;
	buyType: string;
	sellCity: string | null;
	sellType: string;
}

export type Side = 'buy' | 'sell';

const PRICE_TYPE_KEYS = {
	'Sell Order': 'sellOrder',
	'Buy Order': 'buyOrder',
	Estimation: 'estimation',
	Avg: 'avg'
} as const;

/** The text key of a price type's name; on the selling side a buy order is an instant sale. */
export const priceTypeKey = (type: (typeof PRICE_TYPES)[number], selling = false) =>
	`crafting.priceTypes.${selling && type === 'Buy Order' ? 'instantSell' : PRICE_TYPE_KEYS[type]}`;

/** The market of an id on a side: its own entry, else the settings', else (city) the id's default city. */
export function marketFor(
	markets: Readonly<Record<string, Market>>,
	settings: MarketSettings,
	id: string,
	side: Side,
	defaultCity: (id: string) => string
): { city: string; type: string } {
	const own = markets[id] ?? {};
	const city =
		(side === 'buy' ? (own.buyCity ?? settings.buyCity) : (own.sellCity ?? settings.sellCity)) ?? defaultCity(id);
	const type = (side === 'buy' ? own.buyType : own.sellType) ?? (side === 'buy' ? settings.buyType : settings.sellType);
	return { city, type };
}

/** Stored prices: positive finite silver only; anything but a record holds none. */
const pricesSchema = v.fallback(mapOfValid(v.pipe(finiteNumber, v.gtValue(0))), () => ({}));

export const readPrices = (value: unknown): Record<string, number> => v.parse(pricesSchema, value);

const marketSide = <const T extends readonly string[]>(known: T) =>
	v.fallback(v.optional(v.picklist(known)), undefined);

/** A stored market: known cities and price types only, each on its own; one with nothing left does not read. */
const marketSchema = v.pipe(
	plainObjectWith({
		buyCity: marketSide(CITY_IDS),
		buyType: marketSide(PRICE_TYPES),
		sellCity: marketSide(CITY_IDS),
		sellType: marketSide(PRICE_TYPES)
	}),
	v.transform((market): Market => Object.fromEntries(Object.entries(market).filter(([, x]) => x !== undefined))),
	v.check((market) => Object.keys(market).length > 0)
);
const marketsSchema = v.fallback(mapOfValid(marketSchema), () => ({}));

/** Stored markets by id; an entry with nothing left is dropped. */
export const readMarkets = (value: unknown): Record<string, Market> => v.parse(marketsSchema, value);

/** Stored rows of a table planner: objects with a known id, each id once, a whole quantity of at least 1 (10 when missing). */
export function readStoredRows<Row>(
	value: unknown,
	known: (id: string) => boolean,
	read: (raw: Record<string, unknown>, base: { id: string; qty: number; updatedAt: number }) => Row
): Row[] {
	if (!Array.isArray(value)) return [];
	const seen = new Set<string>();
	const out: Row[] = [];
	for (const r of value) {
		if (!isPlainObject(r) || typeof r.id !== 'string' || !known(r.id) || seen.has(r.id)) continue;
		seen.add(r.id);
		out.push(
			read(r, {
				id: r.id,
				qty: typeof r.qty === 'number' && Number.isFinite(r.qty) ? Math.max(1, Math.round(r.qty)) : 10,
				updatedAt: typeof r.updatedAt === 'number' ? r.updatedAt : 0
			})
		);
	}
	return out;
}
