/** The labourer planner's store: rows, prices, markets and settings kept in the tab, figures derived. */
import { CITY_IDS_WITHOUT_BLACK_MARKET, DEFAULT_CITY } from '$lib/domain/markets/places';
import { LABOURER_TYPES } from '$lib/domain/production';
import { TablePlanner } from '$lib/domain/planner/table-planner.svelte';
import {
	addRows,
	LABOR_DEFAULTS,
	outputIds,
	readLaborRows,
	readLaborSettings,
	rowFigures,
	shoppingListOf,
	summaryOf,
	type LaborRow,
	type LaborSettings
} from './plan';

export const LABOR_KEY = 'tq-manager:labor';

export class LaborPlanner extends TablePlanner<LaborRow, LaborSettings> {
	readonly types = LABOURER_TYPES;
	readonly rowViews = $derived(this.state.rows.map((r) => rowFigures(this.state, r)));
	readonly craftRows = $derived(this.rowViews.filter((f) => f.row.craft));
	readonly summary = $derived(summaryOf(this.rowViews));
	readonly shoppingList = $derived(shoppingListOf(this.state, this.rowViews));
	readonly outputs = $derived(outputIds(this.state));

	constructor() {
		super({
			key: LABOR_KEY,
			defaults: LABOR_DEFAULTS,
			readRows: readLaborRows,
			readSettings: readLaborSettings,
			setFields: ['id', 'qty', 'craft'],
			defaultCity: () => DEFAULT_CITY,
			planner: 'labor',
			failedKey: 'labor.syncFailed'
		});
	}

	protected buyIds(): readonly string[] {
		return this.state.rows.map((r) => r.id);
	}

	protected sellIds(): readonly string[] {
		return this.outputs;
	}

	addRows(types: readonly string[], tiers: readonly number[]): number {
		const rows = addRows(this.state.rows, types, tiers, Date.now());
		const added = rows.length - this.state.rows.length;
		if (added > 0) this.change({ rows });
		return added;
	}

	updateRow(id: string, patch: Partial<Omit<LaborRow, 'id'>>): void {
		const whole = (q: number | undefined) =>
			q === undefined ? undefined : Math.max(1, Math.round(Number.isFinite(q) ? q : 1));
		this.change({
			rows: this.state.rows.map((r) =>
				r.id === id ? { ...r, ...patch, qty: whole(patch.qty) ?? r.qty, updatedAt: Date.now() } : r
			)
		});
	}

	updateAllRows(patch: Partial<Pick<LaborRow, 'craft' | 'qty'>>): void {
		for (const r of this.state.rows) this.updateRow(r.id, patch);
	}

	/** Daily sales of a full journal over every city but the Black Market. */
	dailySales(id: string): number {
		return CITY_IDS_WITHOUT_BLACK_MARKET.reduce((sum, city) => sum + this.prices.dailyQty(id, city), 0);
	}
}

export const laborPlanner = new LaborPlanner();
