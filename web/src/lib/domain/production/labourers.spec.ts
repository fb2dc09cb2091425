import fc from 'fast-check';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { setCatalogueTable, type CatalogueEntry } from '$lib/domain/game-data/catalogue';
import itemsText from '$lib/domain/game-data/generated/items';
import labourersText from '$lib/domain/game-data/generated/labourers';
import { setLabourerJournals, type LabourerJournal } from '$lib/domain/game-data/labourers';
import {
	happinessOf,
	journalOrder,
	journalProfit,
	journalYield,
	outputFamily,
	parseJournalId,
	perJournal
} from './labourers';

const entry = (sub1: string, sub2 = sub1, weight = 1): CatalogueEntry => ({
	tier: 4,
	enchantmentlevel: 0,
	weight,
	itemValue: 0,
	maxQuality: 1,
	shopcategory: 'x',
	shopsubcategory1: sub1,
	shopsubcategory2: sub2
});

// A prospector's journal: 40 loot at full happiness; chances add up to 0.98 plus the silver roll.
const ore: LabourerJournal = {
	id: 'T4_JOURNAL_ORE',
	emptyId: 'T4_JOURNAL_ORE_EMPTY',
	fullId: 'T4_JOURNAL_ORE_FULL',
	tier: 4,
	kind: 'ORE',
	maxfame: 3600,
	baselootamount: 40,
	loot: [
		{ uniquename: 'T4_ORE', enchantmentlevel: 0, weight: 90, chance: 0.9, labourerfame: 40 },
		{ uniquename: 'T4_ORE', enchantmentlevel: 1, amount: 2, weight: 8, chance: 0.08, labourerfame: 40 },
		{ silver: 100, chance: 0.5 }
	]
};
const trophy: LabourerJournal = {
	...ore,
	id: 'T4_JOURNAL_TROPHY_ORE',
	emptyId: 'T4_JOURNAL_TROPHY_ORE_EMPTY',
	fullId: 'T4_JOURNAL_TROPHY_ORE_FULL',
	kind: 'TROPHY_ORE'
};

describe('labourer journals', () => {
	beforeAll(() => {
		setLabourerJournals([
			ore,
			trophy,
			{
				...ore,
				id: 'T5_JOURNAL_MAGE',
				emptyId: 'T5_JOURNAL_MAGE_EMPTY',
				fullId: 'T5_JOURNAL_MAGE_FULL',
				tier: 5,
				kind: 'MAGE',
				baselootamount: 0
			}
		]);
		setCatalogueTable({
			T4_ORE: entry('ore'),
			'T4_ORE@1': entry('ore'),
			T4_JOURNAL_ORE_EMPTY: entry('journals', 'journals', 0.1),
			T4_METALBAR: entry('refinedresources', 'metalbars'),
			T4_FISH_PERCH: entry('fish', 'common'),
			T4_FISH_GLOWEEL: entry('fish', 'rare'),
			T1_SEAWEED: entry('fish', 'other'),
			T4_SWORD: entry('sword')
		});
	});
	afterAll(() => {
		setLabourerJournals(JSON.parse(labourersText));
		setCatalogueTable(JSON.parse(itemsText));
	});

	it('yield the loot table scaled by happiness, held to 50..150, never normalised', () => {
		const cases: [unknown, number, number, number][] = [
			// happiness, ore, enchanted ore (amount 2), silver
			[100, 36, 6.4, 2000],
			[200, 54, 9.6, 3000],
			[20, 18, 3.2, 1000],
			['lots', 36, 6.4, 2000],
			[75, 27, 4.8, 1500]
		];
		for (const [h, plain, enchanted, silver] of cases) {
			const y = journalYield('t4_journal_ore_full', h);
			expect(
				y.items.map((i) => i.id),
				String(h)
			).toEqual(['T4_ORE', 'T4_ORE@1']);
			expect(y.items[0].qty).toBeCloseTo(plain, 9);
			expect(y.items[1].qty).toBeCloseTo(enchanted, 9);
			expect(y.silver).toBeCloseTo(silver, 9);
		}
		expect(journalYield('T4_JOURNAL_NOTHING', 100)).toEqual({ items: [], silver: 0 });
		expect(journalYield('T5_JOURNAL_MAGE', 100)).toEqual({ items: [], silver: 0 });
		expect(happinessOf(Infinity)).toBe(100);
	});

	it('hand back the empty journal with every full one', () => {
		const p = perJournal('T4_JOURNAL_ORE_EMPTY', 100);
		expect(p.items.at(-1)).toEqual({ id: 'T4_JOURNAL_ORE_EMPTY', qty: 1 });
		expect(p.units).toBeCloseTo(42.4, 9);
		expect(perJournal('T9_JOURNAL_X', 100)).toEqual({ items: [], silver: 0, units: 0 });
	});

	it('price a row: returns and empty journals taxed, silver untaxed, journals bought', () => {
		const prices: Record<string, number> = { T4_ORE: 10, 'T4_ORE@1': 30, T4_JOURNAL_ORE_EMPTY: 500 };
		const p = journalProfit({
			perJournal: perJournal('T4_JOURNAL_ORE', 100),
			qty: 3,
			journalPrice: 5000,
			priceOf: (id) => prices[id] ?? 0,
			taxPctOf: () => 6.5
		});
		// 36×3×10 + 6.4×3×30 + 1×3×500 = 3156 sold, 6.5 % of it taxed; 3 × 2000 silver; 3 × 5000 paid.
		expect(p.revenue).toBeCloseTo(9156, 6);
		expect(p.silver).toBeCloseTo(6000, 6);
		expect(p.marketTax).toBeCloseTo(205.14, 6);
		expect(p.cost).toBe(15000);
		expect(p.profit).toBeCloseTo(-6049.14, 6);
		expect(p.profitPct).toBeCloseTo(-40.3276, 4);
		expect(p.weight).toBeCloseTo(127.5, 6);
		expect(p.profitPerKg).toBeCloseTo(-6049.14 / 127.5, 6);
		expect(p.unpriced).toEqual([]);

		const missing = journalProfit({
			perJournal: perJournal('T4_JOURNAL_ORE', 100),
			qty: 3,
			journalPrice: 0,
			priceOf: (id) => (id === 'T4_ORE@1' ? 0 : prices[id]),
			taxPctOf: () => 6.5
		});
		expect(missing.unpriced).toEqual(['T4_ORE@1']);
		expect(missing.profitPct).toBe(0);
		expect(
			journalProfit({
				perJournal: perJournal('T4_JOURNAL_ORE', 100),
				qty: -2,
				journalPrice: 10,
				priceOf: () => 1,
				taxPctOf: () => 0
			}).revenue
		).toBe(0);
	});

	it('keep profit = revenue − tax − cost and every figure finite', () => {
		fc.assert(
			fc.property(
				fc.double({ min: 0, max: 1e6, noNaN: true }),
				fc.integer({ min: 0, max: 10000 }),
				fc.double({ min: 0, max: 200, noNaN: true }),
				fc.double({ min: 0, max: 30, noNaN: true }),
				(price, qty, happiness, tax) => {
					const p = journalProfit({
						perJournal: perJournal('T4_JOURNAL_ORE', happiness),
						qty,
						journalPrice: price,
						priceOf: () => price / 7,
						taxPctOf: () => tax
					});
					expect(Math.abs(p.revenue - p.marketTax - p.cost - p.profit)).toBeLessThanOrEqual(
						1e-6 * Math.max(1, Math.abs(p.revenue))
					);
					for (const v of [p.revenue, p.marketTax, p.profit, p.profitPct, p.profitPerKg, p.weight])
						expect(Number.isFinite(v)).toBe(true);
				}
			)
		);
	});

	it('know their ids, order and output families', () => {
		expect(parseJournalId('t4_journal_ore_full')).toEqual({ type: 'ORE', tier: 4 });
		expect(parseJournalId('T4_JOURNAL_TROPHY_ORE_FULL')).toBeNull();
		expect(parseJournalId('T4_JOURNAL_ORE_EMPTY')).toBeNull();
		expect(parseJournalId('T6_JOURNAL_ORE_FULL')).toBeNull();
		expect(journalOrder('T4_JOURNAL_ORE_FULL')).toBe(404);
		const families = [
			'T4_ORE',
			'T4_ORE@1',
			'T4_METALBAR',
			'T4_FISH_PERCH',
			'T4_FISH_GLOWEEL',
			'T1_SEAWEED',
			'T4_JOURNAL_ORE_EMPTY',
			'T4_SWORD',
			'T8_UNKNOWN'
		].map(outputFamily);
		expect(families).toEqual([
			'ore',
			'ore',
			'metalbars',
			'fishCommon',
			'fishRare',
			'seaweed',
			'journals',
			'other',
			'other'
		]);
	});
});
