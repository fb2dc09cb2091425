import { describe, expect, it } from 'vitest';
import type { PriceRow } from '$lib/domain/markets/rows';
import { isEquipment, seenEntries, seenRows, type SeenCompare } from './seen';

const NOW = Date.UTC(2026, 3, 1, 12);
const H = 3_600_000;
// [city, quality, sellMin, sellMax, buyMin, buyMax, sellAt, buyAt, sellLive, buyLive]
const row = (
	city: string,
	quality: number,
	sell: number,
	buy: number,
	at: number,
	live: [0 | 1, 0 | 1] = [1, 1]
): PriceRow => [city, quality, sell, sell, buy, buy, at, at, live[0], live[1]];

describe('prices seen in game', () => {
	const entries = seenEntries(
		[
			{
				id: 'T4_BAG',
				rows: [
					row('Martlock', 1, 1000, 900, NOW - H),
					row('Black Market', 1, 0, 1300, NOW - 2 * H),
					row('Lymhurst', 1, 950, 0, NOW - 3 * H),
					row('Lymhurst', 2, 5000, 0, NOW - 25 * H)
				]
			},
			// A side the service sent (not live) and a quality seen only a day ago give no entry.
			{ id: 'T5_CAPE', rows: [row('Thetford', 1, 800, 0, NOW - H, [0, 0]), row('Thetford', 2, 700, 0, NOW - 30 * H)] },
			{ id: 'T6_ORE', rows: [row('bridgewatch', 1, 50, 40, NOW - 10 * H)] }
		],
		NOW
	);

	it('keeps the live sides younger than a day, one entry per item and quality, newest first', () => {
		expect(entries.map((e) => [e.id, e.quality, e.at])).toEqual([
			['T4_BAG', 1, NOW - H],
			['T6_ORE', 1, NOW - 10 * H]
		]);
		expect(entries[0].cities).toEqual({
			martlock: { sell: { price: 1000, at: NOW - H }, buy: { price: 900, at: NOW - H } },
			black_market: { sell: null, buy: { price: 1300, at: NOW - 2 * H } },
			lymhurst: { sell: { price: 950, at: NOW - 3 * H }, buy: null }
		});
	});

	it('finds the most profitable pair, or lists the chosen cities with both prices first', () => {
		const options: SeenCompare = {
			buyCity: 'martlock',
			sellCity: 'black_market',
			sellType: 'Buy Order',
			premium: true,
			best: true
		};
		// Buying in Lymhurst at 950 and selling to the black market's 1300 buy order less 4 %: 1248 − 950.
		expect(seenRows(entries, options).map((r) => [r.id, r.buyCity, r.sellCity, r.profit])).toEqual([
			['T4_BAG', 'lymhurst', 'black_market', 298]
		]);
		const chosen = seenRows([...entries].reverse(), {
			...options,
			best: false,
			buyCity: 'bridgewatch',
			sellCity: 'martlock',
			sellType: 'Sell Order'
		});
		expect(chosen.map((r) => [r.id, r.buy, r.sell, r.profit])).toEqual([
			['T6_ORE', 50, 0, null],
			['T4_BAG', 0, 1000, null]
		]);
	});

	it('takes gear, bags and the gatherers’ gear and tools as equipment', () => {
		expect([
			isEquipment('bags', 'bag'),
			isEquipment('gathering', 'picks'),
			isEquipment('gathering', 'ore'),
			isEquipment('consumables', 'potion')
		]).toEqual([true, true, false, false]);
	});
});
