import { describe, expect, it } from 'vitest';
import {
	critterLoot,
	journalRows,
	journalsValue,
	ownValueIds,
	ownValues,
	resourceRows,
	resourceTotals
} from './gathering';
import { normaliseSummary } from './sessions/summary';
import type { Snapshot } from './snapshot';
import { buildViewer } from './viewer';

const HOUR = 3600_000;
const session = (extra: Record<string, unknown> = {}) => ({
	player: 'Aria',
	guild: 'Oak',
	startedAt: 0,
	lastAt: 2 * HOUR,
	durationS: 7200,
	...extra
});
const prices: Record<string, number> = { T4_ORE: 100, T5_WOOD: 300, T4_HIDE: 50, T6_JOURNAL_FIBER_FULL: 9000 };
const unitPrice = (id: string) => prices[id] ?? null;

const log = [
	{ harvester: 'Aria', own: true, itemId: 'T4_ORE', name: 'Ore', tier: 4, quantity: 3 },
	{ harvester: 'Aria', own: true, itemId: 'T4_ORE', name: 'Ore', tier: 4, quantity: 2 },
	{ harvester: 'Bram', harvesterGuild: 'Oak', own: false, itemId: 'T5_WOOD', name: 'Wood', tier: 5, quantity: 10 },
	{ harvester: 'Cole', harvesterGuild: 'Elm', own: false, itemId: 'T4_HIDE', name: 'Hide', tier: 4, quantity: 40 }
];

describe('gathered resources', () => {
	it('counts one action per log row, or the totals rows as given', () => {
		const fromLog: Snapshot = { session: session(), harvestLog: log };
		const fromTotals: Snapshot = {
			session: session(),
			harvestLog: log,
			harvestTotals: [{ harvester: 'Aria', own: true, itemId: 'T4_ORE', name: 'Ore', tier: 4, actions: 7, quantity: 9 }]
		};
		const viewer = buildViewer(fromLog, '');
		expect(resourceRows(fromLog, viewer, 'me', unitPrice).map((r) => [r.item, r.actions, r.quantity])).toEqual([
			['T4_ORE', 2, 5]
		]);
		expect(resourceRows(fromTotals, viewer, 'me', unitPrice).map((r) => [r.item, r.actions, r.quantity])).toEqual([
			['T4_ORE', 7, 9]
		]);
	});

	it.each([
		['me', ['T4_ORE']],
		['guild', ['T5_WOOD', 'T4_ORE']],
		['alliance', ['T4_ORE']]
	] as const)('target %s keeps its harvesters and the own rows, biggest quantity first', (target, items) => {
		const snapshot: Snapshot = { session: session(), harvestLog: log };
		expect(resourceRows(snapshot, buildViewer(snapshot, ''), target, unitPrice).map((r) => r.item)).toEqual(items);
	});

	it('values rows at their market price and rates them over the harvest scope', () => {
		const snapshot: Snapshot = { session: session(), harvestLog: log };
		const rows = resourceRows(snapshot, buildViewer(snapshot, ''), 'guild', unitPrice);
		expect(rows[0]).toMatchObject({ item: 'T5_WOOD', quantity: 10, perHour: 5, unitPrice: 300, value: 3000 });
		const totals = resourceTotals(rows, 7200);
		expect(totals).toEqual({ actions: 3, quantity: 15, quantityPerHour: 7.5, value: 3500, valuePerHour: 1750 });
	});

	it('gives no rate when the harvest was reset under a minute ago, and no value rate without value', () => {
		const snapshot: Snapshot = { session: session({ scopeResetAt: { harvest: 2 * HOUR - 30_000 } }), harvestLog: log };
		const rows = resourceRows(snapshot, buildViewer(snapshot, ''), 'me', () => null);
		expect(rows[0]).toMatchObject({ perHour: null, unitPrice: null, value: null });
		expect(resourceTotals(rows, 30)).toMatchObject({ quantityPerHour: null, value: 0, valuePerHour: null });
	});

	it('names rows without an item id by their name, and rows without either "?"', () => {
		const snapshot: Snapshot = {
			session: session(),
			harvestLog: [
				{ own: true, name: 'Odd stone', quantity: 1 },
				{ own: true, quantity: 2 }
			]
		};
		expect(
			resourceRows(snapshot, buildViewer(snapshot, ''), 'me', unitPrice).map((r) => [r.item, r.marketId, r.value])
		).toEqual([
			['?', null, null],
			['Odd stone', null, null]
		]);
	});
});

describe('journals', () => {
	const summary = (journals: Record<string, unknown>[]) =>
		normaliseSummary({
			countersByActivity: journals.map((j, i) => ({ activity: i ? 'pve' : 'gathering', fame: 1, journals: j }))
		});

	it('adds up the activities, highest tier first, and leaves out empty counts', () => {
		const rows = journalRows(
			summary([
				{ T4_JOURNAL_ORE_FULL: 1, T6_JOURNAL_FIBER_FULL: 2 },
				{ T4_JOURNAL_ORE_FULL: 2, T8_JOURNAL_WOOD_FULL: 0 }
			]),
			unitPrice
		);
		expect(rows.map((r) => [r.itemId, r.count, r.value])).toEqual([
			['T6_JOURNAL_FIBER_FULL', 2, 18000],
			['T4_JOURNAL_ORE_FULL', 3, null]
		]);
	});

	it('one unpriced journal makes their worth unknown', () => {
		expect(journalsValue(journalRows(summary([{ T6_JOURNAL_FIBER_FULL: 1 }]), unitPrice))).toBe(9000);
		expect(
			journalsValue(journalRows(summary([{ T6_JOURNAL_FIBER_FULL: 1, T4_JOURNAL_ORE_FULL: 1 }]), unitPrice))
		).toBeNull();
		expect(journalsValue([])).toBe(0);
	});
});

describe('own values and critter loot', () => {
	const snapshot: Snapshot = {
		session: session(),
		harvestLog: log,
		lootLog: [
			{ at: 1, looter: 'Aria', itemId: 'T4_HIDE', name: 'Hide', quantity: 4, from: 'T4_MOB_CRITTER_DEER' },
			{
				at: 2,
				looter: 'Bram',
				looterGuild: 'Oak',
				itemId: 'T4_HIDE',
				name: 'Hide',
				quantity: 6,
				from: 'T4_MOB_CRITTER_DEER'
			},
			{ at: 3, looter: 'Aria', itemId: 'T5_WOOD', name: 'Wood', quantity: 1, from: 'T5_MOB_WOLF' }
		]
	};
	const viewer = buildViewer(snapshot, '');

	it('takes only the player own harvest and pickups, whatever the page target', () => {
		const values = ownValues(
			snapshot,
			normaliseSummary({ countersByActivity: [{ activity: 'gathering', journals: { T4_JOURNAL_ORE_FULL: 1 } }] }),
			viewer,
			unitPrice
		);
		expect(values).toEqual({ harvest: 500, loot: 4 * 50 + 300, journals: null });
	});

	it('asks for the prices of exactly what its own values are priced at', () => {
		const summary = normaliseSummary({
			countersByActivity: [{ activity: 'gathering', journals: { T4_JOURNAL_ORE_FULL: 1 } }]
		});
		const asked = new Set<string>();
		ownValues(snapshot, summary, viewer, (id) => (asked.add(id), null));
		expect(ownValueIds(snapshot, summary, viewer).sort()).toEqual([...asked].sort());
		expect([...asked].sort()).toEqual(['T4_HIDE', 'T4_JOURNAL_ORE_FULL', 'T4_ORE', 'T5_WOOD']);
	});

	it('critter loot keeps the skinned critters of the target', () => {
		expect(critterLoot(snapshot, viewer, 'guild', unitPrice).map((g) => [g.looter, g.value])).toEqual([
			['Bram', 300],
			['Aria', 200]
		]);
	});
});
