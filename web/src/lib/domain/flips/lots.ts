/**
 * Flip lots: one purchase of an item and the journal of what happened to its units afterwards. A lot only
 * changes through effects, so its figures can always be recomputed from the journal. Everything here is pure:
 * an effect returns a new lot and leaves the one it was given untouched.
 */

export type BuyKind = 'buyOrder' | 'instantBuy';
export type SaleKind = 'sellOrder' | 'instantSell';
export type LotStatus = 'buying' | 'holding' | 'sold' | 'cancelled';

export interface Buy {
	kind: BuyKind;
	unitPrice: number;
	/** May be empty when the city is unknown. */
	city: string;
	at: number;
}

export interface Fill {
	quantity: number;
	at: number;
}

export interface Listing {
	id: string;
	orderId: string | null;
	quantity: number;
	unitPrice: number;
	city: string;
	at: number;
	/** Units whose order the user moved away from; they wait for their sale mail. */
	awaitingSale: boolean;
}

export interface Sale {
	id: string;
	kind: SaleKind;
	unitPrice: number;
	quantity: number;
	city: string;
	at: number;
	/** The Premium state at the sale; null takes the current setting. */
	premium: boolean | null;
}

export interface WriteOff {
	quantity: number;
	at: number;
}

export interface OrderMove {
	side: 'buy' | 'sell';
	from: number | null;
	/** null for a cancel. */
	to: number | null;
	quantity: number;
	at: number;
}

export interface Lot {
	id: string;
	itemId: string;
	quality: number;
	quantity: number;
	buy: Buy;
	status: LotStatus;
	filled: boolean;
	received: number;
	fills: Fill[];
	listings: Listing[];
	sales: Sale[];
	writeOffs: WriteOff[];
	orderMoves: OrderMove[];
	orderId: string | null;
	source: 'capture' | 'manual';
	/** Units recorded beyond what the lot holds (records from two devices). */
	overflow: number;
}

export interface ListingMove {
	listingId: string;
	/** New price, or null to cancel. */
	to: number | null;
	/** Units moved; the whole listing when missing. */
	open?: number;
}

export type Effect =
	| { type: 'fill'; quantity: number; orderId?: string | null }
	| { type: 'filled' }
	| { type: 'link'; orderId: string | null }
	| { type: 'buyReprice'; to: number; open: number }
	| { type: 'buyCancel'; open: number }
	| { type: 'orderMove'; move: Omit<OrderMove, 'at'> }
	| { type: 'list'; orderId: string | null; quantity: number; unitPrice: number; city?: string; from?: number | null }
	| { type: 'listingMove'; moves: ListingMove[]; awaiting?: string[] }
	| { type: 'adopt'; listings: { listingId: string; orderId: string; quantity?: number }[] }
	| {
			type: 'sale';
			kind: SaleKind;
			unitPrice: number;
			quantity: number;
			city: string;
			premium: boolean | null;
			impliesFilled: boolean;
	  }
	| { type: 'writeOff'; quantity: number }
	| { type: 'unsale'; saleId: string }
	| { type: 'edit'; patch: { quantity?: number; quality?: number; buy?: Partial<Buy> } };

export interface Step {
	id: string;
	at: number;
	effects: Effect[];
}

export const BUY_ORDER_FEE_PCT = 2.5;
export const SELL_ORDER_FEE_PCT = 2.5;

/** Unit counts of a lot. */
export interface LotUnits {
	sold: number;
	writtenOff: number;
	gone: number;
	remaining: number;
	inHand: number;
	waiting: number;
	listed: number;
	inStock: number;
}

export function isOpen(lot: Lot): boolean {
	return lot.status === 'buying' || lot.status === 'holding';
}

export function lotUnits(lot: Lot): LotUnits {
	let sold = 0;
	for (const s of lot.sales) sold += s.quantity;
	let writtenOff = 0;
	for (const w of lot.writeOffs) writtenOff += w.quantity;
	const gone = sold + writtenOff;
	const remaining = Math.max(0, lot.quantity - gone);
	const open = isOpen(lot);
	const inHand = open ? Math.max(0, (lot.status === 'buying' ? lot.received : lot.quantity) - gone) : 0;
	const waiting = lot.status === 'buying' ? Math.max(0, lot.quantity - lot.received) : 0;
	let listedTotal = 0;
	for (const l of lot.listings) listedTotal += l.quantity;
	const listed = Math.min(inHand, listedTotal);
	return { sold, writtenOff, gone, remaining, inHand, waiting, listed, inStock: inHand - listed };
}

/** Unit cost: a buy order pays its setup fee on top of the price. */
export function unitCost(lot: Lot): number {
	return lot.buy.kind === 'buyOrder' ? lot.buy.unitPrice * (1 + BUY_ORDER_FEE_PCT / 100) : lot.buy.unitPrice;
}

/** The setup fee lost by an order change; a move from nothing costs nothing. */
export function moveFee(move: OrderMove): number {
	return move.from === null ? 0 : (move.from * move.quantity * BUY_ORDER_FEE_PCT) / 100;
}

export function lotFees(lot: Lot): number {
	let fees = 0;
	for (const m of lot.orderMoves) fees += moveFee(m);
	return fees;
}

export function salesTaxPct(premium: boolean): number {
	return premium ? 4 : 8;
}

export function saleTaxPct(sale: Pick<Sale, 'kind' | 'premium'>, premium: boolean): number {
	return salesTaxPct(sale.premium ?? premium) + (sale.kind === 'sellOrder' ? SELL_ORDER_FEE_PCT : 0);
}

export function saleNet(sale: Sale, premium: boolean): number {
	return sale.unitPrice * sale.quantity * (1 - saleTaxPct(sale, premium) / 100);
}

/** The time a closed lot ended: its last sale, write-off or buy cancel; null while open. */
export function closedAt(lot: Lot): number | null {
	if (isOpen(lot)) return null;
	let end = -Infinity;
	for (const s of lot.sales) end = Math.max(end, s.at);
	for (const w of lot.writeOffs) end = Math.max(end, w.at);
	for (const m of lot.orderMoves) if (m.side === 'buy' && m.to === null) end = Math.max(end, m.at);
	return end === -Infinity ? lot.buy.at : end;
}

/** The latest time of any event of a lot. */
export function lastActivity(lot: Lot): number {
	let t = lot.buy.at;
	for (const f of lot.fills) if (f.at > t) t = f.at;
	for (const l of lot.listings) if (l.at > t) t = l.at;
	for (const s of lot.sales) if (s.at > t) t = s.at;
	for (const w of lot.writeOffs) if (w.at > t) t = w.at;
	for (const m of lot.orderMoves) if (m.at > t) t = m.at;
	return t;
}

export interface NewLot {
	id: string;
	itemId: string;
	quality: number;
	quantity: number;
	buy: Buy;
	source: Lot['source'];
	orderId?: string | null;
}

/** A new lot: an instant buy holds all its units at once, a buy order waits for its fills. */
export function createLot(input: NewLot): Lot {
	const quantity = Math.max(1, Math.round(input.quantity));
	const instant = input.buy.kind === 'instantBuy';
	return {
		id: input.id,
		itemId: input.itemId,
		quality: clampQuality(input.quality),
		quantity,
		buy: { ...input.buy },
		status: instant ? 'holding' : 'buying',
		filled: instant,
		received: instant ? quantity : 0,
		fills: instant ? [{ quantity, at: input.buy.at }] : [],
		listings: [],
		sales: [],
		writeOffs: [],
		orderMoves: [],
		orderId: instant ? null : (input.orderId ?? null),
		source: input.source,
		overflow: 0
	};
}

export function clampQuality(q: number): number {
	return Number.isFinite(q) ? Math.min(5, Math.max(1, Math.round(q))) : 1;
}

function copy(lot: Lot): Lot {
	return {
		...lot,
		buy: { ...lot.buy },
		fills: [...lot.fills],
		listings: lot.listings.map((l) => ({ ...l })),
		sales: [...lot.sales],
		writeOffs: [...lot.writeOffs],
		orderMoves: [...lot.orderMoves]
	};
}

/** Status after units left the lot: sold once nothing remains, otherwise unchanged. */
function settle(lot: Lot): void {
	if (lotUnits(lot).gone >= lot.quantity) lot.status = 'sold';
}

/**
 * Takes `count` units out of the listings, in the order the predicate-first list gives: listings matching
 * `prefer` go first, awaiting ones before the others within each group. Each taken unit is cancelled with
 * a sell move when `cancelAt` is given (units leaving because of a write-off), silently otherwise (sold).
 */
function consumeListings(lot: Lot, count: number, prefer: (l: Listing) => boolean, cancelAt?: number): void {
	const rank = (l: Listing) => (prefer(l) ? 0 : 2) + (l.awaitingSale ? 0 : 1);
	const order = lot.listings.map((l, i) => ({ l, i })).sort((a, b) => rank(a.l) - rank(b.l) || a.i - b.i);
	let left = count;
	for (const { l } of order) {
		if (left <= 0) break;
		const take = Math.min(left, l.quantity);
		l.quantity -= take;
		left -= take;
		if (cancelAt !== undefined)
			lot.orderMoves.push({ side: 'sell', from: l.unitPrice, to: null, quantity: take, at: cancelAt });
	}
	lot.listings = lot.listings.filter((l) => l.quantity > 0);
}

/** Cuts the listings down to the units in hand, newest first. */
function trimListings(lot: Lot): void {
	let excess = lot.listings.reduce((a, l) => a + l.quantity, 0) - lotUnits(lot).inHand;
	for (let i = lot.listings.length - 1; i >= 0 && excess > 0; i--) {
		const take = Math.min(excess, lot.listings[i].quantity);
		lot.listings[i].quantity -= take;
		excess -= take;
	}
	lot.listings = lot.listings.filter((l) => l.quantity > 0);
}

/**
 * Applies one effect at time `at`; `id` names what the effect creates (sales, listings). An effect that
 * does not apply returns the lot unchanged (the same object).
 */
export function applyEffect(lot: Lot, effect: Effect, at: number, id: string): Lot {
	const units = lotUnits(lot);
	switch (effect.type) {
		case 'fill': {
			const q = Math.round(effect.quantity);
			if (!(q > 0)) return lot;
			const next = copy(lot);
			if (!isOpen(lot)) {
				next.overflow += q;
				return next;
			}
			next.received += q;
			next.quantity = Math.max(next.quantity, next.received);
			next.filled = true;
			if (next.status === 'buying' && next.received >= next.quantity) next.status = 'holding';
			next.fills.push({ quantity: q, at });
			if (next.orderId === null && effect.orderId) next.orderId = effect.orderId;
			return next;
		}
		case 'filled': {
			if (lot.status !== 'buying') return lot;
			const next = copy(lot);
			if (next.received > 0) next.quantity = next.received;
			else {
				next.fills.push({ quantity: next.quantity, at });
				next.received = next.quantity;
			}
			next.filled = true;
			next.status = units.gone >= next.quantity ? 'sold' : 'holding';
			return next;
		}
		case 'link': {
			const next = copy(lot);
			next.orderId = effect.orderId;
			return next;
		}
		case 'buyReprice': {
			if (lot.status !== 'buying' || lot.received > 0) return lot;
			const next = copy(lot);
			next.quantity = Math.min(lot.quantity, Math.max(1, Math.round(effect.open)));
			next.orderMoves.push({ side: 'buy', from: lot.buy.unitPrice, to: effect.to, quantity: next.quantity, at });
			next.buy.unitPrice = effect.to;
			return next;
		}
		case 'buyCancel': {
			if (lot.status !== 'buying') return lot;
			const next = copy(lot);
			if (lot.received === 0) {
				next.quantity = Math.min(lot.quantity, Math.max(1, Math.round(effect.open)));
				next.orderMoves.push({ side: 'buy', from: lot.buy.unitPrice, to: null, quantity: next.quantity, at });
				next.status = 'cancelled';
				next.filled = false;
			} else {
				// What the order still had open when cancelled; fills it got before that may come later.
				const rest = Math.min(lot.quantity - lot.received, Math.max(0, Math.round(effect.open)));
				next.quantity = lot.received;
				next.filled = true;
				if (rest > 0) next.orderMoves.push({ side: 'buy', from: lot.buy.unitPrice, to: null, quantity: rest, at });
				next.status = units.gone >= next.quantity ? 'sold' : 'holding';
			}
			return next;
		}
		case 'orderMove': {
			const next = copy(lot);
			next.orderMoves.push({ ...effect.move, at });
			return next;
		}
		case 'list': {
			if (units.inStock <= 0) return lot;
			const asked = Math.max(0, Math.round(effect.quantity));
			const q = Math.min(units.inStock, asked);
			if (q <= 0) return lot;
			const next = copy(lot);
			const city = effect.city || lot.buy.city;
			next.listings.push({
				id,
				orderId: effect.orderId,
				quantity: q,
				unitPrice: effect.unitPrice,
				city,
				at,
				awaitingSale: false
			});
			next.orderMoves.push({ side: 'sell', from: effect.from ?? null, to: effect.unitPrice, quantity: q, at });
			next.overflow += asked - q;
			return next;
		}
		case 'listingMove': {
			const next = copy(lot);
			let changed = false;
			effect.moves.forEach((move, k) => {
				const index = next.listings.findIndex((l) => l.id === move.listingId);
				if (index < 0) return;
				changed = true;
				const listing = next.listings[index];
				const open = Math.min(listing.quantity, Math.max(0, Math.round(move.open ?? listing.quantity)));
				const rest = listing.quantity - open;
				next.orderMoves.push({ side: 'sell', from: listing.unitPrice, to: move.to, quantity: open, at });
				const replaced: Listing[] = [];
				if (move.to !== null && open > 0) replaced.push({ ...listing, quantity: open, unitPrice: move.to, at });
				if (rest > 0) {
					// Units the order no longer covers were sold meanwhile; their mail will tell.
					const restId = move.to !== null && open > 0 ? (k === 0 ? id : `${id}.${k}`) : listing.id;
					replaced.push({ ...listing, id: restId, quantity: rest, awaitingSale: true });
				}
				next.listings.splice(index, 1, ...replaced);
			});
			for (const listingId of effect.awaiting ?? []) {
				const listing = next.listings.find((l) => l.id === listingId);
				if (listing) {
					listing.awaitingSale = true;
					changed = true;
				}
			}
			return changed ? next : lot;
		}
		case 'adopt': {
			const next = copy(lot);
			let changed = false;
			effect.listings.forEach((adopt, k) => {
				const index = next.listings.findIndex((l) => l.id === adopt.listingId);
				if (index < 0) return;
				changed = true;
				const listing = next.listings[index];
				const q =
					adopt.quantity === undefined
						? listing.quantity
						: Math.min(listing.quantity, Math.max(0, Math.round(adopt.quantity)));
				if (q < listing.quantity) {
					next.listings.splice(
						index,
						1,
						{ ...listing, quantity: q, orderId: adopt.orderId },
						{
							...listing,
							id: k === 0 ? id : `${id}.${k}`,
							quantity: listing.quantity - q
						}
					);
				} else listing.orderId = adopt.orderId;
			});
			return changed ? next : lot;
		}
		case 'sale': {
			if (!isOpen(lot)) return lot;
			const available = effect.impliesFilled ? units.remaining : units.inHand;
			const asked = Math.max(0, Math.round(effect.quantity));
			const q = Math.min(available, asked);
			if (q <= 0) return lot;
			const next = copy(lot);
			next.sales.push({
				id,
				kind: effect.kind,
				unitPrice: effect.unitPrice,
				quantity: q,
				city: effect.city,
				at,
				premium: effect.premium
			});
			next.overflow += asked - q;
			if (effect.kind === 'sellOrder') consumeListings(next, q, (l) => l.unitPrice === effect.unitPrice);
			else consumeListings(next, Math.max(0, q - units.inStock), () => false);
			if (effect.impliesFilled) {
				next.received = next.quantity;
				next.filled = true;
				next.status = 'holding';
			}
			settle(next);
			return next;
		}
		case 'writeOff': {
			const q = Math.min(units.inHand, Math.max(0, Math.round(effect.quantity)));
			if (q <= 0) return lot;
			const next = copy(lot);
			next.writeOffs.push({ quantity: q, at });
			if (q > units.inStock) consumeListings(next, q - units.inStock, () => false, at);
			settle(next);
			return next;
		}
		case 'unsale': {
			const index = lot.sales.findIndex((s) => s.id === effect.saleId);
			if (index < 0) return lot;
			const next = copy(lot);
			next.sales.splice(index, 1);
			if (next.status === 'sold' && lotUnits(next).remaining > 0) next.status = 'holding';
			return next;
		}
		case 'edit': {
			const next = copy(lot);
			const { patch } = effect;
			if (patch.quality !== undefined) next.quality = clampQuality(patch.quality);
			if (patch.buy) next.buy = { ...next.buy, ...patch.buy };
			if (patch.quantity !== undefined) next.quantity = Math.max(1, units.gone, Math.round(patch.quantity) || 1);
			if (next.buy.kind === 'instantBuy') {
				next.orderId = null;
				next.received = next.quantity;
				next.filled = true;
			} else next.received = Math.min(next.received, next.quantity);
			if (lot.status !== 'cancelled') {
				if (next.buy.kind === 'buyOrder' && lot.status === 'buying' && next.received < next.quantity)
					next.status = 'buying';
				else next.status = units.gone >= next.quantity ? 'sold' : 'holding';
			}
			trimListings(next);
			return next;
		}
	}
}

/** Applies a step's effects in order; the n-th effect of a type is named by the step id and "#n". */
export function applyStep(lot: Lot, step: Step): Lot {
	const seen = new Map<string, number>();
	let next = lot;
	for (const effect of step.effects) {
		const n = (seen.get(effect.type) ?? 0) + 1;
		seen.set(effect.type, n);
		next = applyEffect(next, effect, step.at, n === 1 ? step.id : `${step.id}#${n}`);
	}
	return next;
}

/**
 * Bounds a manual effect to what the lot can take: a sale to the available units, a listing to the stock,
 * a write-off to the units in hand. Returns null when nothing is left to act on.
 */
export function boundManualEffect(lot: Lot, effect: Effect): Effect | null {
	const units = lotUnits(lot);
	switch (effect.type) {
		case 'sale': {
			const q = Math.min(effect.impliesFilled ? units.remaining : units.inHand, Math.round(effect.quantity));
			return isOpen(lot) && q > 0 ? { ...effect, quantity: q } : null;
		}
		case 'list': {
			const q = Math.min(units.inStock, Math.round(effect.quantity));
			return q > 0 ? { ...effect, quantity: q } : null;
		}
		case 'writeOff': {
			const q = Math.min(units.inHand, Math.round(effect.quantity));
			return q > 0 ? { ...effect, quantity: q } : null;
		}
		default:
			return effect;
	}
}
