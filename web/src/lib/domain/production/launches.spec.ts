import { describe, expect, it } from 'vitest';
import {
	finishRecord,
	isComplete,
	isValidFinished,
	launchProgress,
	launchRecord,
	productionSummary,
	readBatchFigures,
	realizedFigures,
	type FinishedLaunch,
	type LaunchedCraft
} from './launches';

const launch = (over: Partial<LaunchedCraft> = {}): LaunchedCraft => ({
	id: 'l1',
	characterId: 'c1',
	kind: 'crafting',
	name: 'Craft batch',
	createdAt: 1,
	rows: [
		{ id: 'A', qty: 10, profit: 1000, cost: 500, focus: 200, units: 10 },
		{ id: 'B', qty: 0 }
	],
	prices: {},
	settings: {},
	summary: { craftCount: 2, profit: 1000, cost: 500, focus: 200 },
	progress: { made: {}, have: {} },
	finishedAt: null,
	...over
});

describe('launched crafts', () => {
	it('freezes the marked rows with what differs from the defaults, their figures and the prices they use', () => {
		const record = launchRecord(
			{
				id: 'x',
				characterId: 'c1',
				kind: 'crafting',
				name: 'Craft batch',
				now: 5,
				rows: [
					{ id: 'A', qty: 10, craft: true, useFocus: true, journal: true, name: 'Sword', updatedAt: 3 },
					{ id: 'B', qty: 4, craft: false }
				],
				prices: { resourcePrices: { ORE: { manual: 1 }, WOOD: { manual: 2 } } },
				settings: { premium: false, quality: 1 }
			},
			{
				rowDefaults: { useFocus: false, journal: true },
				settingDefaults: { premium: true, quality: 1 },
				priceKeys: () => ['ORE'],
				figuresOf: () => ({ profit: 100.4, cost: 50.6, focus: 7, units: -3 })
			}
		);
		expect(record.rows).toEqual([{ id: 'A', qty: 10, useFocus: true, profit: 100, cost: 51, focus: 7, units: 0 }]);
		expect(record.prices).toEqual({ resourcePrices: { ORE: { manual: 1 } } });
		expect(record.settings).toEqual({ premium: false });
		expect(record.summary).toEqual({ craftCount: 1, profit: 100, cost: 51, focus: 7 });
		expect(record.finishedAt).toBeNull();
	});

	it('a row of qty 0 has target 1; progress counts at most each target', () => {
		expect(launchProgress(launch({ progress: { made: { A: 15, B: 3 }, have: {} } }))).toEqual({
			made: 11,
			target: 11,
			pct: 100
		});
		expect(isComplete(launch({ progress: { made: { A: 9, B: 1 }, have: {} } }))).toBe(false);
		expect(launchProgress(launch({ rows: [] }))).toEqual({ made: 0, target: 0, pct: 0 });
	});

	it('finishing clamps what was made and prorates the figures; a finished launch cannot finish again', () => {
		const done = finishRecord(launch(), { made: { A: 15 }, finishedAt: 9 })!;
		expect(done.items).toEqual([
			{ id: 'A', made: 10, profit: 1000, cost: 500, focus: 200, units: 10 },
			{ id: 'B', made: 0 }
		]);
		const half = finishRecord(launch(), { made: { A: 5 }, finishedAt: 9 })!;
		expect(half.items[0]).toEqual({ id: 'A', made: 5, profit: 500, cost: 250, focus: 100, units: 5 });
		expect(half).toMatchObject({ profit: 500, cost: 250, focus: 100 });
		expect(finishRecord(launch({ finishedAt: 3 }), { finishedAt: 9 })).toBeNull();
		expect(finishRecord(launch({ rows: [] }), { finishedAt: 9 })).toBeNull();
	});

	it('realises only what was made: nothing made is 0; rows without figures keep the launch summary', () => {
		const cases: [
			string,
			Partial<LaunchedCraft>,
			Record<string, number>,
			{ profit: number; cost: number; focus: number }
		][] = [
			['nothing made', {}, {}, { profit: 0, cost: 0, focus: 0 }],
			['all made', {}, { A: 10, B: 1 }, { profit: 1000, cost: 500, focus: 200 }],
			[
				'a loss made in part',
				{
					rows: [{ id: 'A', qty: 4, profit: -400, cost: 900, focus: 0, units: 4 }],
					summary: { craftCount: 1, profit: -400, cost: 900, focus: 0 }
				},
				{ A: 1 },
				{ profit: -100, cost: 225, focus: 0 }
			],
			// The planner counts a carrier's tax and one meal (3,300) and sub-crafts' focus (1,000) for the batch as a
			// whole: half the batch made realises half of them beside half the row.
			[
				'a batch half made with costs of its own',
				{
					rows: [{ id: 'A', qty: 10, profit: 1000, cost: 500, focus: 200, units: 10 }],
					summary: { craftCount: 1, profit: -2300, cost: 3800, focus: 1200 },
					batch: { profit: -3300, cost: 3300, focus: 1000 }
				},
				{ A: 5 },
				{ profit: 500 - 1650, cost: 250 + 1650, focus: 100 + 500 }
			],
			[
				'no row figures',
				{ rows: [{ id: 'A', qty: 4 }], summary: { craftCount: 1, profit: 975093, cost: 10, focus: 3 } },
				{},
				{ profit: 975093, cost: 10, focus: 3 }
			]
		];
		for (const [name, over, made, want] of cases) {
			const done = finishRecord(launch(over), { made, finishedAt: 9 })!;
			expect({ case: name, ...done }).toMatchObject({ case: name, ...want });
			expect(productionSummary([done], []).totals, name).toMatchObject({ profit: want.profit, cost: want.cost });
		}
		// A launch without batch figures, as every launch before them, finishes as before.
		expect(finishRecord(launch(), { made: { A: 10 }, finishedAt: 9 })).not.toHaveProperty('batch');
		// A record kept before this rule, carrying the whole expected profit beside its items, counts what was made.
		const stored: FinishedLaunch = {
			id: 'old',
			characterId: 'c1',
			kind: 'crafting',
			name: 'Craft batch',
			createdAt: 0,
			finishedAt: 5,
			items: [{ id: 'A', made: 0, profit: 0, cost: 0, focus: 0, units: 0 }],
			profit: 975093,
			cost: 5000,
			focus: 90
		};
		expect(productionSummary([stored], []).totals).toMatchObject({ profit: 0, cost: 0, focus: 0 });
		expect(realizedFigures(stored).profit).toBe(0);
	});

	it('summary: totals, untracked launches, best items by profit then kind and id, pending of what is left', () => {
		const finished = (
			id: string,
			kind: FinishedLaunch['kind'],
			at: number,
			items: FinishedLaunch['items'],
			profit: number,
			focus = 0
		): FinishedLaunch => ({
			id,
			characterId: 'c1',
			kind,
			name: id,
			createdAt: 0,
			finishedAt: at,
			items,
			profit,
			cost: 10,
			focus
		});
		const list = [
			finished('f1', 'refining', 10, [{ id: 'X', made: 2, profit: 300, units: 2 }], 300, 100),
			finished('f2', 'crafting', 20, [{ id: 'Y', made: 1, profit: 300, units: 1 }], 300),
			finished('f3', 'crafting', 30, [{ id: 'Z', made: 4 }], 50),
			finished('f4', 'crafting', 99, [], 1),
			{ id: 7 }
		];
		const s = productionSummary(list, [launch(), launch({ id: 'l2', progress: { made: { A: 10, B: 1 }, have: {} } })], {
			from: 0,
			to: 50
		});
		expect(s.totals).toMatchObject({ launches: 3, profit: 650, crafts: 7, units: 3, untracked: 1, profitPerFocus: 3 });
		expect(s.bestItems.map((b) => `${b.kind}:${b.id}`)).toEqual(['crafting:Y', 'refining:X']);
		expect(s.recent.map((r) => r.id)).toEqual(['f3', 'f2', 'f1']);
		// Nothing made of the first launch: its whole summary is pending; the second is complete.
		expect(s.pending).toEqual({ expectedProfit: 1000, committedSpend: 500, open: 1 });
		expect(productionSummary(list, [], { kind: 'refining' }).totals.launches).toBe(1);
	});
});

describe('which stored finished launches can be read', () => {
	const finished = { id: 'f1', characterId: 'main', kind: 'refining', finishedAt: 5, items: [], extra: 1 };
	it.each([
		['a finished launch', finished, true],
		['no id', { ...finished, id: 3 }, false],
		['no character', { ...finished, characterId: undefined }, false],
		['an unknown kind', { ...finished, kind: 'fishing' }, false],
		['no finishing time', { ...finished, finishedAt: null }, false],
		['a finishing time in text', { ...finished, finishedAt: '5' }, false],
		['items that are not a list', { ...finished, items: {} }, false],
		['nothing', null, false]
	])('%s: %s', (_, value, valid) => expect(isValidFinished(value)).toBe(valid));
});

describe('stored batch figures read back', () => {
	it.each([
		['as written', { profit: -3300, cost: 3300, focus: 1000 }, { profit: -3300, cost: 3300, focus: 1000 }],
		['figures that are not numbers', { profit: '5', cost: Infinity, focus: 7 }, { profit: 0, cost: 0, focus: 7 }],
		['a list', [1, 2, 3], undefined],
		['a number', 5, undefined],
		['nothing', null, undefined]
	])('%s', (_, value, read) => expect(readBatchFigures(value)).toEqual(read));
});
