/** The labourer planner's store: rows, prices, markets and settings kept in the tab, figures derived. */
import { readTabJson, writeTabJson } from '$lib/cloud/tab-store';
import { createPriceSync, type PriceSync } from '$lib/market-data';
import type { PriceKind } from '$lib/market-data/prices';
import { CITY_IDS_WITHOUT_BLACK_MARKET } from '$lib/markets/places';
import { LABOURER_TYPES } from '$lib/production';
import { debounce } from '$lib/storage';
import {
	addRows,
	LABOR_DEFAULTS,
	marketOf,
	outputIds,
	readLaborRows,
	readLaborSettings,
	rowFigures,
	shoppingListOf,
	summaryOf,
	type LaborRow,
	type LaborSettings,
	type LaborState,
	type Market
} from './plan';

export const LABOR_KEY = 'tq-manager:labor';

const prices = (v: unknown): Record<string, number> => {
	const out: Record<string, number> = {};
	if (v && typeof v === 'object') for (const [k, p] of Object.entries(v)) if (typeof p === 'number' && Number.isFinite(p) && p > 0) out[k] = p;
	return out;
};

export class LaborPlanner {
	readonly types = LABOURER_TYPES;
	state = $state.raw<LaborState>({ rows: [], settings: LABOR_DEFAULTS, buyPrices: {}, sellPrices: {}, markets: {} });
	readonly rowViews = $derived(this.state.rows.map((r) => rowFigures(this.state, r)));
	readonly craftRows = $derived(this.rowViews.filter((f) => f.row.craft));
	readonly summary = $derived(summaryOf(this.rowViews));
	readonly shoppingList = $derived(shoppingListOf(this.state, this.rowViews));
	readonly outputs = $derived(outputIds(this.state));
	readonly prices: PriceSync = createPriceSync({ failedKey: 'labor.syncFailed', cacheFirst: true });
	#loaded = false;
	#touched = false;
	readonly #save = debounce(() => writeTabJson(LABOR_KEY, this.state), 250);

	get rows() {
		return this.state.rows;
	}

	get settings() {
		return this.state.settings;
	}

	load(): void {
		if (this.#loaded) return;
		this.#loaded = true;
		if (this.#touched) return;
		const v = readTabJson<Record<string, unknown> | null>(LABOR_KEY, null) ?? {};
		const markets: Record<string, Market> = {};
		if (v.markets && typeof v.markets === 'object') for (const [k, m] of Object.entries(v.markets as object)) if (m && typeof m === 'object') markets[k] = m as Market;
		this.state = { rows: readLaborRows(v.rows), settings: readLaborSettings(v.settings), buyPrices: prices(v.buyPrices), sellPrices: prices(v.sellPrices), markets };
	}

	#change(next: Partial<LaborState>): void {
		this.#touched = true;
		this.state = { ...this.state, ...next };
		if (this.#loaded) this.#save();
	}

	updateSettings(patch: Partial<LaborSettings>): void {
		this.#change({ settings: readLaborSettings({ ...this.state.settings, ...patch }) });
	}

	addRows(types: readonly string[], tiers: readonly number[]): number {
		const rows = addRows(this.state.rows, types, tiers, Date.now());
		const added = rows.length - this.state.rows.length;
		if (added > 0) this.#change({ rows });
		return added;
	}

	updateRow(id: string, patch: Partial<Omit<LaborRow, 'id'>>): void {
		const whole = (q: number | undefined) => (q === undefined ? undefined : Math.max(1, Math.round(Number.isFinite(q) ? q : 1)));
		this.#change({ rows: this.state.rows.map((r) => (r.id === id ? { ...r, ...patch, qty: whole(patch.qty) ?? r.qty, updatedAt: Date.now() } : r)) });
	}

	updateAllRows(patch: Partial<Pick<LaborRow, 'craft' | 'qty'>>): void {
		for (const r of this.state.rows) this.updateRow(r.id, patch);
	}

	removeRow(id: string): void {
		this.#change({ rows: this.state.rows.filter((r) => r.id !== id) });
	}

	clearRows(): void {
		this.#change({ rows: [] });
	}

	setBuyPrice(id: string, price: number): void {
		this.#change({ buyPrices: { ...this.state.buyPrices, [id]: Math.max(0, price) } });
	}

	setSellPrice(id: string, price: number): void {
		this.#change({ sellPrices: { ...this.state.sellPrices, [id]: Math.max(0, price) } });
	}

	marketOf(id: string, side: 'buy' | 'sell') {
		return marketOf(this.state, id, side);
	}

	setMarket(id: string, patch: Market): void {
		this.#change({ markets: { ...this.state.markets, [id]: { ...this.state.markets[id], ...patch } } });
		if (this.prices.lastSync > 0) this.#applyMarket();
	}

	/** Daily sales of a full journal over every city but the Black Market. */
	dailySales(id: string): number {
		return CITY_IDS_WITHOUT_BLACK_MARKET.reduce((sum, city) => sum + this.prices.dailyQty(id, city), 0);
	}

	async sync(): Promise<void> {
		const ids = [...new Set([...this.state.rows.map((r) => r.id), ...this.outputs])];
		await this.prices.sync(ids, this.state.settings.avgDays, () => this.#applyMarket());
	}

	#applyMarket(): void {
		const take = (id: string, side: 'buy' | 'sell', current: number) => {
			const m = marketOf(this.state, id, side);
			const p = this.prices.select(id, m.city, m.type as PriceKind);
			return p > 0 ? p : current;
		};
		const buyPrices = { ...this.state.buyPrices };
		for (const row of this.state.rows) buyPrices[row.id] = take(row.id, 'buy', buyPrices[row.id] ?? 0);
		const sellPrices = { ...this.state.sellPrices };
		for (const id of this.outputs) sellPrices[id] = take(id, 'sell', sellPrices[id] ?? 0);
		this.#change({ buyPrices, sellPrices });
	}
}

export const laborPlanner = new LaborPlanner();
