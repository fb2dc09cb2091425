import { describe, expect, it } from 'vitest';
import { groupPositions } from './figures';
import { applyEffect, createLot } from './lots';
import {
	DEFAULT_FLIP_PRICES,
	flipPriceOf,
	positionSignals,
	readRemembered,
	rememberedKey,
	rememberPrices,
	type FlipPriceSettings,
	type PriceInputs,
	type SeenQuote
} from './prices';

const T0 = Date.UTC(2026, 2, 1, 12);
const HOUR = 3_600_000;
const lot = createLot({
	id: 'a',
	itemId: 'T4_BAG',
	quality: 2,
	quantity: 10,
	buy: { kind: 'instantBuy', unitPrice: 1000, city: 'lymhurst', at: T0 },
	source: 'manual'
});

function inputs(
	settings: Partial<FlipPriceSettings>,
	seen: SeenQuote | null = null,
	remembered = new Map()
): PriceInputs {
	const figures = (mean: number) => ({ qty: 5, byQuality: { 2: { weighted: mean * 4, count: 4, mean, qty: 5 } } });
	return {
		settings: { ...DEFAULT_FLIP_PRICES, ...settings },
		table: {
			T4_BAG: {
				Lymhurst: [
					{ q: 1, sellMin: 900, sellMax: 0, buyMin: 0, buyMax: 0 },
					{ q: 2, sellMin: 1500, sellMax: 0, buyMin: 0, buyMax: 0 }
				]
			}
		},
		times: { 'T4_BAG|Lymhurst': T0 + HOUR },
		histories: new Map([
			['T4_BAG|Lymhurst', figures(1400)],
			['T4_BAG|Martlock', figures(1200)],
			['T4_BAG|Thetford', figures(1300)]
		]),
		estimationCities: ['Martlock', 'Thetford', 'Bridgewatch'],
		seen: (item, quality, city, type) =>
			item === 'T4_BAG' && quality === 2 && city === 'lymhurst' && type === 'Sell Order' ? seen : null,
		remembered
	};
}

describe('market price of a flip position', () => {
	const cases: [string, PriceInputs, { price: number; origin: string } | null][] = [
		['the lowest sell order of its quality in its city', inputs({}), { price: 1500, origin: 'market' }],
		[
			'a newer sell offer seen in game',
			inputs({}, { price: 1450, at: T0 + 2 * HOUR }),
			{ price: 1450, origin: 'live' }
		],
		['not an older offer seen in game', inputs({}, { price: 1450, at: T0 }), { price: 1500, origin: 'market' }],
		[
			'no override when it is off',
			inputs({ liveOverride: false }, { price: 1450, at: T0 + 2 * HOUR }),
			{ price: 1500, origin: 'market' }
		],
		['the average over the window', inputs({ source: 'average' }), { price: 1400, origin: 'average' }],
		[
			'the estimation over its cities, never the live offer',
			inputs({ source: 'estimation' }, { price: 1, at: T0 + 9 * HOUR }),
			{ price: 1250, origin: 'estimation' }
		]
	];
	it.each(cases)('takes %s', (_name, given, expected) => {
		expect(flipPriceOf(lot, given)).toMatchObject(expected!);
	});

	it('falls back to the remembered price and keeps the one before a change as previous', () => {
		const other = { ...lot, itemId: 'T5_BAG' };
		const key = rememberedKey(other, DEFAULT_FLIP_PRICES);
		expect(flipPriceOf(other, inputs({}))).toBeNull();
		let map = rememberPrices(new Map(), new Map([[key, { price: 100, at: T0, origin: 'market' as const }]]), T0);
		map = rememberPrices(map, new Map([[key, { price: 120, at: T0 + HOUR, origin: 'market' as const }]]), T0 + HOUR);
		map = rememberPrices(
			map,
			new Map([[key, { price: 120, at: T0 + 2 * HOUR, origin: 'market' as const }]]),
			T0 + 2 * HOUR
		);
		expect(map.get(key)).toEqual({ price: 120, at: T0 + 2 * HOUR, previous: { price: 100, at: T0 } });
		expect(flipPriceOf(other, inputs({}, null, map))).toEqual({ price: 120, at: T0 + 2 * HOUR, origin: 'kept' });
		expect(rememberPrices(map, new Map(), T0 + 61 * 24 * HOUR).size).toBe(0);
	});

	it('refuses remembered prices that are not an object and drops bad entries', () => {
		expect(() => readRemembered([1])).toThrow('The remembered flip prices are not an object');
		const read = readRemembered({
			'a|1|x|sell|7': { price: 5, at: 1 },
			'bad-key': { price: 5, at: 1 },
			'b|1|x|sell|7': { price: 0, at: 1 }
		});
		expect([...read.keys()]).toEqual(['a|1|x|sell|7']);
	});
});

describe('signals of the user’s orders', () => {
	const listed = applyEffect(
		lot,
		{ type: 'list', orderId: 's1', quantity: 4, unitPrice: 1600, city: 'lymhurst' },
		T0 + HOUR,
		'l1'
	);
	const order = createLot({
		id: 'b',
		itemId: 'T4_BAG',
		quality: 2,
		quantity: 5,
		buy: { kind: 'buyOrder', unitPrice: 900, city: 'lymhurst', at: T0 },
		source: 'manual'
	});
	const [position] = groupPositions([listed, order]);
	const now = T0 + 5 * HOUR;
	const quotes =
		(sell: SeenQuote | null, buy: SeenQuote | null) => (_i: string, _q: number, _c: string, type: string) =>
			type === 'Sell Order' ? sell : buy;

	it.each([
		[
			'a cheaper offer after the listing is an undercut',
			quotes({ price: 1550, at: T0 + 2 * HOUR }, null),
			[{ kind: 'undercut', city: 'lymhurst', gap: 50 }]
		],
		['an offer older than the listing is not', quotes({ price: 1550, at: T0 + HOUR / 2 }, null), []],
		[
			'a higher request after the order is an outbid',
			quotes(null, { price: 950, at: T0 + 2 * HOUR }),
			[{ kind: 'outbid', city: 'lymhurst', gap: 50 }]
		],
		['a request of more than a day ago is not', quotes(null, { price: 950, at: now - 25 * HOUR }), []]
	])('%s', (_name, quoteOf, expected) => {
		expect(positionSignals(position, { quoteOf, now })).toEqual(expected);
	});
});
