/**
 * Market prices of open flip positions: from the market-data tables by the chosen source, overridden by a
 * newer sell offer seen in game, else the price remembered from an earlier refresh; and the undercut and
 * outbid signals of the user's own orders against what the capture saw.
 */
import * as v from 'valibot';
import { cityName } from '$lib/domain/markets/places';
import { anyObject, readOrNull } from '$lib/platform/schemas';
import type { PriceTable, TimeTable } from '$lib/domain/markets/quotes';
import { historyAverage, type Histories } from '$lib/domain/markets/prices';
import type { Position } from './figures';
import { isOpen, type Lot } from './lots';

const DAY_MS = 86_400_000;
export const REMEMBER_MS = 60 * DAY_MS;
export const MAX_REMEMBERED = 1000;

export type FlipPriceSource = 'sell' | 'average' | 'estimation';
export interface FlipPriceSettings {
	source: FlipPriceSource;
	days: 7 | 14 | 21 | 30;
	liveOverride: boolean;
}
export const DEFAULT_FLIP_PRICES: FlipPriceSettings = { source: 'sell', days: 7, liveOverride: true };

export function readFlipPriceSettings(raw: unknown): FlipPriceSettings {
	const r = (raw && typeof raw === 'object' ? raw : {}) as Partial<Record<keyof FlipPriceSettings, unknown>>;
	return {
		source: r.source === 'average' || r.source === 'estimation' ? r.source : 'sell',
		days: r.days === 14 || r.days === 21 || r.days === 30 ? r.days : 7,
		liveOverride: typeof r.liveOverride === 'boolean' ? r.liveOverride : true
	};
}

/** Where a shown price came from. */
export type PriceOrigin = 'market' | 'live' | 'average' | 'estimation' | 'kept';

export interface FlipPrice {
	price: number;
	at: number;
	origin: PriceOrigin;
}

/** A quote the capture saw: the newest of its kind for an item, quality and city. */
export interface SeenQuote {
	price: number;
	at: number;
}
export type QuoteOf = (
	itemId: string,
	quality: number,
	city: string,
	type: 'Sell Order' | 'Buy Order'
) => SeenQuote | null;

/** A price seen at a time; a price must be above 0. */
const pricePoint = v.object({ price: v.pipe(v.number(), v.gtValue(0)), at: v.number() });
const rememberedShape = v.object({ ...pricePoint.entries, previous: v.exactOptional(pricePoint) });
export type Remembered = v.InferOutput<typeof rememberedShape>;
/** A remembered price as stored: a previous price that does not read is left out, not a reason to drop it. */
const rememberedSchema = v.pipe(
	anyObject,
	v.transform(({ previous, ...rest }) => (v.is(pricePoint, previous) ? { ...rest, previous } : rest)),
	rememberedShape
);

export interface PriceInputs {
	settings: FlipPriceSettings;
	table: PriceTable;
	times: TimeTable;
	histories: Histories;
	/** Names of the estimation cities. */
	estimationCities: readonly string[];
	seen: QuoteOf;
	remembered: ReadonlyMap<string, Remembered>;
}

export function rememberedKey(lot: Pick<Lot, 'itemId' | 'quality' | 'buy'>, settings: FlipPriceSettings): string {
	return [lot.itemId, lot.quality, lot.buy.city, settings.source, settings.days].join('|');
}

/** The market price of a lot's item, quality and city under the settings, or null. */
export function flipPriceOf(lot: Lot, inputs: PriceInputs): FlipPrice | null {
	const { settings } = inputs;
	const name = cityName(lot.buy.city);
	let found: FlipPrice | null = null;
	if (settings.source === 'sell') {
		const entry = inputs.table[lot.itemId]?.[name]?.find((e) => e.q === lot.quality && e.sellMin > 0);
		if (entry) found = { price: entry.sellMin, at: inputs.times[`${lot.itemId}|${name}`] ?? 0, origin: 'market' };
	} else if (settings.source === 'average') {
		const avg = Math.round(historyAverage(inputs.histories.get(`${lot.itemId}|${name}`), [lot.quality]));
		if (avg > 0) found = { price: avg, at: 0, origin: 'average' };
	} else {
		const values = inputs.estimationCities
			.map((city) => historyAverage(inputs.histories.get(`${lot.itemId}|${city}`), [lot.quality]))
			.filter((v) => v > 0);
		if (values.length)
			found = { price: Math.round(values.reduce((a, b) => a + b, 0) / values.length), at: 0, origin: 'estimation' };
	}
	if (settings.liveOverride && settings.source !== 'estimation') {
		const live = inputs.seen(lot.itemId, lot.quality, lot.buy.city, 'Sell Order');
		if (live && live.price > 0 && (!found || live.at > found.at))
			found = { price: live.price, at: live.at, origin: 'live' };
	}
	if (found) return found;
	const kept = inputs.remembered.get(rememberedKey(lot, settings));
	return kept ? { price: kept.price, at: kept.at, origin: 'kept' } : null;
}

/**
 * The remembered map after a refresh: each new price under its key, the earlier one kept as `previous` when
 * it changed (an unchanged price keeps its earlier `previous`); older than 60 days dropped, 1000 newest kept.
 */
export function rememberPrices(
	map: ReadonlyMap<string, Remembered>,
	found: ReadonlyMap<string, FlipPrice>,
	now: number
): Map<string, Remembered> {
	const next = new Map(map);
	for (const [key, price] of found) {
		if (price.origin === 'kept') continue;
		const before = next.get(key);
		const at = price.at || now;
		if (!before) next.set(key, { price: price.price, at });
		else if (before.price === price.price) next.set(key, { ...before, at: Math.max(before.at, at) });
		else next.set(key, { price: price.price, at, previous: { price: before.price, at: before.at } });
	}
	const kept = [...next].filter(([, r]) => now - r.at <= REMEMBER_MS).sort((a, b) => b[1].at - a[1].at);
	return new Map(kept.slice(0, MAX_REMEMBERED));
}

/** Reads the stored remembered prices; bad entries are dropped, a value that is no object is refused. */
export function readRemembered(raw: unknown): Map<string, Remembered> {
	if (raw === null || raw === undefined) return new Map();
	if (typeof raw !== 'object' || Array.isArray(raw)) throw new Error('The remembered flip prices are not an object');
	const out = new Map<string, Remembered>();
	for (const [key, value] of Object.entries(raw)) {
		const remembered = key.split('|').length === 5 ? readOrNull(rememberedSchema, value) : null;
		if (remembered) out.set(key, remembered);
	}
	return out;
}

export interface Signal {
	kind: 'undercut' | 'outbid';
	city: string;
	gap: number;
}

/**
 * Undercut: a sell offer seen after the user's listing in that city, within 24 hours, cheaper than the
 * user's lowest listing there. Outbid: a buy request seen after the user's waiting buy order was placed or
 * last repriced, within 24 hours, higher than the user's highest buy price in that city.
 */
export function positionSignals(position: Position, options: { quoteOf: QuoteOf; now: number }): Signal[] {
	if (!position.open) return [];
	const { quoteOf, now } = options;
	const recent = (q: SeenQuote | null, after: number): q is SeenQuote => !!q && q.at > after && now - q.at <= DAY_MS;
	const listings = new Map<string, { price: number; at: number }>();
	const orders = new Map<string, { price: number; at: number }>();
	for (const lot of position.lots) {
		if (!isOpen(lot)) continue;
		for (const l of lot.listings) {
			if (l.awaitingSale) continue;
			const c = listings.get(l.city);
			listings.set(l.city, { price: Math.min(c?.price ?? Infinity, l.unitPrice), at: Math.max(c?.at ?? 0, l.at) });
		}
		if (lot.status === 'buying' && lot.buy.kind === 'buyOrder') {
			let placed = lot.buy.at;
			for (const m of lot.orderMoves) if (m.side === 'buy' && m.to !== null) placed = Math.max(placed, m.at);
			const c = orders.get(lot.buy.city);
			orders.set(lot.buy.city, { price: Math.max(c?.price ?? 0, lot.buy.unitPrice), at: Math.max(c?.at ?? 0, placed) });
		}
	}
	const signals: Signal[] = [];
	for (const [city, own] of listings) {
		const offer = quoteOf(position.itemId, position.quality, city, 'Sell Order');
		if (recent(offer, own.at) && offer.price < own.price)
			signals.push({ kind: 'undercut', city, gap: own.price - offer.price });
	}
	for (const [city, own] of orders) {
		const request = quoteOf(position.itemId, position.quality, city, 'Buy Order');
		if (recent(request, own.at) && request.price > own.price)
			signals.push({ kind: 'outbid', city, gap: request.price - own.price });
	}
	return signals.sort((a, b) => b.gap - a.gap);
}
