/** The journal of a position: what happened to each of its lots, in time order, as message keys and values. */
import type { Position } from './figures';
import { moveFee, saleNet, unitCost, type Lot } from './lots';

export interface JournalLine {
	lotId: string;
	at: number;
	/** Message key under flips.journal. */
	key:
		| 'buyOrder'
		| 'instantBuy'
		| 'received'
		| 'listed'
		| 'buyMove'
		| 'sellMove'
		| 'buyCancel'
		| 'sellCancel'
		| 'soldOrder'
		| 'soldInstant'
		| 'writeOff';
	params: Record<string, number>;
	/** Profit (sales), loss (write-offs) or lost fee (moves, negative); null when the line moves no money. */
	money: number | null;
}

const MINUTE_MS = 60_000;

function lotLines(lot: Lot, premium: boolean): JournalLine[] {
	const unit = unitCost(lot);
	const lines: JournalLine[] = [];
	const firstBuyMove = lot.orderMoves.find((m) => m.side === 'buy' && m.from !== null);
	const buyPrice = firstBuyMove?.from ?? lot.buy.unitPrice;
	lines.push({
		lotId: lot.id,
		at: lot.buy.at,
		key: lot.buy.kind === 'buyOrder' ? 'buyOrder' : 'instantBuy',
		params: { count: lot.quantity, price: buyPrice },
		money: null
	});
	// Fills of the same minute read as one.
	let last: JournalLine | null = null;
	for (const fill of [...lot.fills].sort((a, b) => a.at - b.at)) {
		if (lot.buy.kind === 'instantBuy') break;
		if (last && Math.floor(last.at / MINUTE_MS) === Math.floor(fill.at / MINUTE_MS)) {
			last.params.count += fill.quantity;
			continue;
		}
		last = { lotId: lot.id, at: fill.at, key: 'received', params: { count: fill.quantity }, money: null };
		lines.push(last);
	}
	for (const m of lot.orderMoves) {
		const fee = moveFee(m);
		const money = fee > 0 ? -fee : null;
		if (m.to === null)
			lines.push({
				lotId: lot.id,
				at: m.at,
				key: m.side === 'buy' ? 'buyCancel' : 'sellCancel',
				params: { price: m.from ?? 0 },
				money
			});
		else if (m.from === null)
			lines.push({ lotId: lot.id, at: m.at, key: 'listed', params: { count: m.quantity, price: m.to }, money });
		else
			lines.push({
				lotId: lot.id,
				at: m.at,
				key: m.side === 'buy' ? 'buyMove' : 'sellMove',
				params: { from: m.from, to: m.to },
				money
			});
	}
	for (const s of lot.sales) {
		const net = saleNet(s, premium);
		lines.push({
			lotId: lot.id,
			at: s.at,
			key: s.kind === 'sellOrder' ? 'soldOrder' : 'soldInstant',
			params: { count: s.quantity, price: s.unitPrice },
			money: net - unit * s.quantity
		});
	}
	for (const w of lot.writeOffs)
		lines.push({ lotId: lot.id, at: w.at, key: 'writeOff', params: { count: w.quantity }, money: -unit * w.quantity });
	return lines;
}

export function positionJournal(position: Position, premium: boolean): JournalLine[] {
	return position.lots.flatMap((lot) => lotLines(lot, premium)).sort((a, b) => a.at - b.at);
}
