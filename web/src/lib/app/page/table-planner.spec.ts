import { describe, expect, it } from 'vitest';
import { LaborPlanner } from '$lib/features/labor/labor.svelte';
import { RefiningPlanner } from '$lib/features/refining/refining.svelte';
import { readMarkets } from '$lib/domain/planner/markets';

describe('saved sets of the table planners', () => {
	it('a labourer set brings back its journals, quantities, ticks, settings and markets; prices already entered stay', () => {
		const source = new LaborPlanner();
		source.addRows(['ORE', 'WOOD'], [4]);
		source.updateRow('T4_JOURNAL_ORE_FULL', { qty: 3, craft: true });
		source.updateSettings({ happinessPct: 120, premium: false });
		source.setMarket('T4_JOURNAL_ORE_FULL', { buyCity: 'martlock', buyType: 'Buy Order' });
		const content = source.templateContent();
		expect(content.recipes).toEqual([
			{ id: 'T4_JOURNAL_ORE_FULL', qty: 3, craft: true },
			{ id: 'T4_JOURNAL_WOOD_FULL', qty: 10, craft: false }
		]);

		const target = new LaborPlanner();
		target.addRows(['HIDE'], [5]);
		target.setBuyPrice('T4_JOURNAL_ORE_FULL', 900);
		target.loadTemplate(JSON.parse(JSON.stringify(content)));
		expect(target.rows.map((r) => [r.id, r.qty, r.craft])).toEqual([
			['T4_JOURNAL_ORE_FULL', 3, true],
			['T4_JOURNAL_WOOD_FULL', 10, false]
		]);
		expect([target.settings.happinessPct, target.settings.premium]).toEqual([120, false]);
		expect(target.marketOf('T4_JOURNAL_ORE_FULL', 'buy')).toEqual({ city: 'martlock', type: 'Buy Order' });
		expect(target.state.buyPrices.T4_JOURNAL_ORE_FULL).toBe(900);
		// The figures follow the loaded list: the buy order fee now applies to the ore journal.
		expect(target.rowViews[0].journalPrice).toBeCloseTo(900 * 1.025, 9);
	});

	it('a set from elsewhere is read like stored state: unknown rows, bad settings and markets drop', () => {
		const planner = new LaborPlanner();
		planner.loadTemplate({
			recipes: [
				{ id: 'T4_JOURNAL_ORE_FULL', qty: -4 },
				{ id: 'T4_JOURNAL_ORE_FULL' },
				{ id: 'T9_JOURNAL_NOPE_FULL' },
				'x'
			],
			settings: {
				happinessPct: 400,
				buyType: 'Cheapest',
				markets: { T4_JOURNAL_ORE_FULL: { buyCity: 'atlantis', sellType: 'Avg' }, X: 'martlock' }
			}
		});
		expect(planner.rows.map((r) => [r.id, r.qty])).toEqual([['T4_JOURNAL_ORE_FULL', 1]]);
		expect([planner.settings.happinessPct, planner.settings.buyType]).toEqual([150, 'Sell Order']);
		expect(planner.state.markets).toEqual({ T4_JOURNAL_ORE_FULL: { sellType: 'Avg' } });
		expect(readMarkets([{ buyCity: 'martlock' }])).toEqual({});
	});

	it("a refining set keeps each row's focus, recipe and bonus and loads them at the added quantity, ticked", () => {
		const source = new RefiningPlanner();
		source.addRows(['ORE'], [4, 5], [0]);
		source.updateRow('T5_METALBAR', { useFocus: true, dailyBonus: 20, qty: 40 });
		source.updateSettings({ stationFee: 400 });
		const content = source.templateContent();
		expect(content.recipes).toEqual([
			{ id: 'T4_METALBAR', useFocus: false, recipe: null, dailyBonus: null },
			{ id: 'T5_METALBAR', useFocus: true, recipe: null, dailyBonus: 20 }
		]);
		const target = new RefiningPlanner();
		target.loadTemplate(JSON.parse(JSON.stringify(content)));
		expect(target.rows.map((r) => [r.id, r.qty, r.craft, r.useFocus, r.dailyBonus])).toEqual([
			['T4_METALBAR', 10, true, false, null],
			['T5_METALBAR', 10, true, true, 20]
		]);
		expect(target.settings.stationFee).toBe(400);
	});
});

describe('a launched refine batch', () => {
	it('freezes the rows to use with their figures, the prices they use and the settings that differ', () => {
		const planner = new RefiningPlanner();
		planner.addRows(['ORE'], [4, 5], [0]);
		planner.updateRow('T5_METALBAR', { craft: true });
		planner.updateSettings({ stationFee: 0 });
		for (const input of planner.inputs) planner.setBuyPrice(input.id, 50);
		planner.setSellPrice('T5_METALBAR', 5000);
		const figures = planner.figures.find((f) => f.row.id === 'T5_METALBAR')!;
		expect(figures.priced).toBe(true);
		const launch = planner.launch('Refine batch', 'main', 1000);
		expect(launch).toMatchObject({
			kind: 'refining',
			name: 'Refine batch',
			characterId: 'main',
			createdAt: 1000,
			finishedAt: null,
			settings: { stationFee: 0 }
		});
		expect(launch.rows).toEqual([
			{
				id: 'T5_METALBAR',
				qty: 10,
				profit: Math.round(figures.metrics.profit),
				cost: Math.round(figures.metrics.cost + figures.metrics.marketTax),
				focus: Math.round(figures.focus),
				units: 10
			}
		]);
		// Only the ids the used row buys, resells or sells are kept.
		expect(Object.keys(launch.prices.sellPrices)).toEqual(['T5_METALBAR']);
		expect(Object.keys(launch.prices.buyPrices).sort()).toEqual(
			[...figures.requirement.buy.keys()].filter((id) => id in planner.state.buyPrices).sort()
		);
		expect(launch.summary.profit).toBe(Math.round(figures.metrics.profit));
	});

	it("with today's bonus applied, the rows carry it and the batch keeps the setting off", () => {
		const planner = new RefiningPlanner();
		planner.addRows(['ORE'], [4], [0]);
		planner.updateRow('T4_METALBAR', { craft: true });
		planner.updateSettings({ applyDailyBonus: true });
		const launch = planner.launch('Refine batch', 'main', 1);
		expect(launch.rows[0].dailyBonus).toBe(0);
		expect(launch.settings.applyDailyBonus).toBeUndefined();
	});
});

describe('a refine batch opened again', () => {
	it('becomes the list: its rows, all to use, with their settings and prices, and the planner tracks it', () => {
		const source = new RefiningPlanner();
		source.addRows(['ORE'], [4, 5], [0]);
		source.updateRow('T5_METALBAR', { craft: true, qty: 30, useFocus: true });
		source.updateSettings({ stationFee: 250 });
		source.setSellPrice('T5_METALBAR', 700);
		const launch = { ...source.launch('Refine batch', 'main', 5), id: 'lc_1' };
		const target = new RefiningPlanner();
		target.addRows(['HIDE'], [4], [0]);
		target.setSellPrice('T4_LEATHER', 90);
		target.loadLaunched(JSON.parse(JSON.stringify(launch)));
		expect(target.rows.map((r) => [r.id, r.qty, r.craft, r.useFocus])).toEqual([['T5_METALBAR', 30, true, true]]);
		expect(target.settings.stationFee).toBe(250);
		expect(target.state.sellPrices).toMatchObject({ T5_METALBAR: 700, T4_LEATHER: 90 });
		expect(target.tracker.launchedId).toBe('lc_1');
	});
});

describe('the refining rows in the study panel', () => {
	it("counts each used row's own refines, their station tax and sale; an enchanted refine studies its base resource's node", async () => {
		const { refiningStudyLines } = await import('$lib/features/refining/study');
		const { stationTax } = await import('$lib/features/refining/chain');
		const { refineFameOf } = await import('$lib/features/refining/plan');
		const planner = new RefiningPlanner();
		planner.addRows(['ORE'], [4, 5], [0, 1]);
		for (const id of ['T4_METALBAR', 'T4_METALBAR@1']) planner.updateRow(id, { craft: true, qty: 7 });
		const lines = refiningStudyLines(planner.figures, 500);
		expect(lines.map((l) => [l.key, l.itemId, l.studyable])).toEqual([
			['T4_METALBAR', 'T4_METALBAR', true],
			['T4_METALBAR@1', 'T4_METALBAR@1', true]
		]);
		const { studyView } = await import('$lib/widgets/planner/study-panel.svelte');
		const view = studyView(lines, { studied: new Set(), studyFocus: false }, { levelOf: () => 0, premium: false });
		expect(view.levels.find((l) => !l.mastery)?.itemIds).toEqual(['T4_METALBAR', 'T4_METALBAR@1']);
		expect(lines[0].fame).toBe(refineFameOf('T4_METALBAR') * 7);
		expect(lines[0].fame).toBeGreaterThan(0);
		expect(lines[1].fee).toBeCloseTo(stationTax('T4_METALBAR@1', 500) * 7, 9);
		expect(lines[0].focus).toBe(0);
	});
});
