import { describe, expect, it } from 'vitest';
import {
	addRows,
	LABOR_DEFAULTS,
	outputIds,
	readLaborRows,
	readLaborSettings,
	rowFigures,
	shoppingListOf,
	summaryOf,
	type LaborState
} from './plan';

// The sample world's prospector of tier 4 brings back 40 × 0.9 ore and 40 × 0.08 enchanted ore a journal.
const state = (patch: Partial<LaborState> = {}): LaborState => ({
	rows: [
		{ id: 'T4_JOURNAL_ORE_FULL', qty: 2, craft: true, updatedAt: 0 },
		{ id: 'T5_JOURNAL_WOOD_FULL', qty: 1, craft: true, updatedAt: 0 },
		{ id: 'T6_JOURNAL_MAGE_FULL', qty: 5, craft: false, updatedAt: 0 }
	],
	settings: LABOR_DEFAULTS,
	buyPrices: { T4_JOURNAL_ORE_FULL: 1000 },
	sellPrices: { T4_ORE: 20, 'T4_ORE@1': 60, T4_JOURNAL_ORE_EMPTY: 100 },
	markets: { T4_JOURNAL_ORE_FULL: { buyType: 'Buy Order' } },
	...patch
});

describe('labourer planner', () => {
	it('adds the chosen types × tiers once, unticked, in the dialog order', () => {
		const rows = addRows(
			[{ id: 'T4_JOURNAL_ORE_FULL', qty: 3, craft: true, updatedAt: 1 }],
			['WOOD', 'ORE', 'NOPE'],
			[5, 4],
			9
		);
		expect(rows.map((r) => [r.id, r.qty, r.craft])).toEqual([
			['T4_JOURNAL_ORE_FULL', 3, true],
			['T5_JOURNAL_ORE_FULL', 10, false],
			['T4_JOURNAL_WOOD_FULL', 10, false],
			['T5_JOURNAL_WOOD_FULL', 10, false]
		]);
	});

	it('prices a row with the buy-order fee on the journal and the setup fee on every sale', () => {
		const s = state();
		const f = rowFigures(s, s.rows[0]);
		// 2 journals at 1000 × 1.025; 72 ore × 20 + 6.4 × 60 + 2 empty journals × 100 = 2024 taxed at 6.5 %.
		expect(f.journalPrice).toBeCloseTo(1025, 9);
		expect(f.money.revenue).toBeCloseTo(2024, 9);
		expect(f.money.marketTax).toBeCloseTo(131.56, 9);
		expect(f.money.profit).toBeCloseTo(2024 - 131.56 - 2050, 9);
		expect(f.profitPerJournal).toBeCloseTo((2024 - 131.56 - 2050) / 2, 9);
		expect([f.priced, f.missing]).toEqual([true, false]);
		const unpriced = rowFigures(s, s.rows[1]);
		expect([unpriced.priced, unpriced.missing, unpriced.money.profitPct]).toEqual([false, true, 0]);
		const happier = rowFigures(
			state({ settings: { ...LABOR_DEFAULTS, happinessPct: 150, premium: false } }),
			s.rows[0]
		);
		expect(happier.money.revenue).toBeCloseTo(108 * 20 + 9.6 * 60 + 200, 9);
	});

	it('sums the priced rows to use and lists what to buy and what comes back', () => {
		const s = state();
		const figures = s.rows.map((r) => rowFigures(s, r));
		const summary = summaryOf(figures);
		expect([summary.rows, summary.missing, summary.journals]).toEqual([1, 1, 2]);
		expect(summary.cost).toBeCloseTo(2050 + 131.56, 9);
		const list = shoppingListOf(s, figures);
		expect(list.journals.map((j) => j.id)).toEqual(['T4_JOURNAL_ORE_FULL', 'T5_JOURNAL_WOOD_FULL']);
		expect(list.returns.find((r) => r.id === 'T4_ORE')).toMatchObject({ price: 20 });
		expect(list.returns.find((r) => r.id === 'T4_ORE')!.qty).toBeCloseTo(72, 9);
		expect(list.journalCost).toBeCloseTo(2050, 9);
		expect(list.profit).toBeCloseTo(list.revenue - list.marketTax - 2050, 9);
		expect(list.missing).toBe(true);
		expect(outputIds(s)).toContain('T6_JOURNAL_MAGE_EMPTY');
	});

	it('reads back only valid rows and settings', () => {
		const rows = readLaborRows([
			{ id: 'T4_JOURNAL_ORE_FULL', qty: 2.6, craft: true },
			{ id: 'T4_JOURNAL_ORE_FULL' },
			{ id: 'T4_JOURNAL_TROPHY_ORE_FULL' },
			{ id: 'T4_SWORD' },
			'x'
		]);
		expect(rows).toEqual([{ id: 'T4_JOURNAL_ORE_FULL', qty: 3, craft: true, updatedAt: 0 }]);
		expect(
			readLaborSettings({ happinessPct: 400, buyType: 'Crafted', sellCity: 'martlock', premium: 'yes' })
		).toMatchObject({ happinessPct: 150, buyType: 'Sell Order', sellCity: 'martlock', premium: true });
	});
});

describe('stored labourer settings', () => {
	it.each([
		{ what: 'nothing stored', stored: null, read: {} },
		{
			what: 'fields of the wrong type',
			stored: { happinessPct: '90', avgDays: NaN, columns: { profitPerKg: 1 } },
			read: {}
		},
		{
			what: 'happiness and days brought into bounds, days rounded',
			stored: { happinessPct: 10, avgDays: 2.6, columns: { profitPerKg: true } },
			read: { happinessPct: 50, avgDays: 3, columns: { profitPerKg: true } }
		},
		{ what: 'the upper bounds', stored: { happinessPct: 400, avgDays: 200 }, read: { happinessPct: 150, avgDays: 90 } }
	])('reads back $what', ({ stored, read }) => {
		expect(readLaborSettings(stored)).toEqual({ ...LABOR_DEFAULTS, ...read });
	});
});
