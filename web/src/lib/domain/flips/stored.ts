/**
 * The stored form of a flip lot: the lot without its id (the row's id), unit prices rounded, its closing
 * time and rounded totals for server-side queries, and the sources whose effects it holds, so that a trade
 * or a mail is never applied to it twice.
 */
import * as v from 'valibot';
import { finiteNumber, listOfValid, orNull, readOrNull } from '$lib/platform/schemas';
import { lotFigures } from './figures';
import { clampQuality, closedAt, type Lot } from './lots';

export interface StoredLot extends Omit<Lot, 'id'> {
	closedAt: number | null;
	cost: number;
	revenue: number;
	fees: number;
}

export interface StoredFlip {
	lot: StoredLot;
	sources: string[];
}

const round = (v: number) => Math.round(v);

export function toStored(lot: Lot, sources: readonly string[], premium: boolean): StoredFlip {
	const f = lotFigures(lot, premium);
	const { id: _id, ...rest } = lot;
	return {
		lot: {
			...rest,
			buy: { ...lot.buy, unitPrice: round(lot.buy.unitPrice) },
			listings: lot.listings.map((l) => ({ ...l, unitPrice: round(l.unitPrice) })),
			sales: lot.sales.map((s) => ({ ...s, unitPrice: round(s.unitPrice) })),
			closedAt: closedAt(lot),
			cost: round(f.cost),
			revenue: round(f.revenue),
			fees: round(f.fees)
		},
		sources: [...sources]
	};
}

/** The lot's records (fills, listings, sales, ...) are kept as stored; a field that is not a list is empty. */
const records = v.fallback(v.array(v.unknown()), () => []);
const orZero = v.fallback(finiteNumber, 0);

const storedLotSchema = v.object({
	itemId: v.pipe(v.string(), v.nonEmpty()),
	quality: v.fallback(
		v.pipe(
			v.unknown(),
			v.transform((q) => clampQuality(Number(q)))
		),
		1
	),
	quantity: v.pipe(finiteNumber, v.minValue(1)),
	buy: v.object({
		kind: v.picklist(['buyOrder', 'instantBuy']),
		unitPrice: finiteNumber,
		city: v.fallback(v.string(), ''),
		at: finiteNumber
	}),
	status: v.picklist(['buying', 'holding', 'sold', 'cancelled']),
	filled: v.fallback(v.boolean(), false),
	received: orZero,
	fills: records,
	listings: records,
	sales: records,
	writeOffs: records,
	orderMoves: records,
	orderId: orNull(v.string()),
	source: v.fallback(v.picklist(['capture', 'manual']), 'manual'),
	overflow: orZero,
	closedAt: orNull(finiteNumber),
	cost: orZero,
	revenue: orZero,
	fees: orZero
});

/** A stored row: a lot that can be one, and the sources it holds (anything but a text left out). */
const storedFlipSchema = v.object({ lot: storedLotSchema, sources: v.fallback(listOfValid(v.string()), () => []) });

/** Reads a stored row back; null when it cannot be a lot. */
export const readStoredFlip = (raw: unknown): StoredFlip | null =>
	readOrNull(storedFlipSchema, raw) as StoredFlip | null;

/** The lot of a stored row under its id. */
export function lotOfStored(id: string, stored: StoredFlip): Lot {
	const { closedAt: _c, cost: _k, revenue: _r, fees: _f, ...lot } = stored.lot;
	return { ...lot, id };
}
