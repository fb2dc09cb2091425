/**
 * The trade engine: holds the player's trades seen by the capture, turns the unused ones into flip-lot
 * effects under the tracking rules (one run at a time), keeps the purchases to sort, and hands the trades
 * whose effects could not be written to the caller's `keep`.
 */
import { itemInfo } from '$lib/domain/game-data/catalogue';
import { baseIdOf, familyBaseOf } from '$lib/domain/game-data/item-ids';
import type { FlipPlan } from './store.svelte';
import type { Lot } from './lots';
import type { ItemPlace, ItemPlaceOf, TrackingRule } from './rules';
import { ruleChangePlan } from './rules-change';
import { keepTrades, lotFromPurchase, parseTrade, planTrades, type Trade } from './trades';

const DAY_MS = 86_400_000;
export const CONSUMED_MEMORY_MS = 30 * DAY_MS;

export interface TradeState {
	trades: Trade[];
	/** Trade id → time it was used; kept while the trade is held, else for 30 days. */
	consumed: Record<string, number>;
	baselined: boolean;
	/** Order ids already open in game when tracking began. */
	oldOrders: string[];
}

export interface AskedTrade {
	at: number;
	trade: Trade;
}

/** What the engine needs of the flip lots. */
export interface TradeLotsPort {
	load(): Promise<void>;
	reload(): Promise<void>;
	list: readonly Lot[];
	premium: boolean;
	knownSources(sources: readonly string[]): Promise<Set<string>>;
	writePlan(plan: FlipPlan): Promise<string[]>;
	removeFlips(ids: readonly string[]): Promise<boolean>;
}

export interface TradeEnginePorts {
	lots: TradeLotsPort;
	readState(): Promise<unknown>;
	writeState(state: TradeState): Promise<void>;
	asked: {
		load(): Promise<void>;
		list(): AskedTrade[];
		put(id: string, value: AskedTrade): Promise<boolean>;
		remove(id: string): Promise<boolean>;
	};
	declined: { load(): Promise<void>; ids(): string[]; put(id: string, at: number): Promise<boolean> };
	rules: { load(): Promise<void>; list(): TrackingRule[] };
	autoCreate: { load(): Promise<void>; readonly value: boolean; set(on: boolean): Promise<boolean> };
	placeOf?: ItemPlaceOf;
	now?: () => number;
	log?: (message: string, error: unknown) => void;
}

/** Where an item sits in the shop: its family (of its tier, else of its base), category and subcategory. */
export const catalogueItemPlace: ItemPlaceOf = (itemId): ItemPlace | null => {
	const info = itemInfo(itemId.replace(/@\d+$/, '')) ?? itemInfo(baseIdOf(itemId));
	if (!info || !info.shopcategory) return null;
	return { family: familyBaseOf(itemId), category: info.shopcategory, subcategory: info.shopsubcategory1 };
};

export function readTradeState(raw: unknown): TradeState {
	const r = (raw && typeof raw === 'object' ? raw : {}) as Partial<Record<keyof TradeState, unknown>>;
	const trades = Array.isArray(r.trades) ? r.trades.map(parseTrade).filter((t): t is Trade => t !== null) : [];
	const consumed: Record<string, number> = {};
	if (r.consumed && typeof r.consumed === 'object') {
		for (const [id, at] of Object.entries(r.consumed))
			if (typeof at === 'number' && Number.isFinite(at)) consumed[id] = at;
	}
	const oldOrders = Array.isArray(r.oldOrders) ? r.oldOrders.filter((o): o is string => typeof o === 'string') : [];
	return { trades: keepTrades([], trades), consumed, baselined: r.baselined === true, oldOrders };
}

export type TradeSubscribe = (onBatch: (trades: unknown[]) => void) => () => void;

export class TradeEngine {
	#state = $state.raw<TradeState>({ trades: [], consumed: {}, baselined: false, oldOrders: [] });
	#askedVersion = $state(0);
	#loaded: Promise<void> | null = null;
	#isLoaded = false;
	#queue: Promise<unknown> = Promise.resolve();
	#keep: (trades: Trade[]) => void = () => {};
	readonly #ports: TradeEnginePorts;

	constructor(ports: TradeEnginePorts) {
		this.#ports = ports;
	}

	#now(): number {
		return (this.#ports.now ?? Date.now)();
	}

	#log(message: string, error: unknown): void {
		(this.#ports.log ?? ((m, e) => console.error(m, e)))(message, error);
	}

	get state(): TradeState {
		return this.#state;
	}

	/** The purchases waiting for the user to track or ignore them, newest first. */
	get asked(): Trade[] {
		void this.#askedVersion;
		return this.#ports.asked
			.list()
			.map((a) => a.trade)
			.sort((a, b) => b.seenAt - a.seenAt);
	}

	get pendingCount(): number {
		return this.asked.length;
	}

	get autoCreate(): boolean {
		return this.#ports.autoCreate.value;
	}

	load(): Promise<void> {
		this.#loaded ??= (async () => {
			const p = this.#ports;
			await Promise.all([p.lots.load(), p.asked.load(), p.declined.load(), p.rules.load(), p.autoCreate.load()]);
			const stored = readTradeState(await p.readState());
			// Trades received while loading join the stored ones.
			this.#state = { ...stored, trades: keepTrades(stored.trades, this.#state.trades) };
			this.#isLoaded = true;
			this.#askedVersion++;
			await this.#enqueue(false);
		})();
		return this.#loaded;
	}

	connect(subscribe: TradeSubscribe, options: { keep: (trades: Trade[]) => void }): () => void {
		this.#keep = options.keep;
		void this.load().catch((error) => this.#log('Applying market trades failed:', error));
		return subscribe((batch) => void this.receive(batch));
	}

	/** Takes a batch from the capture: used trades seen again renew their stamp, new ones are processed. */
	async receive(batch: readonly unknown[]): Promise<void> {
		const trades = batch.map(parseTrade).filter((t): t is Trade => t !== null);
		if (trades.length === 0) return;
		const now = this.#now();
		const consumed = { ...this.#state.consumed };
		let renewed = false;
		for (const t of trades) {
			const stamp = consumed[t.id];
			if (stamp !== undefined && now - stamp >= DAY_MS) {
				consumed[t.id] = now;
				renewed = true;
			}
		}
		const before = this.#state.trades;
		const kept = keepTrades(before, trades);
		const grew = kept.some((t) => !before.includes(t));
		this.#state = { ...this.#state, trades: kept, consumed };
		if (!this.#isLoaded) return;
		if (grew) await this.#enqueue(false);
		else if (renewed) await this.#save();
	}

	/**
	 * Processes the given trades again, even with auto-create off; answers the trade ids still not written. A
	 * trade stamped as used since (written by a later run, then perhaps removed by the player) stays used.
	 */
	async replay(trades: readonly unknown[]): Promise<string[]> {
		await this.load();
		await this.#ports.lots.reload();
		const parsed = trades.map(parseTrade).filter((t): t is Trade => t !== null);
		this.#state = { ...this.#state, trades: keepTrades(this.#state.trades, parsed) };
		const unsent = (await this.#enqueue(true)) ?? [];
		const ids = new Set(parsed.map((t) => t.id));
		return unsent.filter((id) => ids.has(id));
	}

	applyAll(): Promise<string[] | undefined> {
		return this.#enqueue(true);
	}

	whenIdle(): Promise<void> {
		return this.#queue.then(() => undefined);
	}

	async setAutoCreate(on: boolean): Promise<void> {
		await this.#ports.autoCreate.set(on);
		if (on && this.#isLoaded) await this.#enqueue(false);
	}

	/** Starts a lot from a purchase that waited to be sorted. */
	async trackAsked(id: string): Promise<boolean> {
		await this.load();
		if (!(await this.#track(id))) return false;
		await this.#enqueue(false);
		return true;
	}

	/**
	 * After a change of the rules on this device: drops the open capture lots they now ignore (untouched
	 * ones only), and tracks or declines the purchases to sort that they now decide. Answers the counts.
	 */
	async applyRuleChange(): Promise<{ removed: number; tracked: number }> {
		await this.load();
		const run = this.#queue.then(async () => {
			const p = this.#ports;
			const plan = ruleChangePlan({
				lots: p.lots.list,
				asked: p.asked.list().map((a) => a.trade),
				rules: p.rules.list(),
				placeOf: p.placeOf ?? catalogueItemPlace
			});
			const removed =
				plan.removeLots.length > 0 && (await p.lots.removeFlips(plan.removeLots)) ? plan.removeLots.length : 0;
			let tracked = 0;
			for (const id of plan.track) if (await this.#track(id)) tracked++;
			for (const id of plan.decline) await this.#decline(id);
			return { removed, tracked };
		});
		this.#queue = run.catch((error) => this.#log('Applying the tracking rules failed:', error));
		return run;
	}

	// A sorted purchase is stamped as used before it leaves the asked list: its lot may be removed later, and
	// the declined list lives with the account, so neither alone keeps it from being planned again.
	async #track(id: string): Promise<boolean> {
		const asked = this.#ports.asked.list().find((a) => a.trade.id === id);
		if (!asked) return false;
		const lot = lotFromPurchase(asked.trade);
		const unsent = await this.#ports.lots.writePlan({ newLots: [{ lot, source: lot.id }], steps: [] });
		if (unsent.length > 0) return false;
		await this.#stampUsed([id]);
		await this.#ports.asked.remove(id);
		this.#askedVersion++;
		return true;
	}

	async #decline(id: string): Promise<boolean> {
		const ok = await this.#ports.declined.put(id, this.#now());
		if (ok) {
			await this.#stampUsed([id]);
			await this.#ports.asked.remove(id);
		}
		this.#askedVersion++;
		return ok;
	}

	async #stampUsed(ids: readonly string[]): Promise<void> {
		this.#stamp(ids, this.#now());
		await this.#save();
	}

	/**
	 * Stamps trades as used, on the state as it stands now (a batch or a sorted purchase may have changed it
	 * while a run waited). A stamp lives as long as its trade is held, so a trade kept with no age limit is
	 * never planned again; stamps of trades no longer held go after 30 days.
	 */
	#stamp(ids: Iterable<string>, now: number): void {
		const consumed = { ...this.#state.consumed };
		for (const id of ids) consumed[id] = now;
		const held = new Set(this.#state.trades.map((t) => t.id));
		for (const [id, at] of Object.entries(consumed))
			if (now - at > CONSUMED_MEMORY_MS && !held.has(id)) delete consumed[id];
		this.#state = { ...this.#state, consumed };
	}

	async ignoreAsked(id: string): Promise<boolean> {
		await this.load();
		const declined = await this.#decline(id);
		// A sale that waited for this purchase goes on without it.
		if (declined) await this.#enqueue(false);
		return declined;
	}

	#enqueue(force: boolean): Promise<string[] | undefined> {
		const run = this.#queue.then(() => this.#process(force));
		this.#queue = run.catch((error) => this.#log('Applying market trades failed:', error));
		return run.catch(() => undefined);
	}

	async #save(): Promise<void> {
		await this.#ports.writeState(this.#state);
	}

	async #process(force: boolean): Promise<string[]> {
		if (!this.#isLoaded || !(force || this.autoCreate)) return [];
		const p = this.#ports;
		const now = this.#now();
		const state = this.#state;
		const asked = p.asked.list();
		const used = new Set<string>([
			...Object.keys(state.consumed),
			...asked.map((a) => a.trade.id),
			...p.declined.ids()
		]);
		const open = state.trades.filter((t) => !used.has(t.id));
		if (open.length === 0) return [];
		// A trade that is already a lot's source is used: stamped too, so that removing the lot later does not
		// bring it back (a purchase tracked by an earlier build has a lot but no stamp).
		const known = await p.lots.knownSources(open.map((t) => t.id));
		for (const id of known) used.add(id);
		const plan = planTrades({
			trades: state.trades,
			lots: p.lots.list,
			used,
			baselined: state.baselined,
			oldOrders: new Set(state.oldOrders),
			toSort: asked.map((a) => a.trade),
			rules: p.rules.list(),
			placeOf: p.placeOf ?? catalogueItemPlace,
			premium: p.lots.premium
		});
		const unsent = new Set(
			plan.newLots.length + plan.steps.length > 0
				? await p.lots.writePlan({
						newLots: plan.newLots.map((lot) => ({ lot, source: lot.id })),
						steps: plan.steps.map((s) => ({ ...s }))
					})
				: []
		);
		for (const trade of plan.asked) {
			if (await p.asked.put(trade.id, { at: now, trade })) this.#askedVersion++;
		}
		this.#stamp([...known, ...plan.consumed.filter((id) => !unsent.has(id))], now);
		this.#state = { ...this.#state, baselined: plan.baselined, oldOrders: [...plan.oldOrders] };
		await this.#save();
		if (unsent.size > 0) this.#keep(state.trades.filter((t) => unsent.has(t.id)));
		return [...unsent];
	}
}
