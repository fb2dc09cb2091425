/**
 * The stored form of a flip lot: the lot without its id (the row's id), unit prices rounded, its closing
 * time and rounded totals for server-side queries, and the sources whose effects it holds, so that a trade
 * or a mail is never applied to it twice.
 */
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

const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const STATUSES = new Set(['buying', 'holding', 'sold', 'cancelled']);

/** Reads a stored row back; null when it cannot be a lot. */
export function readStoredFlip(raw: unknown): StoredFlip | null {
	if (!raw || typeof raw !== 'object') return null;
	const r = raw as { lot?: unknown; sources?: unknown };
	const lot = r.lot as Record<string, unknown> | undefined;
	if (!lot || typeof lot !== 'object') return null;
	const buy = lot.buy as Record<string, unknown> | undefined;
	if (typeof lot.itemId !== 'string' || lot.itemId === '' || !isNum(lot.quantity) || lot.quantity < 1) return null;
	if (!buy || (buy.kind !== 'buyOrder' && buy.kind !== 'instantBuy') || !isNum(buy.unitPrice) || !isNum(buy.at))
		return null;
	if (typeof lot.status !== 'string' || !STATUSES.has(lot.status)) return null;
	const stored: StoredLot = {
		itemId: lot.itemId,
		quality: clampQuality(Number(lot.quality)),
		quantity: lot.quantity,
		buy: { kind: buy.kind, unitPrice: buy.unitPrice, city: typeof buy.city === 'string' ? buy.city : '', at: buy.at },
		status: lot.status as Lot['status'],
		filled: lot.filled === true,
		received: isNum(lot.received) ? lot.received : 0,
		fills: list(lot.fills) as Lot['fills'],
		listings: list(lot.listings) as Lot['listings'],
		sales: list(lot.sales) as Lot['sales'],
		writeOffs: list(lot.writeOffs) as Lot['writeOffs'],
		orderMoves: list(lot.orderMoves) as Lot['orderMoves'],
		orderId: typeof lot.orderId === 'string' ? lot.orderId : null,
		source: lot.source === 'capture' ? 'capture' : 'manual',
		overflow: isNum(lot.overflow) ? lot.overflow : 0,
		closedAt: isNum(lot.closedAt) ? lot.closedAt : null,
		cost: isNum(lot.cost) ? lot.cost : 0,
		revenue: isNum(lot.revenue) ? lot.revenue : 0,
		fees: isNum(lot.fees) ? lot.fees : 0
	};
	const sources = list(r.sources).filter((s): s is string => typeof s === 'string');
	return { lot: stored, sources };
}

/** The lot of a stored row under its id. */
export function lotOfStored(id: string, stored: StoredFlip): Lot {
	const { closedAt: _c, cost: _k, revenue: _r, fees: _f, ...lot } = stored.lot;
	return { ...lot, id };
}
