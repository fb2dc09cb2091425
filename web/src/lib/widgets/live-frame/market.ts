/** Whether the game sends this character's market screens readable or encrypted. */
import { asRecord, listOf, type Snapshot } from '$lib/domain/live/snapshot';

export const MARKET_ACTIVITIES = [
	'sellOrders',
	'buyOrders',
	'priceHistory',
	'myOrders',
	'finishedTrades',
	'gold',
	'mails'
] as const;
export type MarketActivity = (typeof MARKET_ACTIVITIES)[number];

export interface MarketEncryption {
	status: 'unseen' | 'clear' | 'encrypted';
	/** The encrypted activities, in the order above. */
	encrypted: MarketActivity[];
}

export function marketEncryption(snapshot: Snapshot | null): MarketEncryption {
	const states = new Map<string, string>();
	for (const row of listOf<unknown>(snapshot?.marketEncryption).map(asRecord)) {
		if (!row || !(MARKET_ACTIVITIES as readonly unknown[]).includes(row.activity)) continue;
		if (row.state === 'clear' || row.state === 'encrypted') states.set(row.activity as string, row.state);
	}
	const encrypted = MARKET_ACTIVITIES.filter((activity) => states.get(activity) === 'encrypted');
	return { status: states.size === 0 ? 'unseen' : encrypted.length ? 'encrypted' : 'clear', encrypted };
}
