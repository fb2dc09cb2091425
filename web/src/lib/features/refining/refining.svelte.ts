/** The refining planner's store: rows, prices, markets and settings kept in the tab, figures derived. */
import { focusFactorOf, launchRecord, type LaunchedCraft } from '$lib/domain/production';
import { festivals } from '$lib/domain/production/festivals.svelte';
import { specLevels } from '$lib/domain/specializations/levels.svelte';
import { TablePlanner } from '$lib/domain/planner/table-planner.svelte';
import { CITY_IDS_WITHOUT_BLACK_MARKET } from '$lib/domain/markets/places';
import { refiningPicks, type RefiningRequest } from './optimizer';
import {
	addRows,
	inputsOf,
	readRefiningRows,
	readRefiningSettings,
	REFINING_DEFAULTS,
	refiningCityOf,
	rowBonus,
	rowFigures,
	shoppingListOf,
	summaryOf,
	type RefiningRow,
	type RefiningSettings
} from './plan';

export const REFINING_KEY = 'tq-manager:refining';
const ROW_DEFAULTS: Omit<RefiningRow, 'id' | 'qty'> = {
	useFocus: false,
	craft: true,
	recipe: null,
	dailyBonus: null,
	updatedAt: 0
};

export class RefiningPlanner extends TablePlanner<RefiningRow, RefiningSettings> {
	readonly figures = $derived(
		this.state.rows.map((r) =>
			rowFigures(this.state, r, {
				focusFactorOf: (id) => focusFactorOf(id, specLevels.levelOf),
				dailyBonusOf: festivals.itemBonusPct
			})
		)
	);
	readonly summary = $derived(summaryOf(this.figures, this.state.settings));
	readonly shoppingList = $derived(shoppingListOf(this.state, this.figures));
	readonly inputs = $derived(inputsOf(this.state, this.state.rows));

	constructor() {
		super({
			key: REFINING_KEY,
			defaults: REFINING_DEFAULTS,
			readRows: readRefiningRows,
			readSettings: readRefiningSettings,
			setFields: ['id', 'useFocus', 'recipe', 'dailyBonus'],
			defaultCity: refiningCityOf,
			planner: 'refining',
			failedKey: 'refining.planner.syncFailed'
		});
	}

	protected buyIds(): readonly string[] {
		return this.inputs.map((i) => i.id);
	}

	protected sellIds(): readonly string[] {
		return this.state.rows.map((r) => r.id);
	}

	addRows(types: readonly string[], tiers: readonly number[], enchants: readonly number[]): number {
		const rows = addRows(this.state.rows, types, tiers, enchants, Date.now());
		const added = rows.length - this.state.rows.length;
		if (added > 0) this.change({ rows });
		return added;
	}

	updateRow(id: string, patch: Partial<RefiningRow>): void {
		this.change({ rows: this.state.rows.map((r) => (r.id === id ? { ...r, ...patch, updatedAt: Date.now() } : r)) });
	}

	setRawSource(rawId: string, key: string | null): void {
		const sources = { ...this.state.settings.sources };
		if (key && key.length <= 80) sources[rawId] = key;
		else delete sources[rawId];
		this.updateSettings({ sources });
	}

	/** Units of an item the markets sell a day, every city but the Black Market, as last synced. */
	dailySales(id: string): number {
		return Math.round(CITY_IDS_WITHOUT_BLACK_MARKET.reduce((sum, city) => sum + this.prices.dailyQty(id, city), 0));
	}

	/** Fills the request's budget from the rows: picked rows are used with their quantity (and focus in mode `focus`), the others not. */
	applyOptimizer(request: RefiningRequest): number {
		const picks = refiningPicks(this.state, request, (id) => this.dailySales(id), {
			focusFactorOf: (id) => focusFactorOf(id, specLevels.levelOf),
			dailyBonusOf: festivals.itemBonusPct
		});
		const now = Date.now();
		this.change({
			rows: this.state.rows.map((r) => {
				const qty = picks.get(r.id);
				return qty === undefined
					? { ...r, craft: false, updatedAt: now }
					: { ...r, craft: true, qty, useFocus: request.mode === 'focus' || r.useFocus, updatedAt: now };
			})
		});
		return picks.size;
	}

	/** Quotes the capture just saw: once prices were synced, the market prices are taken again; answers how many concern this plan. */
	applyLiveQuotes(quotes: readonly { id: string }[]): number {
		if (this.prices.lastSync === 0) return 0;
		const ids = new Set([...this.buyIds(), ...this.sellIds()]);
		const applied = quotes.filter((q) => ids.has(q.id)).length;
		if (applied > 0) this.applyMarket();
		return applied;
	}

	/** Opens a batch in progress: its rows (all to use), settings and prices become the list, and the planner tracks it. */
	loadLaunched(launch: LaunchedCraft): void {
		const kept = this.readState({
			rows: launch.rows.map((r) => ({ ...r, craft: true })),
			settings: { ...REFINING_DEFAULTS, ...launch.settings },
			...launch.prices
		});
		this.change({
			rows: kept.rows,
			settings: kept.settings,
			buyPrices: { ...this.state.buyPrices, ...kept.buyPrices },
			sellPrices: { ...this.state.sellPrices, ...kept.sellPrices }
		});
		this.tracker.track({ launchedId: launch.id });
	}

	/**
	 * The rows marked to use frozen into a refine batch: their figures (profit, cost with market tax, focus,
	 * units), the prices of the ids they use and the settings; with today's bonus applied, the rows carry it
	 * and the batch keeps the setting off, so it is not taken again from a later day.
	 */
	launch(name: string, characterId: string, now = Date.now()): LaunchedCraft {
		const figures = new Map(this.figures.map((f) => [f.row.id, f]));
		const applied = this.state.settings.applyDailyBonus;
		const rows = this.state.rows
			.filter((r) => r.craft)
			.map((r) =>
				applied
					? { ...r, dailyBonus: rowBonus(r, this.state.settings, festivals.itemBonusPct) as RefiningRow['dailyBonus'] }
					: r
			);
		const used = (id: string) => {
			const f = figures.get(id);
			return f ? [id, ...f.requirement.buy.keys(), ...f.requirement.leftover.keys()] : [id];
		};
		return launchRecord(
			{
				id: crypto.randomUUID(),
				characterId,
				kind: 'refining',
				name,
				now,
				rows: rows as never,
				prices: { buyPrices: this.state.buyPrices, sellPrices: this.state.sellPrices },
				settings: applied ? { ...this.state.settings, applyDailyBonus: false } : this.state.settings
			},
			{
				rowDefaults: ROW_DEFAULTS,
				settingDefaults: REFINING_DEFAULTS,
				priceKeys: (row) => used(row.id),
				figuresOf: (row) => {
					const f = figures.get(row.id);
					return f?.priced
						? { profit: f.metrics.profit, cost: f.metrics.cost + f.metrics.marketTax, focus: f.focus, units: row.qty }
						: null;
				}
			}
		);
	}
}

export const refiningPlanner = new RefiningPlanner();
