/** The refining planner's store: rows, prices, markets and settings kept in the tab, figures derived. */
import { readTabJson, writeTabJson } from '$lib/cloud/tab-store';
import { createPriceSync, type PriceSync } from '$lib/market-data';
import type { PriceKind } from '$lib/market-data/prices';
import { debounce } from '$lib/storage';
import {
	addRows,
	inputsOf,
	marketOf,
	readRefiningRows,
	readRefiningSettings,
	REFINING_DEFAULTS,
	rowFigures,
	shoppingListOf,
	summaryOf,
	type Market,
	type RefiningRow,
	type RefiningSettings,
	type RefiningState
} from './plan';

import { characterData } from '$lib/cloud/shared-collections.svelte';
import { focusFactorOf } from '$lib/production';
import { festivals } from '$lib/header/festivals.svelte';
import { specLevels } from '$lib/tools/specializations/levels.svelte';

export const REFINING_KEY = 'tq-manager:refining';

const prices = (v: unknown): Record<string, number> => {
	const out: Record<string, number> = {};
	if (v && typeof v === 'object') for (const [k, p] of Object.entries(v)) if (typeof p === 'number' && Number.isFinite(p) && p > 0) out[k] = p;
	return out;
};

export class RefiningPlanner {
	state = $state.raw<RefiningState>({ rows: [], settings: REFINING_DEFAULTS, buyPrices: {}, sellPrices: {}, markets: {} });
	readonly figures = $derived(
		this.state.rows.map((r) => rowFigures(this.state, r, { focusFactorOf: (id) => focusFactorOf(id, specLevels.levelOf), dailyBonusOf: festivals.itemBonusPct }))
	);
	readonly summary = $derived(summaryOf(this.figures, this.state.settings));
	readonly shoppingList = $derived(shoppingListOf(this.state, this.figures));
	readonly inputs = $derived(inputsOf(this.state, this.state.rows));
	readonly prices: PriceSync = createPriceSync({ failedKey: 'refining.planner.syncFailed', cacheFirst: true });
	#loaded = false;
	#touched = false;
	readonly #save = debounce(() => writeTabJson(REFINING_KEY, this.state), 250);

	load(): void {
		if (this.#loaded) return;
		this.#loaded = true;
		void characterData().load();
		if (this.#touched) return;
		const v = readTabJson<Record<string, unknown> | null>(REFINING_KEY, null) ?? {};
		const markets: Record<string, Market> = {};
		if (v.markets && typeof v.markets === 'object') for (const [k, m] of Object.entries(v.markets as object)) if (m && typeof m === 'object') markets[k] = m as Market;
		this.state = { rows: readRefiningRows(v.rows), settings: readRefiningSettings(v.settings), buyPrices: prices(v.buyPrices), sellPrices: prices(v.sellPrices), markets };
	}

	#change(next: Partial<RefiningState>): void {
		this.#touched = true;
		this.state = { ...this.state, ...next };
		if (this.#loaded) this.#save();
	}

	updateSettings(patch: Partial<RefiningSettings>): void {
		this.#change({ settings: { ...this.state.settings, ...patch } });
	}

	addRows(types: readonly string[], tiers: readonly number[], enchants: readonly number[]): number {
		const rows = addRows(this.state.rows, types, tiers, enchants, Date.now());
		const added = rows.length - this.state.rows.length;
		if (added > 0) this.#change({ rows });
		return added;
	}

	updateRow(id: string, patch: Partial<RefiningRow>): void {
		this.#change({ rows: this.state.rows.map((r) => (r.id === id ? { ...r, ...patch, updatedAt: Date.now() } : r)) });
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

	setRawSource(rawId: string, key: string | null): void {
		const sources = { ...this.state.settings.sources };
		if (key && key.length <= 80) sources[rawId] = key;
		else delete sources[rawId];
		this.updateSettings({ sources });
	}

	setMarket(id: string, patch: Market): void {
		const markets = { ...this.state.markets, [id]: { ...this.state.markets[id], ...patch } };
		this.#change({ markets });
		if (this.prices.lastSync > 0) this.#applyMarket();
	}

	async sync(): Promise<void> {
		const ids = [...new Set([...this.inputs.map((i) => i.id), ...this.state.rows.map((r) => r.id)])];
		await this.prices.sync(ids, this.state.settings.avgDays, () => this.#applyMarket());
	}

	/** Quotes the capture just saw: once prices were synced, the market prices are taken again; answers how many concern this plan. */
	applyLiveQuotes(quotes: readonly { id: string }[]): number {
		if (this.prices.lastSync === 0) return 0;
		const ids = new Set([...this.inputs.map((i) => i.id), ...this.state.rows.map((r) => r.id)]);
		const applied = quotes.filter((q) => ids.has(q.id)).length;
		if (applied > 0) this.#applyMarket();
		return applied;
	}

	#applyMarket(): void {
		const take = (id: string, side: 'buy' | 'sell', current: number) => {
			const m = marketOf(this.state, id, side);
			const p = this.prices.select(id, m.city, m.type as PriceKind);
			return p > 0 ? p : current;
		};
		const buyPrices = { ...this.state.buyPrices };
		for (const input of this.inputs) buyPrices[input.id] = take(input.id, 'buy', buyPrices[input.id] ?? 0);
		const sellPrices = { ...this.state.sellPrices };
		for (const row of this.state.rows) sellPrices[row.id] = take(row.id, 'sell', sellPrices[row.id] ?? 0);
		this.#change({ buyPrices, sellPrices });
	}
}

export const refiningPlanner = new RefiningPlanner();
