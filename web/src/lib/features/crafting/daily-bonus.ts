/** Today's production bonus written into the crafting rows and sub-crafts whose stored bonus differs. */
import { rowItemIdOf, rowReturnRate } from './rows';
import type { PlannerState } from './plan';
import type { CraftSettings } from './settings';

/** The rows and sub-crafts with their bonus from `bonusOf` (return rates recomputed); null when nothing differs. */
export function withDailyBonus(
	state: PlannerState,
	settings: CraftSettings,
	bonusOf: (itemId: string) => number
): Pick<PlannerState, 'rows' | 'craftedResources'> | null {
	let changed = false;
	const rows = state.rows.map((row) => {
		const pct = bonusOf(rowItemIdOf(row));
		if (pct === row.dailyBonus) return row;
		changed = true;
		const next = { ...row, dailyBonus: pct };
		return { ...next, returnRate: rowReturnRate(next, settings) };
	});
	const craftedResources = { ...state.craftedResources };
	for (const [id, sub] of Object.entries(state.craftedResources)) {
		const pct = bonusOf(id);
		if (pct === sub.dailyBonus) continue;
		changed = true;
		craftedResources[id] = { ...sub, dailyBonus: pct };
	}
	return changed ? { rows, craftedResources } : null;
}
