/** The crafting plan frozen into a launched batch: the rows marked to craft with their figures, and the plan's totals. */
import { launchRecord, type LaunchedCraft } from '$lib/domain/production';
import type { Plan, PlannerState } from './plan';
import { RECIPE_ROW_DEFAULTS } from './rows';
import { CRAFT_SETTINGS_DEFAULTS, type CraftSettings } from './settings';

export function craftingLaunch(
	plan: Plan,
	state: PlannerState,
	settings: CraftSettings,
	input: { id: string; characterId: string; name: string; now: number }
): LaunchedCraft {
	const views = new Map(plan.rows.map((r) => [r.row.id, r]));
	return launchRecord(
		{
			...input,
			kind: 'crafting',
			rows: state.rows.filter((r) => r.craft) as never,
			prices: {
				resourcePrices: state.resourcePrices as never,
				journalPrices: state.journalPrices as never
			},
			settings: settings as never
		},
		{
			rowDefaults: RECIPE_ROW_DEFAULTS,
			settingDefaults: CRAFT_SETTINGS_DEFAULTS,
			priceKeys: (row) => {
				const v = views.get(row.id);
				return [...(v?.sheet?.materials.map((m) => m.uniquename) ?? []), ...(v?.journal ? [v.journal.id] : [])];
			},
			figuresOf: (row) => {
				const v = views.get(row.id);
				return v
					? {
							profit: v.metrics.profit,
							cost: v.metrics.totalCost,
							focus: v.metrics.focus,
							units: row.qty * Math.max(1, v.sheet?.amount ?? 1)
						}
					: null;
			},
			// The batch tracked is the batch planned: the carrier's tax, the one quality meal and the
			// sub-crafts' focus are the plan's, not any row's.
			summary: { profit: plan.summary.profit, cost: plan.summary.totalCost, focus: plan.summary.focus }
		}
	);
}
