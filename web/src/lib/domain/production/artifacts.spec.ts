import { describe, expect, it } from 'vitest';
import { artifactRow, artifactRows, artifactSummary, fragmentFamilies, poolOf, type ArtifactTables } from './artifacts';

const list = (prefix: string, n: number) =>
	Array.from({ length: n }, (_, i) => `${prefix}_${String.fromCharCode(65 + i)}`);
const meld = (tier: number) => ({
	anyFragments: 36,
	aspectFragments: 50,
	red: list(`T${tier}_ARTEFACT_RED`, 10),
	green: list(`T${tier}_ARTEFACT_GREEN`, 9),
	blue: list(`T${tier}_ARTEFACT_BLUE`, 9)
});
const TABLES: ArtifactTables = {
	meld: { T4_RUNE: meld(4), T5_RUNE: meld(5), T4_SOUL: meld(4), T6_ZEPHYR: meld(6) },
	shop: {
		SHARD_CRYSTAL: { fragments: 50, tiers: [4, 5, 6, 7, 8], artifacts: ['ARTEFACT_CRYSTAL_B', 'ARTEFACT_CRYSTAL_A'] }
	}
};

describe('artifact pools', () => {
	it('draws any artifact for 36 fragments, one aspect for 50', () => {
		const any = poolOf(TABLES, 'RUNE', 5, 'all');
		expect(any).toHaveLength(28);
		expect(any.every((p) => p.fragments === 36)).toBe(true);
		expect(any.map((p) => p.id)).toEqual([...any.map((p) => p.id)].sort());
		const warrior = poolOf(TABLES, 'RUNE', 5, 'red');
		expect(warrior).toHaveLength(10);
		expect(warrior.every((p) => p.fragments === 50 && p.id.startsWith('T5_ARTEFACT_RED'))).toBe(true);
	});

	it('sells every artifact of a shop family at its tier; the aspect does not apply', () => {
		expect(poolOf(TABLES, 'SHARD_CRYSTAL', 6, 'red')).toEqual([
			{ id: 'T6_ARTEFACT_CRYSTAL_B', fragments: 50 },
			{ id: 'T6_ARTEFACT_CRYSTAL_A', fragments: 50 }
		]);
		expect(poolOf(TABLES, 'SHARD_CRYSTAL', 3, 'all')).toEqual([]);
		expect(poolOf(TABLES, 'RUNE', 8, 'all')).toEqual([]);
		expect(poolOf(TABLES, 'toString', 4, 'all')).toEqual([]);
	});

	it('lists the families in their order, others after by name', () => {
		expect(fragmentFamilies(TABLES)).toEqual([
			{ family: 'RUNE', tiers: [4, 5] },
			{ family: 'SOUL', tiers: [4] },
			{ family: 'SHARD_CRYSTAL', tiers: [4, 5, 6, 7, 8] },
			{ family: 'ZEPHYR', tiers: [6] }
		]);
	});
});

describe('artifact figures', () => {
	it('prices one draw after the sales tax and the setup fee', () => {
		// 36 × 1000 = 36000; tax 6.5 % of 100000 = 6500; profit 93500 − 36000; margin over cost + tax.
		expect(artifactRow('X', 36, 1000, 100000, true)).toEqual({
			id: 'X',
			fragments: 36,
			fragmentPrice: 1000,
			sellPrice: 100000,
			cost: 36000,
			taxPct: 6.5,
			tax: 6500,
			netSale: 93500,
			profit: 57500,
			marginPct: (57500 / 42500) * 100
		});
		expect(artifactRow('X', 36, 1000, 100000, false)).toMatchObject({ tax: 10500, netSale: 89500, profit: 53500 });
		expect(artifactRow('X', 36, null, 100000, true)).toMatchObject({
			cost: null,
			netSale: 93500,
			profit: null,
			marginPct: null
		});
		expect(artifactRow('X', 36, 1000, null, true)).toMatchObject({
			cost: 36000,
			tax: null,
			netSale: null,
			profit: null
		});
	});

	it('sorts by profit, rows without a price last, then by id', () => {
		const prices: Record<string, number> = {
			T4_RUNE: 100,
			T4_ARTEFACT_RED_B: 20000,
			T4_ARTEFACT_RED_C: 20000,
			T4_ARTEFACT_RED_D: 50000,
			T4_ARTEFACT_RED_A: -5
		};
		const rows = artifactRows(TABLES, 'RUNE', 4, 'red', (id) => prices[id], true);
		expect(rows.slice(0, 5).map((r) => r.id)).toEqual([
			'T4_ARTEFACT_RED_D',
			'T4_ARTEFACT_RED_B',
			'T4_ARTEFACT_RED_C',
			'T4_ARTEFACT_RED_A',
			'T4_ARTEFACT_RED_E'
		]);
		expect(rows[3].sellPrice).toBeNull();
	});

	it('expects the mean over the priced half of the pool, with its worst and best draw', () => {
		// Warrior pool of 10 at 50 fragments of 200: cost 10000. Five artifacts priced 20000 to 60000 by 10000.
		const prices: Record<string, number> = { T4_RUNE: 200 };
		list('T4_ARTEFACT_RED', 5).forEach((id, i) => (prices[id] = 20000 + 10000 * i));
		const summary = artifactSummary(artifactRows(TABLES, 'RUNE', 4, 'red', (id) => prices[id], true));
		// Mean sale 40000: net 37400, tax 2600.
		expect(summary).toMatchObject({ poolSize: 10, pricedCount: 5, fragmentPrice: 200, fragments: 50, cost: 10000 });
		expect(summary.expectedNet).toBeCloseTo(37400, 6);
		expect(summary.expectedProfit).toBeCloseTo(27400, 6);
		expect(summary.minProfit).toBeCloseTo(18700 - 10000, 6);
		expect(summary.maxProfit).toBeCloseTo(56100 - 10000, 6);
		expect(summary.marginPct).toBeCloseTo((27400 / 12600) * 100, 6);
	});

	it('has no expectation without a fragment price or any priced artifact, and sums a chosen artifact alone', () => {
		const none = artifactSummary(artifactRows(TABLES, 'RUNE', 4, 'all', (id) => (id === 'T4_RUNE' ? 0 : 1000), true));
		expect(none).toMatchObject({
			poolSize: 28,
			pricedCount: 28,
			cost: null,
			expectedProfit: null,
			minProfit: null,
			maxProfit: null
		});
		expect(
			artifactSummary(artifactRows(TABLES, 'RUNE', 4, 'all', (id) => (id === 'T4_RUNE' ? 10 : null), true))
		).toMatchObject({ pricedCount: 0, expectedNet: null, expectedProfit: null });
		const prices: Record<string, number> = {
			T6_SHARD_CRYSTAL: 100,
			T6_ARTEFACT_CRYSTAL_A: 10000,
			T6_ARTEFACT_CRYSTAL_B: 2000
		};
		const rows = artifactRows(TABLES, 'SHARD_CRYSTAL', 6, 'all', (id) => prices[id], true);
		expect(artifactSummary(rows, 'T6_ARTEFACT_CRYSTAL_B')).toMatchObject({
			poolSize: 1,
			cost: 5000,
			expectedProfit: 1870 - 5000,
			minProfit: 1870 - 5000,
			maxProfit: 1870 - 5000
		});
		// Nothing to pay and nothing taxed: the margin is 0, not a division by zero.
		expect(artifactSummary([artifactRow('X', 36, 0, 0, true)]).marginPct).toBe(0);
		expect(artifactRow('X', 0, 5, 0, true).marginPct).toBe(0);
	});
});
