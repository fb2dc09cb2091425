/**
 * The player's own market trades seen by the live capture, turned into flip-lot effects under the tracking
 * rules. Pure: `planTrades` says what to write; the engine that holds the trade state writes it.
 */
import * as v from 'valibot';
import { cityOfLocation } from '$lib/domain/markets/places';
import { finiteNumber, orNull, readOrNull } from '$lib/platform/schemas';
import { applyEffect, clampQuality, createLot, isOpen, lotUnits, type Effect, type Lot } from './lots';
import { modeFor, type ItemPlaceOf, type TrackingRule } from './rules';

const TRADE_KINDS = [
	'buyOrder',
	'buyOrderPlaced',
	'sellOrder',
	'instantBuy',
	'instantSell',
	'sellOrderPlaced',
	'buyOrderModified',
	'sellOrderModified',
	'buyOrderCancelled',
	'sellOrderCancelled'
] as const;
export type TradeKind = (typeof TRADE_KINDS)[number];

/** A place or an order id as the capture gives it: a text, or a number written out. */
const idText = v.pipe(v.union([v.string(), v.number()]), v.transform(String));

/** A trade from the capture; anything malformed drops it, a bad optional field reads as none. */
const tradeSchema = v.pipe(
	v.object({
		id: v.pipe(
			v.string(),
			v.nonEmpty(),
			v.check((id) => !id.includes('/'))
		),
		side: v.picklist(['bought', 'sold']),
		kind: v.picklist(TRADE_KINDS),
		orderId: orNull(idText),
		itemId: v.pipe(v.string(), v.nonEmpty()),
		quality: v.fallback(v.pipe(finiteNumber, v.transform(clampQuality)), 1),
		unitPrice: v.pipe(finiteNumber, v.minValue(0)),
		previousPrice: orNull(v.pipe(finiteNumber, v.minValue(0))),
		quantity: v.pipe(finiteNumber, v.transform(Math.round), v.gtValue(0)),
		location: v.fallback(idText, ''),
		seenAt: finiteNumber
	}),
	v.transform((trade) => ({ ...trade, city: cityOfLocation(trade.location) ?? '' }))
);
export type Trade = v.InferOutput<typeof tradeSchema>;

const ORDER_EVENTS = new Set<TradeKind>([
	'sellOrderPlaced',
	'buyOrderModified',
	'sellOrderModified',
	'buyOrderCancelled',
	'sellOrderCancelled'
]);
export const MAX_TRADES = 1000;
const MATCH_WINDOW_MS = 30 * 86_400_000;

export const isOrderEvent = (t: Trade) => ORDER_EVENTS.has(t.kind);
export const isPurchase = (t: Trade) => t.side === 'bought' && !isOrderEvent(t);

/** Reads a trade from the capture; anything malformed is null. */
export const parseTrade = (raw: unknown): Trade | null => readOrNull(tradeSchema, raw);

/** The trades worth keeping: purchases, instant sells and order events, unique by id, newest first. */
export function keepTrades(held: readonly Trade[], incoming: readonly Trade[]): Trade[] {
	const byId = new Map<string, Trade>();
	for (const t of [...incoming, ...held]) {
		if (byId.has(t.id)) continue;
		if (isPurchase(t) || t.kind === 'instantSell' || isOrderEvent(t)) byId.set(t.id, t);
	}
	return [...byId.values()].sort((a, b) => b.seenAt - a.seenAt).slice(0, MAX_TRADES);
}

export interface TradePlanInput {
	trades: readonly Trade[];
	lots: readonly Lot[];
	/** Trade ids already consumed, asked or declined, or sources of lots. */
	used: ReadonlySet<string>;
	baselined: boolean;
	/** Order ids that were already open in game when tracking started. */
	oldOrders?: ReadonlySet<string>;
	/** Purchases of earlier runs still waiting for the user to sort them. */
	toSort?: readonly Trade[];
	rules: readonly TrackingRule[];
	placeOf: ItemPlaceOf;
	premium: boolean;
}

export interface TradeStep {
	lotId: string;
	source: string;
	at: number;
	effects: Effect[];
}

export interface TradePlan {
	newLots: Lot[];
	steps: TradeStep[];
	asked: Trade[];
	consumed: string[];
	/** Instant sells waiting for a purchase still to sort. */
	waiting: string[];
	baselined: boolean;
	oldOrders: Set<string>;
	lots: Lot[];
}

/** A new lot from a followed purchase; a filled buy order gets its fill at once. */
export function lotFromPurchase(trade: Trade): Lot {
	const lot = createLot({
		id: trade.id,
		itemId: trade.itemId,
		quality: trade.quality,
		quantity: trade.quantity,
		buy: {
			kind: trade.kind === 'instantBuy' ? 'instantBuy' : 'buyOrder',
			unitPrice: trade.unitPrice,
			city: trade.city,
			at: trade.seenAt
		},
		source: 'capture',
		orderId: trade.orderId
	});
	return trade.kind === 'buyOrder'
		? applyEffect(lot, { type: 'fill', quantity: trade.quantity, orderId: trade.orderId }, trade.seenAt, trade.id)
		: lot;
}

/**
 * Works out the effects of the pending trades, oldest first, each seeing the lots the earlier ones left. The
 * trades are newest first (as `keepTrades` keeps them).
 */
export function planTrades(input: TradePlanInput): TradePlan {
	const lots = input.lots.map((l) => l);
	const newLots: Lot[] = [];
	const steps: TradeStep[] = [];
	const asked: Trade[] = [];
	const consumed: string[] = [];
	const waiting: string[] = [];
	const used = new Set(input.used);
	let baselined = input.baselined;
	const oldOrders = new Set(input.oldOrders ?? []);

	// The trades come newest first, as the capture reported them: reversed before the stable sort, trades of
	// one millisecond keep the order they happened in (a buy order placed before its fill).
	const pending = input.trades
		.filter((t) => !used.has(t.id))
		.reverse()
		.sort((a, b) => a.seenAt - b.seenAt);
	// The first run that sees finished buy orders meets the game's order history: the orders finished or
	// open before tracking began are not flips of this program. The history as first read (the finished
	// orders of that first reading, all seen at one moment) is set aside before any of it can pass for a
	// fill of a lot placed since; a fill read later still reaches its lot.
	const baselineRun = !baselined && pending.some((t) => t.kind === 'buyOrder');
	if (baselineRun) baselined = true;
	const historyAt = baselineRun
		? pending.reduce((first, t) => (t.kind === 'buyOrder' ? Math.min(first, t.seenAt) : first), Infinity)
		: null;
	// Order id -> the units of its fills in that first reading not yet handled: the fills of one order are
	// judged together, since an order placed since may have been filled in parts before the history was read.
	const historyLeft = new Map<string, number>();
	for (const t of pending)
		if (t.kind === 'buyOrder' && t.seenAt === historyAt && t.orderId !== null)
			historyLeft.set(t.orderId, (historyLeft.get(t.orderId) ?? 0) + t.quantity);

	// Effects of one trade on one lot are numbered across writes, so what they create keeps distinct ids.
	const written = new Map<string, number>();
	const write = (lot: Lot, trade: Trade, effects: Effect[]) => {
		if (effects.length === 0) return;
		const index = lots.findIndex((l) => l.id === lot.id);
		if (index < 0) return;
		const counter = `${trade.id}|${lot.id}`;
		let n = written.get(counter) ?? 0;
		let next = lots[index];
		for (const e of effects) {
			next = applyEffect(next, e, trade.seenAt, n === 0 ? trade.id : `${trade.id}#${n + 1}`);
			n++;
		}
		written.set(counter, n);
		lots[index] = next;
		steps.push({ lotId: lot.id, source: trade.id, at: trade.seenAt, effects });
	};
	const sameItem = (l: Lot, t: Trade) => l.itemId === t.itemId && l.quality === t.quality;
	const waitsForOrder = (l: Lot) => l.status === 'buying' && l.buy.kind === 'buyOrder';
	/** The waiting lot that names the trade's order as its own. */
	const namedLot = (t: Trade) =>
		t.orderId !== null ? lots.find((l) => waitsForOrder(l) && l.orderId === t.orderId) : undefined;
	// A fill names its order; a lot placed from the game's request knows none yet, so it is matched by item,
	// quality and price: the oldest lot still waiting for that many units first, then the oldest.
	const waitingOrder = (t: Trade, price: number | null) => {
		const named = namedLot(t);
		if (named) return named;
		const unlinked = lots
			.filter(
				(l) =>
					waitsForOrder(l) &&
					l.orderId === null &&
					sameItem(l, t) &&
					(price === null || l.buy.unitPrice === price) &&
					t.seenAt - l.buy.at <= MATCH_WINDOW_MS &&
					l.buy.at <= t.seenAt
			)
			.sort((a, b) => a.buy.at - b.buy.at);
		return unlinked.find((l) => l.quantity - l.received >= t.quantity) ?? unlinked[0];
	};
	// An order of the first history reading fills a lot only when it is surely that lot's: it names the lot's
	// order, it is the whole of what the lot waits for, alone or with the order's other fills of that reading
	// (an order placed since and filled, at once or in parts, before the player opened the history), or the
	// lot was placed in that very moment, before it (trades of one millisecond keep their order). An old order
	// of another size is the game's history, never this lot's fill.
	const surelyFills = (lot: Lot, t: Trade) => {
		const waits = lot.quantity - lot.received;
		return (
			(t.orderId !== null && lot.orderId === t.orderId) ||
			t.quantity === waits ||
			(t.orderId !== null && historyLeft.get(t.orderId) === waits) ||
			lot.buy.at === t.seenAt
		);
	};
	// An order set aside as the game's history still reaches a lot that names it as its own.
	const oldOrder = (t: Trade) => t.orderId !== null && oldOrders.has(t.orderId) && !namedLot(t);
	// A sale waits while a purchase it could be taken from is still to sort, from this run or an earlier one.
	const purchaseToSort = (sale: Trade) =>
		[...(input.toSort ?? []), ...asked].some(
			(p) => p.itemId === sale.itemId && p.quality >= sale.quality && p.seenAt <= sale.seenAt
		);

	for (const trade of pending) {
		if (used.has(trade.id)) continue;
		used.add(trade.id);
		if (trade.kind === 'instantSell') {
			const result = allocateInstantSell(trade, lots, input.premium);
			if (result.unallocated > 0 && purchaseToSort(trade)) {
				waiting.push(trade.id);
				continue;
			}
			if (result.effects.length === 0) {
				consumed.push(trade.id);
				continue;
			}
			for (const { lot, effect } of result.effects) write(lot, trade, [effect]);
			consumed.push(trade.id);
			continue;
		}
		if (isOrderEvent(trade)) {
			applyOrderEvent(trade, { lots, write, waitingOrder, newLots });
			consumed.push(trade.id);
			continue;
		}
		if (!isPurchase(trade) || oldOrder(trade)) {
			consumed.push(trade.id);
			continue;
		}
		const order = trade.kind === 'instantBuy' ? undefined : waitingOrder(trade, trade.unitPrice);
		const fromHistory = trade.kind === 'buyOrder' && trade.seenAt === historyAt;
		const fills = order && trade.kind === 'buyOrder' && (!fromHistory || surelyFills(order, trade));
		if (fromHistory && trade.orderId !== null)
			historyLeft.set(trade.orderId, (historyLeft.get(trade.orderId) ?? 0) - trade.quantity);
		if (fills) {
			write(order, trade, [{ type: 'fill', quantity: trade.quantity, orderId: trade.orderId }]);
			consumed.push(trade.id);
			continue;
		}
		if (baselineRun && trade.kind === 'buyOrder') {
			if (trade.orderId !== null) oldOrders.add(trade.orderId);
			consumed.push(trade.id);
			continue;
		}
		const mode = modeFor(
			input.rules,
			trade.itemId,
			trade.kind === 'instantBuy' ? 'instantBuy' : 'buyOrder',
			input.placeOf
		);
		if (mode === 'ask') asked.push(trade);
		else if (mode === 'follow') {
			const lot = lotFromPurchase(trade);
			lots.push(lot);
			newLots.push(lot);
			consumed.push(trade.id);
		} else consumed.push(trade.id);
	}
	return { newLots, steps, asked, consumed, waiting, baselined, oldOrders, lots };
}

/**
 * Shares an instant sell over open lots of the item with at least its quality, bought before it: stock first
 * (lowest quality, then oldest), then listed units in hand.
 */
export function allocateInstantSell(
	trade: Trade,
	lots: readonly Lot[],
	premium: boolean
): { effects: { lot: Lot; effect: Effect }[]; unallocated: number } {
	const candidates = lots
		.filter((l) => isOpen(l) && l.itemId === trade.itemId && l.quality >= trade.quality && l.buy.at <= trade.seenAt)
		.sort((a, b) => a.quality - b.quality || a.buy.at - b.buy.at);
	const taken = new Map<Lot, number>();
	let left = trade.quantity;
	for (const pass of ['inStock', 'inHand'] as const) {
		for (const lot of candidates) {
			if (left <= 0) break;
			const have = lotUnits(lot)[pass] - (pass === 'inHand' ? (taken.get(lot) ?? 0) : 0);
			const take = Math.min(left, Math.max(0, have));
			if (take > 0) {
				taken.set(lot, (taken.get(lot) ?? 0) + take);
				left -= take;
			}
		}
	}
	const effects = [...taken].map(([lot, quantity]) => ({
		lot,
		effect: {
			type: 'sale' as const,
			kind: 'instantSell' as const,
			unitPrice: trade.unitPrice,
			quantity,
			city: trade.city || lot.buy.city,
			premium,
			impliesFilled: false
		}
	}));
	return { effects, unallocated: left };
}

interface OrderContext {
	lots: Lot[];
	write: (lot: Lot, trade: Trade, effects: Effect[]) => void;
	waitingOrder: (t: Trade, price: number | null) => Lot | undefined;
	newLots: Lot[];
}

function applyOrderEvent(trade: Trade, ctx: OrderContext): void {
	const { lots, write } = ctx;
	switch (trade.kind) {
		case 'sellOrderPlaced': {
			let left = trade.quantity;
			const byAge = lots.filter(
				(l) => isOpen(l) && l.itemId === trade.itemId && l.quality === trade.quality && l.buy.at <= trade.seenAt
			);
			byAge.sort((a, b) => a.buy.at - b.buy.at);
			for (const lot of byAge) {
				if (left <= 0) break;
				const adopt = [];
				for (const listing of lot.listings) {
					if (left <= 0) break;
					if (listing.orderId !== null || listing.unitPrice !== trade.unitPrice) continue;
					const q = Math.min(left, listing.quantity);
					adopt.push({ listingId: listing.id, orderId: trade.orderId ?? trade.id, quantity: q });
					left -= q;
				}
				if (adopt.length > 0) write(lot, trade, [{ type: 'adopt', listings: adopt }]);
			}
			const stocked = byAge
				.map((l) => lots.find((x) => x.id === l.id)!)
				.filter((l) => lotUnits(l).inStock > 0)
				.sort((a, b) => Number(b.buy.city === trade.city) - Number(a.buy.city === trade.city) || a.buy.at - b.buy.at);
			for (const lot of stocked) {
				if (left <= 0) break;
				const q = Math.min(left, lotUnits(lot).inStock);
				write(lot, trade, [
					{
						type: 'list',
						orderId: trade.orderId,
						quantity: q,
						unitPrice: trade.unitPrice,
						city: trade.city,
						from: null
					}
				]);
				left -= q;
			}
			return;
		}
		case 'buyOrderModified': {
			const lot = ctx.waitingOrder(trade, trade.previousPrice);
			if (!lot) return;
			if (lot.received === 0) {
				if (trade.previousPrice !== null && trade.previousPrice !== trade.unitPrice)
					write(lot, trade, [{ type: 'buyReprice', to: trade.unitPrice, open: trade.quantity }]);
				else write(lot, trade, [{ type: 'link', orderId: trade.orderId }]);
				return;
			}
			// Units already came in: that lot is done, the changed order is a new lot for the rest.
			write(lot, trade, [{ type: 'filled' }]);
			const rest = createLot({
				id: trade.id,
				itemId: lot.itemId,
				quality: lot.quality,
				quantity: trade.quantity,
				buy: { kind: 'buyOrder', unitPrice: trade.unitPrice, city: lot.buy.city || trade.city, at: trade.seenAt },
				source: 'capture',
				orderId: trade.orderId
			});
			lots.push(rest);
			ctx.newLots.push(rest);
			return;
		}
		case 'buyOrderCancelled': {
			const lot = ctx.waitingOrder(trade, trade.unitPrice);
			if (!lot) return;
			// The cancel names what the order still had open; units it bought may not have been seen yet.
			const open = Math.min(trade.quantity, lot.quantity - lot.received);
			write(lot, trade, [{ type: 'buyCancel', open: Math.max(1, open) }]);
			return;
		}
		case 'sellOrderModified':
		case 'sellOrderCancelled': {
			const to = trade.kind === 'sellOrderCancelled' ? null : trade.unitPrice;
			const holding = lots.filter(
				(l) => isOpen(l) && trade.orderId !== null && l.listings.some((x) => x.orderId === trade.orderId)
			);
			const shares = holding
				.flatMap((lot) => lot.listings.filter((x) => x.orderId === trade.orderId).map((listing) => ({ lot, listing })))
				.sort((a, b) => b.listing.quantity - a.listing.quantity);
			if (shares.length > 0) {
				let left = trade.quantity;
				for (const { lot, listing } of shares) {
					const q = Math.min(left, listing.quantity);
					left -= q;
					const current = lots.find((l) => l.id === lot.id)!;
					write(current, trade, [{ type: 'listingMove', moves: [{ listingId: listing.id, to, open: q }] }]);
				}
				return;
			}
			let left = trade.quantity;
			for (const lot of lots.filter(
				(l) => isOpen(l) && l.itemId === trade.itemId && l.quality === trade.quality && lotUnits(l).inStock > 0
			)) {
				if (left <= 0) break;
				const q = Math.min(left, lotUnits(lot).inStock);
				left -= q;
				write(lot, trade, [{ type: 'orderMove', move: { side: 'sell', from: trade.previousPrice, to, quantity: q } }]);
			}
			return;
		}
		default:
			return;
	}
}
