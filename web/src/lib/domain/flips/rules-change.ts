/**
 * What a change of the tracking rules does to what the capture already brought: open capture lots that the
 * rules now ignore and that nothing happened to yet are dropped, and the purchases waiting to be sorted
 * are tracked or declined when the rules now decide them.
 */
import { isOpen, moveFee, type Lot } from './lots';
import { modeFor, type ItemPlaceOf, type TrackingRule } from './rules';
import type { Trade } from './trades';

export interface RuleChangePlan {
	removeLots: string[];
	track: string[];
	decline: string[];
}

/** A lot the rules may still take back: from the capture, open, never sold, written off or charged a fee. */
const untouched = (lot: Lot) =>
	lot.source === 'capture' &&
	isOpen(lot) &&
	lot.sales.length === 0 &&
	lot.writeOffs.length === 0 &&
	lot.orderMoves.every((m) => moveFee(m) === 0);

export function ruleChangePlan(input: {
	lots: readonly Lot[];
	asked: readonly Trade[];
	rules: readonly TrackingRule[];
	placeOf: ItemPlaceOf;
}): RuleChangePlan {
	const { rules, placeOf } = input;
	const removeLots = input.lots
		.filter(
			(lot) =>
				untouched(lot) &&
				modeFor(rules, lot.itemId, lot.buy.kind === 'instantBuy' ? 'instantBuy' : 'buyOrder', placeOf) === 'ignore'
		)
		.map((lot) => lot.id);
	const track: string[] = [];
	const decline: string[] = [];
	for (const trade of input.asked) {
		const mode = modeFor(rules, trade.itemId, trade.kind === 'instantBuy' ? 'instantBuy' : 'buyOrder', placeOf);
		if (mode === 'follow') track.push(trade.id);
		else if (mode === 'ignore') decline.push(trade.id);
	}
	return { removeLots, track, decline };
}
