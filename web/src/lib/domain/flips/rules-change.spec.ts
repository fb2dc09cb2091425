import { beforeEach, describe, expect, it } from 'vitest';
import { memoryStorage } from '$lib/platform/storage/memory-storage';
import { tabCollection } from '$lib/domain/account/resource-collection';
import { useTabStorage } from '$lib/platform/storage/tab-store';
import { applyEffect, createLot, type Lot } from './lots';
import { ruleChangePlan } from './rules-change';
import { TrackingRules } from './rules-store.svelte';
import { modeFor, placeModes, type ItemPlaceOf, type TrackingRule } from './rules';
import { FlipsStore } from './store.svelte';
import { readStoredFlip, type StoredFlip } from './stored';
import { TradeEngine, type AskedTrade } from './trade-engine.svelte';
import { parseTrade, type Trade } from './trades';

const T0 = Date.UTC(2026, 2, 1, 12);
const placeOf: ItemPlaceOf = (id) =>
	id.endsWith('_BAG')
		? { family: 'BAG', category: 'bags', subcategory: 'bag' }
		: id.endsWith('_CAPE')
			? { family: 'CAPE', category: 'capes', subcategory: 'cape' }
			: null;
const ignoreBags: TrackingRule = { scope: 'item', key: 'BAG', buyOrder: 'ignore', instantBuy: 'follow', updatedAt: 1 };

function lot(id: string, fields: Partial<Lot> = {}, itemId = 'T4_BAG'): Lot {
	return {
		...createLot({
			id,
			itemId,
			quality: 1,
			quantity: 4,
			buy: { kind: 'buyOrder', unitPrice: 100, city: 'martlock', at: T0 },
			source: 'capture'
		}),
		...fields
	};
}

const trade = (id: string, itemId: string, kind = 'instantBuy') =>
	parseTrade({
		id,
		side: 'bought',
		kind,
		orderId: null,
		itemId,
		quality: 1,
		unitPrice: 100,
		quantity: 2,
		location: '3005',
		seenAt: T0
	}) as Trade;

beforeEach(() => {
	const storage = memoryStorage();
	useTabStorage(() => storage);
});

describe('applying changed tracking rules', () => {
	it('drops only untouched open capture lots the rules now ignore, and sorts the waiting purchases', () => {
		const sold = applyEffect(
			lot('sold'),
			{ type: 'sale', kind: 'instantSell', unitPrice: 150, quantity: 1, city: '', premium: true, impliesFilled: true },
			T0 + 1,
			's'
		);
		const written = applyEffect(
			applyEffect(lot('written'), { type: 'fill', quantity: 4 }, T0 + 1, 'f'),
			{ type: 'writeOff', quantity: 1 },
			T0 + 2,
			'w'
		);
		const repriced = applyEffect(lot('repriced'), { type: 'buyReprice', to: 120, open: 4 }, T0 + 1, 'r');
		const lots = [
			lot('plain'),
			lot('manual', { source: 'manual' }),
			lot('closed', { status: 'cancelled' }),
			sold,
			written,
			repriced,
			lot('cape', {}, 'T4_CAPE')
		];
		const plan = ruleChangePlan({
			lots,
			asked: [trade('a-bag', 'T4_BAG'), trade('a-cape', 'T4_CAPE'), trade('a-unknown', 'T4_ROCK')],
			rules: [ignoreBags],
			placeOf
		});
		// A repriced buy order paid a fee: its loss is real, so the lot stays.
		expect(plan).toEqual({ removeLots: ['plain'], track: ['a-bag'], decline: ['a-unknown'] });
	});

	/** Rules kept in a map, each application counted. */
	function rulesIn(rows: Map<string, TrackingRule>) {
		let applied = 0;
		return new TrackingRules({
			collection: {
				load: async () => {},
				get list() {
					return [...rows].map(([id, data]) => ({ id, data }));
				},
				put: async (id, data) => (rows.set(id, data), true),
				remove: async (id) => rows.delete(id)
			},
			apply: async () => ({ removed: ++applied, tracked: 0 }),
			now: () => T0
		});
	}

	it('keeps only category rules that differ from the defaults, and applies each change', async () => {
		const rows = new Map<string, TrackingRule>();
		const rules = rulesIn(rows);
		const heard: number[] = [];
		rules.onChange((r) => heard.push(r.removed));
		expect(rules.rules.find((r) => r.key === 'bags')).toMatchObject({ buyOrder: 'follow', instantBuy: 'ask' });
		await rules.updateRule('category:bags', { instantBuy: 'follow' });
		expect([...rows.keys()]).toEqual(['category:bags']);
		await rules.addSubcategory('bags', 'bag');
		expect(rows.get('subcategory:bags/bag')).toMatchObject({ buyOrder: 'follow', instantBuy: 'follow' });
		await rules.updateRule('category:bags', { instantBuy: 'ask' });
		expect([...rows.keys()]).toEqual(['subcategory:bags/bag']);
		// An unchanged mode writes nothing and applies nothing.
		expect(await rules.updateRule('category:bags', { instantBuy: 'ask' })).toBe(false);
		await rules.reset();
		expect([rows.size, heard]).toEqual([0, [1, 2, 3, 4]]);
	});

	it('adds item rules from the modes their place gives them, and an item rule then outranks its category', async () => {
		const rows = new Map<string, TrackingRule>();
		const rules = rulesIn(rows);
		const heard: number[] = [];
		rules.onChange((r) => heard.push(r.removed));
		const potion = { family: 'POTION_HEAL', category: 'consumables', subcategory: 'potion' };
		const bag = { family: 'BAG', category: 'bags', subcategory: 'bag' };
		await rules.addSubcategory('bags', 'bag');
		await rules.updateRule('subcategory:bags/bag', { buyOrder: 'ask' });
		expect(placeModes(rules.rules, bag)).toEqual({ buyOrder: 'ask', instantBuy: 'ask' });
		expect(placeModes(rules.rules, potion)).toEqual({ buyOrder: 'ignore', instantBuy: 'ignore' });
		await rules.addItems([bag, potion].map((p) => ({ family: p.family, modes: placeModes(rules.rules, p) })));
		expect(rows.get('item:BAG')).toMatchObject({ scope: 'item', key: 'BAG', buyOrder: 'ask', instantBuy: 'ask' });
		// A family that already has a rule is not added again, and asking for none of them writes nothing.
		expect(await rules.addItems([{ family: 'BAG', modes: { buyOrder: 'follow', instantBuy: 'follow' } }])).toBe(false);
		expect(rows.get('item:BAG')?.buyOrder).toBe('ask');
		await rules.updateRule('item:POTION_HEAL', { instantBuy: 'follow' });
		const placeOfPotion: ItemPlaceOf = (id) => (id.includes('POTION_HEAL') ? potion : null);
		expect(modeFor(rules.rules, 'T4_POTION_HEAL', 'instantBuy', placeOfPotion)).toBe('follow');
		expect(modeFor(rules.rules, 'T4_POTION_HEAL', 'buyOrder', placeOfPotion)).toBe('ignore');
		expect(heard).toEqual([1, 2, 3, 4]);
	});

	it('removes the lots and tracks the purchases through the trade engine', async () => {
		const now = T0;
		const setting = <T>(value: T) => ({
			value,
			load: async () => {},
			set: async (v: T) => ((value = v), true),
			onChange: () => () => {}
		});
		const collection = tabCollection<StoredFlip>('flip-lots', { path: ['flips', 'lots'], read: readStoredFlip });
		const store = new FlipsStore({ collection, premium: setting(true), now: () => now, randomId: () => 'r1' });
		const asked = new Map<string, AskedTrade>();
		let rules: TrackingRule[] = [];
		const engine = new TradeEngine({
			lots: store,
			// A profile whose order history was seen before.
			readState: async () => ({ baselined: true }),
			writeState: async () => {},
			asked: {
				load: async () => {},
				list: () => [...asked.values()],
				put: async (id, v) => (asked.set(id, v), true),
				remove: async (id) => asked.delete(id)
			},
			declined: { load: async () => {}, ids: () => [], put: async () => true },
			rules: { load: async () => {}, list: () => rules },
			autoCreate: setting(true),
			placeOf,
			now: () => now
		});
		await engine.load();
		await engine.receive([
			{
				id: 'b1',
				side: 'bought',
				kind: 'buyOrder',
				orderId: 'o1',
				itemId: 'T4_BAG',
				quality: 1,
				unitPrice: 100,
				quantity: 2,
				location: '3005',
				seenAt: T0 + 1
			},
			{
				id: 'i1',
				side: 'bought',
				kind: 'instantBuy',
				orderId: null,
				itemId: 'T4_BAG',
				quality: 1,
				unitPrice: 90,
				quantity: 1,
				location: '3005',
				seenAt: T0 + 2
			}
		]);
		await engine.whenIdle();
		expect([store.list.map((l) => l.id), engine.asked.map((t) => t.id)]).toEqual([['b1'], ['i1']]);
		rules = [ignoreBags];
		expect(await engine.applyRuleChange()).toEqual({ removed: 1, tracked: 1 });
		expect([store.list.map((l) => l.id), engine.pendingCount]).toEqual([['i1'], 0]);
	});
});
