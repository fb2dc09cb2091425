/**
 * The store the table planners (refining, labourers) share: rows, settings, buy and sell prices and
 * per-id markets kept in the tab, restored on the first load unless something was entered before, synced
 * from the market on request, and saved as or loaded from a saved set.
 */
import { characterData, characterStore } from '$lib/domain/account/shared-collections.svelte';
import type { SavedSetView } from '$lib/domain/account/character-data.svelte';
import { readTabJson, writeTabJson } from '$lib/platform/storage/tab-store';
import { createPriceSync, type PriceSync } from '$lib/domain/markets/market-data';
import type { PriceKind } from '$lib/domain/markets/prices';
import { debounce } from '$lib/platform/storage';
import { marketFor, readMarkets, readPrices, type Market, type MarketSettings, type Side } from './markets';
import { PlannerTracker, trackingStore, type TrackedPlanner } from './planner-tracker.svelte';
import type { SetContent } from './set-controller';
import { objectOrEmpty } from '$lib/platform/schemas';

export interface TableRow {
	id: string;
	updatedAt: number;
}

export interface TableState<Row extends TableRow, Settings extends MarketSettings> {
	rows: readonly Row[];
	settings: Settings;
	buyPrices: Readonly<Record<string, number>>;
	sellPrices: Readonly<Record<string, number>>;
	markets: Readonly<Record<string, Market>>;
}

export interface TablePlannerOptions<Row extends TableRow, Settings extends MarketSettings> {
	/** Tab key of the stored state. */
	key: string;
	defaults: Settings;
	readRows: (value: unknown) => Row[];
	readSettings: (value: unknown) => Settings;
	/** The row fields a saved set keeps. */
	setFields: readonly (keyof Row)[];
	defaultCity: (id: string) => string;
	failedKey: string;
	/** Which planner's tracked batch and set this is. */
	planner: TrackedPlanner;
}

export abstract class TablePlanner<Row extends TableRow, Settings extends MarketSettings & { avgDays: number }> {
	state = $state.raw<TableState<Row, Settings>>(null as never);
	readonly prices: PriceSync;
	/** The active character's tracked batch and saved set of this planner. */
	readonly tracker: PlannerTracker;
	protected readonly options: TablePlannerOptions<Row, Settings>;
	#loaded = false;
	#touched = false;
	readonly #save = debounce(() => writeTabJson(this.options.key, this.state), 250);

	constructor(options: TablePlannerOptions<Row, Settings>) {
		this.options = options;
		this.state = { rows: [], settings: options.defaults, buyPrices: {}, sellPrices: {}, markets: {} };
		this.prices = createPriceSync({ failedKey: options.failedKey, cacheFirst: true });
		this.tracker = new PlannerTracker(trackingStore, options.planner, () => characterStore().activeCharacterId);
	}

	/** The ids priced on the buy side and on the sell side. */
	protected abstract buyIds(): readonly string[];
	protected abstract sellIds(): readonly string[];

	get rows(): readonly Row[] {
		return this.state.rows;
	}

	get settings(): Settings {
		return this.state.settings;
	}

	/** Restores the stored state unless something was entered before the load finished. */
	load(): void {
		if (this.#loaded) return;
		this.#loaded = true;
		void characterData().load();
		if (this.#touched) return;
		this.state = this.readState(readTabJson<unknown>(this.options.key, null));
	}

	readState(value: unknown): TableState<Row, Settings> {
		const v = objectOrEmpty(value);
		return {
			rows: this.options.readRows(v.rows),
			settings: this.options.readSettings(v.settings),
			buyPrices: readPrices(v.buyPrices),
			sellPrices: readPrices(v.sellPrices),
			markets: readMarkets(v.markets)
		};
	}

	protected change(next: Partial<TableState<Row, Settings>>): void {
		this.#touched = true;
		this.state = { ...this.state, ...next };
		if (this.#loaded) this.#save();
	}

	updateSettings(patch: Partial<Settings>): void {
		this.change({ settings: this.options.readSettings({ ...this.state.settings, ...patch }) });
	}

	removeRow(id: string): void {
		this.change({ rows: this.state.rows.filter((r) => r.id !== id) });
	}

	clearRows(): void {
		this.change({ rows: [] });
	}

	setBuyPrice(id: string, price: number): void {
		this.change({ buyPrices: { ...this.state.buyPrices, [id]: Math.max(0, price) } });
	}

	setSellPrice(id: string, price: number): void {
		this.change({ sellPrices: { ...this.state.sellPrices, [id]: Math.max(0, price) } });
	}

	marketOf(id: string, side: Side): { city: string; type: string } {
		return marketFor(this.state.markets, this.state.settings, id, side, this.options.defaultCity);
	}

	/** Changes an id's market; once prices were synced, that market's price is read again. */
	setMarket(id: string, patch: Market): void {
		this.change({ markets: { ...this.state.markets, [id]: { ...this.state.markets[id], ...patch } } });
		if (this.prices.lastSync > 0) this.applyMarket();
	}

	async sync(): Promise<void> {
		const ids = [...new Set([...this.buyIds(), ...this.sellIds()])];
		await this.prices.sync(ids, this.state.settings.avgDays, () => this.applyMarket());
	}

	/** Every price the market has for its id's own market replaces the entered one. */
	protected applyMarket(): void {
		const take = (id: string, side: Side, current: number) => {
			const m = this.marketOf(id, side);
			const p = this.prices.select(id, m.city, m.type as PriceKind);
			return p > 0 ? p : current;
		};
		const buyPrices = { ...this.state.buyPrices };
		for (const id of this.buyIds()) buyPrices[id] = take(id, 'buy', buyPrices[id] ?? 0);
		const sellPrices = { ...this.state.sellPrices };
		for (const id of this.sellIds()) sellPrices[id] = take(id, 'sell', sellPrices[id] ?? 0);
		this.change({ buyPrices, sellPrices });
	}

	/** What a saved set of this list holds: each row's kept fields, the settings and the markets. */
	templateContent(): SetContent {
		const recipes = this.state.rows.map((row) => Object.fromEntries(this.options.setFields.map((k) => [k, row[k]])));
		return { recipes, settings: { ...(this.state.settings as Record<string, unknown>), markets: this.state.markets } };
	}

	/**
	 * Loads a saved set: its rows (read as stored rows, so unknown ones drop), its settings and its markets
	 * over the ones known; prices stay, and synced market prices are taken again for the new markets.
	 */
	loadTemplate(set: Pick<SavedSetView, 'recipes' | 'settings'>): void {
		const { markets, ...settings } = (set.settings ?? {}) as Record<string, unknown>;
		const now = Date.now();
		this.change({
			rows: this.options.readRows(set.recipes).map((row) => ({ ...row, updatedAt: now })),
			settings: this.options.readSettings(settings),
			markets: { ...this.state.markets, ...readMarkets(markets) }
		});
		if (this.prices.lastSync > 0) this.applyMarket();
	}
}
