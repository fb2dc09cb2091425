import { beforeEach, describe, expect, it, vi } from 'vitest';
import { cityName, cityOfLocation, priceTypeLabelKey, qualityLabelKey, refiningCity } from './places';
import { applyQuotes, freshQuotes, mergeQuotes, quoteLookup, quotesFromMarketRows, type LiveQuote } from './quotes';

const saved = vi.hoisted(() => new Map<string, unknown>());
vi.mock('$lib/platform/storage/device', () => ({
	restoreValue: vi.fn(async (key: string, fallback: unknown, apply: (v: unknown) => void) =>
		apply(saved.get(key) ?? fallback)
	),
	saveValue: vi.fn(async (key: string, value: unknown) => void saved.set(key, value))
}));

const { RegionStore, regionHost } = await import('./region.svelte');

const row = (over: Record<string, unknown> = {}) => ({
	zone: '3008',
	kind: 'offer',
	bestPrice: 1234.6,
	item: 'T4_PLANKS',
	enchant: 0,
	quality: 1,
	observedAt: 100,
	...over
});

describe('market places', () => {
	it('maps location ids, refining cities and labels', () => {
		expect(cityOfLocation('3013-Auction2')).toBe('caerleon');
		expect(cityOfLocation('0007')).toBe('thetford');
		expect(cityOfLocation(7)).toBeNull();
		expect(cityOfLocation('9999')).toBeNull();
		expect(refiningCity('T5_PLANKS')).toBe('fort_sterling');
		expect(refiningCity('T4_ORE')).toBe('lymhurst');
		expect(refiningCity('t6_metalbar_level1')).toBe('thetford');
		expect(cityName('brecilien')).toBe('Brecilien');
		expect(cityName('atlantis')).toBe('atlantis');
		expect(qualityLabelKey(5)).toBe('crafting.quality.masterpiece');
		expect(priceTypeLabelKey('Buy Order', true)).toBe('crafting.priceTypes.instantSell');
		expect(priceTypeLabelKey('Avg', true)).toBe('crafting.priceTypes.avg');
	});
});

describe('quotes from market rows', () => {
	it('turns rows into quotes and skips those without city, type, price or item', () => {
		const quotes = quotesFromMarketRows([
			row({ zone: '3013-Auction2', kind: 'request' }),
			row({ bestPrice: 0 }),
			row({ zone: 'nowhere' }),
			row({ kind: 'auction' }),
			row({ item: 42 }),
			null,
			'text'
		]);
		expect(quotes).toEqual([
			{
				key: 'T4_PLANKS|caerleon|Buy Order|1',
				id: 'T4_PLANKS',
				cityId: 'caerleon',
				type: 'Buy Order',
				quality: 1,
				price: 1235,
				at: 100
			}
		]);
	});

	it('adds the enchantment as a market suffix and keeps the latest row of a key', () => {
		const quotes = quotesFromMarketRows([
			row({ item: 'T4_WOOD_LEVEL1', enchant: 1, bestPrice: 10, observedAt: 5 }),
			row({ item: 'T4_WOOD_LEVEL1@1', enchant: 1, bestPrice: 20, observedAt: 5 }),
			row({ item: 'T4_WOOD_LEVEL1', enchant: 1, bestPrice: 5, observedAt: 1 }),
			row({ quality: undefined, observedAt: undefined })
		]);
		expect(quotes.map((q) => [q.id, q.price, q.at])).toEqual([
			['T4_WOOD_LEVEL1@1', 20, 5],
			['T4_PLANKS', 1235, 0]
		]);
	});

	it('keeps only fresh quotes and merges by time', () => {
		const [a] = quotesFromMarketRows([row({ observedAt: 10 })]);
		const first = freshQuotes([a], new Map());
		expect(first.fresh).toEqual([a]);
		expect(freshQuotes([a], first.applied).fresh).toEqual([]);
		const newer = { ...a, price: 1, at: 11 };
		expect(mergeQuotes(new Map([[a.key, newer]]), [a]).get(a.key)).toBe(newer);
		expect(mergeQuotes(new Map([[a.key, a]]), [newer]).get(a.key)).toBe(newer);
	});
});

describe('quote lookup', () => {
	const quotes = quotesFromMarketRows([
		row({ quality: 5, bestPrice: 50 }),
		row({ quality: 3, bestPrice: 30 }),
		row({ quality: 2, bestPrice: 20 })
	]);

	it('ignores quality 5 without an asked quality and takes the lowest quality present', () => {
		const lookup = quoteLookup(quotes);
		expect(lookup('T4_PLANKS', 'martlock', 'Sell Order')).toEqual({ price: 20, at: 100 });
		expect(lookup('T4_PLANKS', 'martlock', 'Sell Order', 5)).toEqual({ price: 50, at: 100 });
		expect(lookup('T4_PLANKS', 'martlock', 'Buy Order')).toBeNull();
	});

	it('answers nothing when the chosen quote is not allowed', () => {
		const lookup = quoteLookup(quotes, new Set(['T4_PLANKS|martlock|Sell Order|3']));
		expect(lookup('T4_PLANKS', 'martlock', 'Sell Order')).toBeNull();
		expect(lookup('T4_PLANKS', 'martlock', 'Sell Order', 3)).toEqual({ price: 30, at: 100 });
	});
});

describe('applying quotes to a price table', () => {
	it('sets the prices of wanted items in copies of the tables', () => {
		const priceTable = { T4_PLANKS: { martlock: [{ q: 1, sellMin: 1, sellMax: 2, buyMin: 3, buyMax: 4 }] } };
		const timeTable = { 'T4_PLANKS|martlock': 500 };
		const quotes: LiveQuote[] = quotesFromMarketRows([
			row({ bestPrice: 9 }),
			row({ kind: 'request', bestPrice: 7, quality: 2, observedAt: 900 }),
			row({ item: 'T5_PLANKS' })
		]);
		const out = applyQuotes({ priceTable, timeTable, quotes, wanted: new Set(['T4_PLANKS']), cityOf: (c) => c });
		expect(out.priceTable.T4_PLANKS.martlock).toEqual([
			{ q: 1, sellMin: 9, sellMax: 9, buyMin: 3, buyMax: 4 },
			{ q: 2, sellMin: 0, sellMax: 0, buyMin: 7, buyMax: 7 }
		]);
		expect(out.priceTable.T5_PLANKS).toBeUndefined();
		expect(out.timeTable['T4_PLANKS|martlock']).toBe(900);
		expect(priceTable.T4_PLANKS.martlock).toEqual([{ q: 1, sellMin: 1, sellMax: 2, buyMin: 3, buyMax: 4 }]);
		expect(timeTable['T4_PLANKS|martlock']).toBe(500);
	});

	it('keeps the newest quote time of a cell when an older quote arrives', () => {
		const quotes = quotesFromMarketRows([row({ observedAt: 50 })]);
		const out = applyQuotes({
			priceTable: {},
			timeTable: { 'T4_PLANKS|martlock': 70 },
			quotes,
			wanted: new Set(['T4_PLANKS']),
			cityOf: (c) => c
		});
		expect(out.timeTable).toEqual({ 'T4_PLANKS|martlock': 70 });
	});
});

describe('the price region', () => {
	beforeEach(() => saved.clear());

	it('tells pick listeners of every pick, adopting tells nobody', async () => {
		const store = new RegionStore();
		const picks: string[] = [];
		store.onPick((r) => picks.push(r));
		store.set('europe');
		store.set('mars');
		store.adopt('europe');
		store.adopt('asia');
		expect(picks).toEqual(['europe']);
		expect(store.current).toBe('asia');
		expect(saved.get('tq-manager:region')).toBe('asia');
	});

	it('restores the saved region unless the user already chose one', async () => {
		saved.set('tq-manager:region', 'america');
		const store = new RegionStore();
		await store.load();
		expect(store.current).toBe('america');
		const early = new RegionStore();
		early.set('asia');
		await early.load();
		expect(early.current).toBe('asia');
		expect(regionHost('nowhere')).toBe(regionHost('europe'));
	});
});
