import { beforeEach, describe, expect, it } from 'vitest';
import { memoryStorage } from '$lib/platform/storage/memory-storage';
import { tabCollection } from '$lib/domain/account/resource-collection';
import { useTabStorage } from '$lib/platform/storage/tab-store';
import { positionFigures } from './figures';
import { lotUnits } from './lots';
import { MailEngine } from './mail-engine';
import { parseMail, type MailState } from './mails';
import type { ItemPlaceOf, TrackingRule } from './rules';
import { FlipsStore } from './store.svelte';
import { readStoredFlip, type StoredFlip } from './stored';
import { TradeEngine, type AskedTrade, type TradeState } from './trade-engine.svelte';
import { lotFromPurchase, parseTrade } from './trades';

const T0 = Date.UTC(2026, 0, 10, 12);
const MIN = 60_000;
const DAY = 86_400_000;
const placeOf: ItemPlaceOf = (id) =>
	id === 'T4_BAG'
		? { family: 'BAG', category: 'bags', subcategory: 'bag' }
		: { family: 'ORE', category: 'gathering', subcategory: 'ore' };

function setting<T>(value: T) {
	return { value, load: async () => {}, set: async (v: T) => ((value = v), true), onChange: () => () => {} };
}

/** The engines on one profile: by default one whose order history the capture saw before. */
function world({ fresh = false, stored }: { fresh?: boolean; stored?: TradeState } = {}) {
	let now = T0;
	const collection = tabCollection<StoredFlip>('flip-lots', { path: ['flips', 'lots'], read: readStoredFlip });
	const store = new FlipsStore({ collection, premium: setting(true), now: () => now, randomId: () => 'r1' });
	const asked = new Map<string, AskedTrade>();
	const declined = new Map<string, number>();
	let tradeState: TradeState | null =
		stored ?? (fresh ? null : { trades: [], consumed: {}, baselined: true, oldOrders: [] });
	const rules: TrackingRule[] = [];
	const kept: string[] = [];
	const engine = new TradeEngine({
		lots: store,
		readState: async () => tradeState,
		writeState: async (s) => void (tradeState = s),
		asked: {
			load: async () => {},
			list: () => [...asked.values()],
			put: async (id, v) => (asked.set(id, v), true),
			remove: async (id) => asked.delete(id)
		},
		declined: {
			load: async () => {},
			ids: () => [...declined.keys()],
			put: async (id, at) => (declined.set(id, at), true)
		},
		rules: { load: async () => {}, list: () => rules },
		autoCreate: setting(true),
		placeOf,
		now: () => now,
		log: (m, e) => {
			throw new Error(`${m} ${String(e)}`);
		}
	});
	let mailState: MailState | null = null;
	const mails = new MailEngine(
		{
			load: () => store.load(),
			reload: () => store.reload(),
			list: () => store.list,
			premium: () => store.premium,
			knownSources: (s) => store.knownSources(s),
			writePlans: (plans) =>
				store.writePlan({
					steps: plans.flatMap((p) =>
						p.effects.map((e) => ({ lotId: e.lotId, source: p.source, at: p.at, effects: [e.effect] }))
					)
				}),
			onChange: (l) => store.onChange(l)
		},
		{
			readState: async () => mailState,
			writeState: async (s) => void (mailState = s),
			readAutoApply: async () => true,
			writeAutoApply: async () => {}
		},
		() => now,
		() => {}
	);
	void mails.connect(() => () => {}, { keep: () => {} });
	let batch: (trades: unknown[]) => void = () => {};
	engine.connect((on) => ((batch = on), () => {}), { keep: (trades) => kept.push(...trades.map((t) => t.id)) });
	return {
		store,
		engine,
		mails,
		collection,
		asked,
		declined,
		rules,
		kept,
		get tradeState() {
			return tradeState;
		},
		send: async (trades: unknown[]) => {
			batch(trades);
			await engine.load();
			await engine.whenIdle();
		},
		at: (t: number) => (now = t)
	};
}

/** The figures a player reads: the open positions' units and capital, every position's fees and realized. */
function tab(w: ReturnType<typeof world>) {
	const figures = (open: boolean) =>
		(open ? w.store.openPositions : w.store.positions).map((p) =>
			positionFigures(p, { premium: true, marketPrice: () => null, now: T0 })
		);
	const sum = (list: ReturnType<typeof figures>, of: (f: ReturnType<typeof figures>[number]) => number) =>
		Math.round(list.reduce((a, f) => a + of(f), 0));
	const open = figures(true);
	const all = figures(false);
	return {
		waiting: sum(open, (f) => f.units.waiting),
		stock: sum(open, (f) => f.units.stock),
		capital: sum(open, (f) => f.capital),
		fees: sum(all, (f) => f.fees),
		realized: sum(all, (f) => f.realized),
		lots: w.store.list.length,
		toSort: w.engine.pendingCount
	};
}

const trade = (id: string, fields: Record<string, unknown>) => ({
	id,
	side: 'bought',
	orderId: null,
	itemId: 'T4_BAG',
	quality: 2,
	unitPrice: 1000,
	quantity: 5,
	location: '3005',
	seenAt: T0,
	...fields
});

beforeEach(() => {
	const storage = memoryStorage();
	useTabStorage(() => storage);
});

describe('captured trades and sale mails on the flip lots', () => {
	it('a filled buy order becomes a lot, its sell order a listing, and its sale mail closes the position', async () => {
		const w = world();
		await w.send([
			trade('b1', { kind: 'buyOrder', orderId: 'o1', seenAt: T0 + MIN }),
			trade('s1', { kind: 'sellOrderPlaced', side: 'sold', orderId: 'o2', unitPrice: 1500, seenAt: T0 + 2 * MIN })
		]);
		const [lot] = w.store.list;
		expect(lot).toMatchObject({ id: 'b1', status: 'holding', received: 5, source: 'capture' });
		expect(lot.listings).toEqual([expect.objectContaining({ orderId: 'o2', quantity: 5, unitPrice: 1500 })]);
		expect(w.store.openPositions).toHaveLength(1);

		w.at(T0 + 60 * MIN);
		// The native side writes the mail id as a number.
		const mail = parseMail(
			{
				mailId: 77,
				kind: 'sold',
				itemId: 'T4_BAG',
				quantity: 5,
				unitPrice: 1500,
				location: '3005',
				receivedAt: T0 + 50 * MIN
			},
			T0
		);
		await w.mails.receive([mail!]);
		await w.mails.whenIdle();
		const closed = w.store.lot('b1')!;
		expect(closed.status).toBe('sold');
		expect(closed.sales).toEqual([expect.objectContaining({ id: 'mail:77', kind: 'sellOrder', quantity: 5 })]);
		expect(w.store.openPositions).toHaveLength(0);
		expect(await w.store.knownSources(['b1', 's1', 'mail:77', 'other'])).toEqual(new Set(['b1', 's1', 'mail:77']));
	});

	it('applies a trade once, even when it arrives again or is replayed after a reload', async () => {
		const w = world();
		const fill = trade('b1', { kind: 'buyOrder', orderId: 'o1' });
		const sell = trade('x1', { kind: 'instantSell', side: 'sold', quantity: 2, unitPrice: 1400, seenAt: T0 + MIN });
		await w.send([fill, sell]);
		await w.send([fill, sell]);
		expect(await w.engine.replay([sell])).toEqual([]);
		const lot = w.store.lot('b1')!;
		expect(lot.sales).toHaveLength(1);
		expect(lotUnits(lot).remaining).toBe(3);
	});

	it('keeps the trades whose lot could not be written, unconsumed, and hands them to keep', async () => {
		const w = world();
		w.collection.put = async () => false;
		await w.send([trade('b1', { kind: 'buyOrder', orderId: 'o1' })]);
		expect(w.kept).toEqual(['b1']);
		expect(w.tradeState?.consumed.b1).toBeUndefined();
		expect(w.store.list).toHaveLength(0);
	});

	it('replays a waiting trade written since by a later run, whose flip was then removed, without bringing it back', async () => {
		const w = world();
		const put = w.collection.put;
		w.collection.put = async () => false;
		const fill = trade('b1', { kind: 'buyOrder', orderId: 'o1' });
		await w.send([fill]);
		w.collection.put = put;
		await w.send([trade('b2', { kind: 'buyOrder', orderId: 'o2', seenAt: T0 + MIN })]);
		expect(w.store.list.map((l) => l.id).sort()).toEqual(['b1', 'b2']);
		await w.store.removeFlip('b1');
		expect(await w.engine.replay([fill])).toEqual([]);
		expect(w.store.list.map((l) => l.id)).toEqual(['b2']);
	});

	it('sorts asked purchases: tracking starts a lot, ignoring declines it for good', async () => {
		const w = world();
		await w.send([trade('i1', { kind: 'instantBuy' }), trade('i2', { kind: 'instantBuy', seenAt: T0 + MIN })]);
		expect(w.engine.asked.map((t) => t.id)).toEqual(['i2', 'i1']);
		expect(w.store.list).toHaveLength(0);
		expect(await w.engine.trackAsked('i1')).toBe(true);
		expect(await w.engine.ignoreAsked('i2')).toBe(true);
		await w.send([trade('i2', { kind: 'instantBuy', seenAt: T0 + MIN })]);
		expect(w.engine.pendingCount).toBe(0);
		expect(w.store.list.map((l) => [l.id, l.buy.kind, l.status])).toEqual([['i1', 'instantBuy', 'holding']]);
	});

	it('records manual changes as steps and closes a lot by its last sale', async () => {
		const w = world();
		const lot = (await w.store.addFlip({
			itemId: 'T4_BAG',
			quality: 1,
			quantity: 4,
			buy: { kind: 'instantBuy', unitPrice: 100, city: 'lymhurst', at: T0 }
		}))!;
		expect(lot.id).toBe('manual:r1');
		// A sale of more than the lot holds is bounded to what it has.
		expect(
			await w.store.recordSale(lot.id, { kind: 'instantSell', unitPrice: 150, quantity: 9, city: 'lymhurst' })
		).toBe(true);
		const sold = w.store.lot(lot.id)!;
		expect(sold.status).toBe('sold');
		expect(sold.sales).toEqual([expect.objectContaining({ id: `manual:r1/${lot.id}`, quantity: 4, premium: true })]);
		expect(await w.store.writeOff(lot.id, 1)).toBe(false);
	});
});

describe('trade rules over several batches', () => {
	const sell = (id: string, quantity: number, minute: number) =>
		trade(id, { kind: 'instantSell', side: 'sold', quantity, unitPrice: 11_200, seenAt: T0 + minute * MIN });
	const bought = (id: string, fields: Record<string, unknown>, minute: number) =>
		trade(id, { quantity: 1, unitPrice: 12_000, ...fields, seenAt: T0 + minute * MIN });
	// Each lot as [id, status, units in hand, units waiting, units sold].
	type Shown = [string, string, number, number, number][];
	const shown = (w: ReturnType<typeof world>): Shown =>
		w.store.list
			.map((l): Shown[number] => {
				const u = lotUnits(l);
				return [l.id, l.status, u.inHand, u.waiting, u.sold];
			})
			.sort((a, b) => (a[0] < b[0] ? -1 : 1));

	// A purchase to sort, a later one followed, then a sale of 2: one each batch.
	const saleCutShort = [
		[bought('i1', { kind: 'instantBuy' }, 0)],
		[bought('b1', { kind: 'buyOrder', orderId: 'o1' }, 1)],
		[sell('x1', 2, 2)]
	];

	it.each<[string, unknown[][], Shown, ['track' | 'ignore', string] | null, Shown]>([
		[
			'a sale of 2 waits while the purchase to sort of an earlier batch could give one, then sells from both',
			saleCutShort,
			[['b1', 'holding', 1, 0, 0]],
			['track', 'i1'],
			[
				['b1', 'sold', 0, 0, 1],
				['i1', 'sold', 0, 0, 1]
			]
		],
		[
			'a waiting sale goes on with what the lots hold once that purchase is ignored',
			saleCutShort,
			[['b1', 'holding', 1, 0, 0]],
			['ignore', 'i1'],
			[['b1', 'sold', 0, 0, 1]]
		],
		[
			// The game names no order for a placed buy order; its fill, listed with the old history, does.
			'on a fresh profile the first order placed is tracked and gets its fill, the order history is left out',
			[
				[bought('order:1', { kind: 'buyOrderPlaced', quantity: 4, unitPrice: 20_000 }, 0)],
				[
					bought('order:2', { kind: 'buyOrderPlaced', quantity: 2, unitPrice: 20_000 }, 1),
					bought('fill:old', { kind: 'buyOrder', orderId: 'g-old', quantity: 3, unitPrice: 15_000 }, 2)
				],
				[
					bought('fill:old', { kind: 'buyOrder', orderId: 'g-old', quantity: 3, unitPrice: 15_000 }, 2),
					bought('fill:a', { kind: 'buyOrder', orderId: 'g-a', quantity: 4, unitPrice: 20_000 }, 3),
					bought('fill:old2', { kind: 'buyOrder', orderId: 'g-old', quantity: 1, unitPrice: 15_000 }, 4)
				]
			],
			[
				['order:1', 'holding', 4, 0, 0],
				['order:2', 'buying', 0, 2, 0]
			],
			null,
			[]
		]
	])('%s', async (name, batches, before, sort, after) => {
		const w = world({ fresh: name.includes('fresh profile') });
		for (const batch of batches) await w.send(batch);
		expect(shown(w)).toEqual(before);
		if (!sort) return;
		const [action, id] = sort;
		expect(await (action === 'track' ? w.engine.trackAsked(id) : w.engine.ignoreAsked(id))).toBe(true);
		await w.engine.whenIdle();
		expect(shown(w)).toEqual(after);
		expect(w.engine.pendingCount).toBe(0);
	});
});

describe("flips that follow the trader's real orders", () => {
	const bag = (id: string, fields: Record<string, unknown>, minute = 0) =>
		trade(id, { ...fields, seenAt: T0 + minute * MIN });

	describe('the game history read for the first time', () => {
		const placed = bag('order:1', { kind: 'buyOrderPlaced', quantity: 4, unitPrice: 10_000 });
		const old = (quantity: number) =>
			bag('fill:old', { kind: 'buyOrder', orderId: 'g-old', quantity, unitPrice: 10_000 }, 5);
		it.each([
			['an old order of 8 read after the order was placed', [[placed], [old(8)]]],
			['an old order of 3, fewer than the 4 waiting', [[placed], [old(3)]]],
			['the order placed and the history in one batch', [[old(8), placed]]]
		])('%s fills nothing, and the real fill later reaches the lot', async (_name, batches) => {
			const w = world({ fresh: true });
			for (const batch of batches) await w.send(batch);
			expect(tab(w)).toEqual({ waiting: 4, stock: 0, capital: 41_000, fees: 0, realized: 0, lots: 1, toSort: 0 });
			await w.send([bag('fill:new', { kind: 'buyOrder', orderId: 'g-new', quantity: 4, unitPrice: 10_000 }, 20)]);
			expect(tab(w)).toEqual({ waiting: 0, stock: 4, capital: 41_000, fees: 0, realized: 0, lots: 1, toSort: 0 });
		});

		it('fills the lot from the first reading when it holds the whole order placed since', async () => {
			const w = world({ fresh: true });
			await w.send([placed]);
			await w.send([
				old(8),
				bag('fill:new', { kind: 'buyOrder', orderId: 'g-new', quantity: 4, unitPrice: 10_000 }, 5)
			]);
			expect(tab(w)).toEqual({ waiting: 0, stock: 4, capital: 41_000, fees: 0, realized: 0, lots: 1, toSort: 0 });
		});
	});

	describe('a new order filled in parts before the history was first read', () => {
		const placed = bag('order:1', { kind: 'buyOrderPlaced', quantity: 10 });
		const fill = (id: string, orderId: string, quantity: number, minute = 5) =>
			bag(id, { kind: 'buyOrder', orderId, quantity }, minute);
		it.each([
			['filled as 4 then 6', [fill('fill:1', 'g1', 4), fill('fill:2', 'g1', 6)]],
			['read with the later part first', [fill('fill:2', 'g1', 6), fill('fill:1', 'g1', 4)]],
			['in three parts', [fill('fill:1', 'g1', 2), fill('fill:2', 'g1', 5), fill('fill:3', 'g1', 3)]]
		])('is the lot of its order when %s', async (_name, history) => {
			const w = world({ fresh: true });
			await w.send([placed]);
			await w.send(history);
			expect(tab(w)).toEqual({ waiting: 0, stock: 10, capital: 10_250, fees: 0, realized: 0, lots: 1, toSort: 0 });
		});

		it('still fills nothing from old orders whose parts make another size', async () => {
			const w = world({ fresh: true });
			await w.send([placed]);
			await w.send([fill('old:1', 'g-old', 4), fill('old:2', 'g-old', 2), fill('old:3', 'g-other', 8)]);
			expect(tab(w)).toEqual({ waiting: 10, stock: 0, capital: 10_250, fees: 0, realized: 0, lots: 1, toSort: 0 });
			await w.send([fill('fill:new', 'g1', 10, 20)]);
			expect(tab(w)).toEqual({ waiting: 0, stock: 10, capital: 10_250, fees: 0, realized: 0, lots: 1, toSort: 0 });
		});

		it('lets an order set aside as old fill the lot that the game then names as its own', async () => {
			const w = world({ fresh: true });
			await w.send([placed]);
			await w.send([fill('fill:1', 'g1', 4)]);
			expect(tab(w).waiting).toBe(10);
			await w.send([
				bag('modify:g1', { kind: 'buyOrderModified', orderId: 'g1', previousPrice: 1000, quantity: 6 }, 10)
			]);
			await w.send([fill('fill:2', 'g1', 6, 20)]);
			expect(tab(w)).toEqual({ waiting: 4, stock: 6, capital: 10_250, fees: 0, realized: 0, lots: 1, toSort: 0 });
		});
	});

	describe('a partly filled buy order cancelled', () => {
		const placed = bag('order:1', { kind: 'buyOrderPlaced', quantity: 10 });
		const cancel = bag('cancel:g1', { kind: 'buyOrderCancelled', orderId: 'g1', quantity: 6 }, 30);
		const fill = (id: string, quantity: number, minute: number) =>
			bag(id, { kind: 'buyOrder', orderId: 'g1', quantity }, minute);
		it.each([
			[
				'its fill row read after the cancel: the 4 bought are a lot of their own',
				[[placed], [cancel], [fill('fill:1', 4, 40)]],
				2
			],
			['its fill read before the cancel', [[placed], [fill('fill:1', 4, 10)], [cancel]], 1],
			[
				'half its fills read before the cancel',
				[[placed], [fill('fill:1', 2, 10)], [cancel], [fill('fill:2', 2, 40)]],
				2
			]
		])('pays the setup fee of the 6 cancelled only, when %s', async (_name, batches, lots) => {
			const w = world();
			for (const batch of batches) await w.send(batch);
			expect(tab(w)).toEqual({ waiting: 0, stock: 4, capital: 4100, fees: 150, realized: -150, lots, toSort: 0 });
		});
	});

	// Every path that uses a purchase stamps it; the stamp outlives a removed lot, a declined list that is gone
	// (signed out) and 30 days, so a rule that now follows everything finds only the two new purchases.
	const ore = (id: string, fields: Record<string, unknown> = {}, minute = 0) =>
		bag(id, { kind: 'buyOrder', itemId: 'T4_ORE', orderId: id, unitPrice: 100, quantity: 10, ...fields }, minute);
	const follow = (key: string): TrackingRule => ({
		scope: 'category',
		key,
		buyOrder: 'follow',
		instantBuy: 'follow',
		updatedAt: 1
	});
	const byRule = (mode: 'follow' | 'ignore') => async (w: ReturnType<typeof world>) => {
		w.rules.push({ scope: 'item', key: 'BAG', buyOrder: mode, instantBuy: mode, updatedAt: 1 });
		await w.engine.applyRuleChange();
	};
	const instant = bag('buy:1', { kind: 'instantBuy', quantity: 3 });
	it.each<[string, unknown, (w: ReturnType<typeof world>) => Promise<unknown>]>([
		['a followed purchase whose flip was removed', bag('fill:b1', { kind: 'buyOrder', orderId: 'g1' }), async () => {}],
		['a purchase tracked from the ones to sort, then removed', instant, (w) => w.engine.trackAsked('buy:1')],
		['a purchase ignored from the ones to sort', instant, (w) => w.engine.ignoreAsked('buy:1')],
		['a purchase to sort that a rule change tracked, then removed', instant, byRule('follow')],
		['a purchase to sort that a rule change declined', instant, byRule('ignore')],
		['an ore order its rule ignored', ore('fill:ore', { quantity: 50 }), async () => {}]
	])('%s never comes back while it is held', async (_name, purchase, sort) => {
		const w = world();
		await w.send([purchase]);
		await sort(w);
		await w.engine.whenIdle();
		await w.store.removeFlips(w.store.list.map((l) => l.id));
		w.declined.clear();
		w.rules.splice(0, Infinity, follow('bags'), follow('gathering'));
		w.at(T0 + 31 * DAY);
		expect(await w.engine.applyRuleChange()).toEqual({ removed: 0, tracked: 0 });
		// Two runs: the first after 30 days may still skip it, the next one must too.
		await w.send([ore('fill:a', {}, 31 * 24 * 60)]);
		await w.send([ore('fill:b', {}, 31 * 24 * 60 + 1)]);
		expect(tab(w)).toEqual({ waiting: 0, stock: 20, capital: 2050, fees: 0, realized: 0, lots: 2, toSort: 0 });
	});

	it('keeps working on the trade state of earlier builds', async () => {
		const held = parseTrade(ore('fill:held'))!;
		const w = world({
			stored: {
				trades: [held],
				consumed: { 'fill:held': T0 - 40 * DAY, 'fill:gone': T0 - 31 * DAY, 'fill:recent': T0 - 29 * DAY },
				baselined: true,
				oldOrders: []
			}
		});
		w.rules.push(follow('gathering'));
		// A purchase tracked by an earlier build: its lot written, its entry to sort gone, no stamp.
		await w.send([instant]);
		const asked = w.asked.get('buy:1')!;
		w.asked.delete('buy:1');
		expect(
			await w.store.writePlan({ newLots: [{ lot: lotFromPurchase(asked.trade), source: 'buy:1' }], steps: [] })
		).toEqual([]);
		await w.send([ore('fill:new', {}, 1)]);
		await w.store.removeFlip('buy:1');
		await w.send([ore('fill:next', {}, 2)]);
		expect(tab(w)).toEqual({ waiting: 0, stock: 20, capital: 2050, fees: 0, realized: 0, lots: 2, toSort: 0 });
		expect(Object.keys(w.tradeState!.consumed).sort()).toEqual([
			'buy:1',
			'fill:held',
			'fill:new',
			'fill:next',
			'fill:recent'
		]);
	});
});
