/**
 * The flip lots of the account: the "flip-lots" collection read as lots, the positions they form, and every
 * change as a step of effects queued one after another. Captured trades and sale mails write their plans
 * here under their source, which the lot remembers so that nothing is applied twice.
 */
import { resourceCollection } from '$lib/domain/account/resource-collection';
import type { SyncedCollection } from '$lib/domain/account/synced-collection.svelte';
import { readBoolean, syncedSetting, type SyncedSetting } from '$lib/domain/account/synced-setting.svelte';
import { shellSlots } from '$lib/platform/slots';
import { groupPositions, openPositions, type Position } from './figures';
import {
	applyEffect,
	applyStep,
	boundManualEffect,
	createLot,
	isOpen,
	type Buy,
	type Effect,
	type Lot,
	type SaleKind
} from './lots';
import { lotOfStored, readStoredFlip, toStored, type StoredFlip } from './stored';

export type FlipsTab = 'positions' | 'to-sort' | 'history' | 'summary';
export type FlipsStage = 'all' | 'waiting' | 'stock' | 'forSale';

/** Effects of one source on one lot, in the order they happened. */
export interface PlanStep {
	lotId: string;
	source: string;
	at: number;
	effects: Effect[];
}

export interface FlipPlan {
	/** New lots, each under the source that created it (a trade's id, which is also the lot's id). */
	newLots?: readonly { lot: Lot; source: string }[];
	steps: readonly PlanStep[];
}

/** Applies one source's effects, naming what they create by the source, then "#2", "#3" and so on. */
export function applySourceEffects(lot: Lot, effects: readonly Effect[], at: number, source: string, first = 0): Lot {
	let next = lot;
	effects.forEach((effect, k) => {
		const n = first + k;
		next = applyEffect(next, effect, at, n === 0 ? source : `${source}#${n + 1}`);
	});
	return next;
}

export interface FlipsDeps {
	collection: SyncedCollection<StoredFlip>;
	premium: SyncedSetting<boolean>;
	now?: () => number;
	randomId?: () => string;
	recordUsage?: (event: string, data: Record<string, unknown>) => void;
}

function defaultDeps(): FlipsDeps {
	return {
		collection: resourceCollection<StoredFlip>('flip-lots', { path: ['flips', 'lots'], read: readStoredFlip }),
		premium: syncedSetting('premium', false, readBoolean),
		recordUsage: (event, data) => shellSlots.recordUsage?.(event, data)
	};
}

export class FlipsStore {
	tab = $state<FlipsTab>('positions');
	stage = $state<FlipsStage>('all');
	readonly #deps: FlipsDeps;
	#queue: Promise<unknown> = Promise.resolve();
	#lots = new WeakMap<StoredFlip, Lot>();

	constructor(deps: FlipsDeps = defaultDeps()) {
		this.#deps = deps;
	}

	get loaded(): boolean {
		return this.#deps.collection.loaded;
	}

	get premium(): boolean {
		return this.#deps.premium.value;
	}

	setPremium(on: boolean): Promise<boolean> {
		return this.#deps.premium.set(on);
	}

	/** Every lot, as objects that stay the same while their row does (the figures are kept per object). */
	get list(): Lot[] {
		const out: Lot[] = [];
		for (const row of this.#deps.collection.rows.values()) {
			if (!row.data) continue;
			let lot = this.#lots.get(row.data);
			if (!lot) {
				lot = lotOfStored(row.id, row.data);
				this.#lots.set(row.data, lot);
			}
			out.push(lot);
		}
		return out;
	}

	get positions(): Position[] {
		return groupPositions(this.list);
	}

	get openPositions(): Position[] {
		return openPositions(this.positions);
	}

	load(): Promise<void> {
		return Promise.all([this.#deps.collection.load(), this.#deps.premium.load()]).then(() => undefined);
	}

	reload(): Promise<void> {
		return this.#deps.collection.reload().catch(() => {});
	}

	onChange(listener: () => void): () => void {
		return this.#deps.collection.onChange(() => listener());
	}

	lot(id: string): Lot | undefined {
		const stored = this.#deps.collection.get(id);
		return stored ? lotOfStored(id, stored) : undefined;
	}

	#sources(id: string): string[] {
		return this.#deps.collection.get(id)?.sources ?? [];
	}

	/** Runs tasks one after another, so each sees what the one before wrote. */
	produce<T>(task: () => Promise<T>): Promise<T> {
		const run = this.#queue.then(task);
		this.#queue = run.catch(() => {});
		return run;
	}

	/** Resolves once every queued change has run. */
	settled(): Promise<void> {
		return this.#queue.then(() => undefined);
	}

	#now(): number {
		return (this.#deps.now ?? Date.now)();
	}

	#randomId(): string {
		if (this.#deps.randomId) return this.#deps.randomId();
		if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
		return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;
	}

	/** The sources among the given ones that the lots hold (a lot's id counts as its source). */
	async knownSources(sources: readonly string[]): Promise<Set<string>> {
		await this.load();
		const wanted = new Set(sources);
		const known = new Set<string>();
		for (const row of this.#deps.collection.rows.values()) {
			if (wanted.has(row.id)) known.add(row.id);
			for (const s of row.data?.sources ?? []) if (wanted.has(s)) known.add(s);
		}
		return known;
	}

	isKnown(source: string): boolean {
		for (const row of this.#deps.collection.rows.values())
			if (row.id === source || row.data?.sources.includes(source)) return true;
		return false;
	}

	async #put(lot: Lot, sources: readonly string[]): Promise<boolean> {
		return this.#deps.collection.put(lot.id, toStored(lot, sources, this.premium));
	}

	/**
	 * Writes a plan: each lot takes the steps of sources it does not hold yet. Answers the sources whose
	 * write could not be made, so their trades or mails can wait for another try.
	 */
	writePlan(plan: FlipPlan): Promise<string[]> {
		return this.produce(async () => {
			await this.load();
			const touched = new Map<string, { lot: Lot; sources: string[]; fresh: Set<string> }>();
			for (const { lot, source } of plan.newLots ?? []) {
				if (this.#deps.collection.get(lot.id)) continue;
				touched.set(lot.id, { lot, sources: [source], fresh: new Set([source]) });
			}
			const counts = new Map<string, number>();
			for (const step of plan.steps) {
				let entry = touched.get(step.lotId);
				if (!entry) {
					const lot = this.lot(step.lotId);
					if (!lot) continue;
					entry = { lot, sources: this.#sources(step.lotId), fresh: new Set() };
					touched.set(step.lotId, entry);
				}
				// A source this lot already holds was applied before; only a source new in this plan applies.
				if (entry.sources.includes(step.source) && !entry.fresh.has(step.source)) continue;
				const counter = `${step.source}|${step.lotId}`;
				const first = counts.get(counter) ?? 0;
				entry.lot = applySourceEffects(entry.lot, step.effects, step.at, step.source, first);
				counts.set(counter, first + step.effects.length);
				if (!entry.sources.includes(step.source)) entry.sources.push(step.source);
				entry.fresh.add(step.source);
			}
			const unsent = new Set<string>();
			for (const { lot, sources, fresh } of touched.values()) {
				if (!(await this.#put(lot, sources))) for (const s of fresh) unsent.add(s);
			}
			return [...unsent];
		});
	}

	/** A manual flip: an instant buy holds its units at once, a buy order waits for them. */
	addFlip(input: { itemId: string; quality: number; quantity: number; buy: Buy }): Promise<Lot | null> {
		return this.produce(async () => {
			await this.load();
			const id = `manual:${this.#randomId()}`;
			const lot = createLot({
				id,
				itemId: input.itemId,
				quality: input.quality,
				quantity: input.quantity,
				buy: input.buy,
				source: 'manual'
			});
			if (!(await this.#put(lot, []))) return null;
			this.#deps.recordUsage?.('flip_created', { kind: lot.buy.kind });
			return lot;
		});
	}

	removeFlip(id: string): Promise<boolean> {
		return this.produce(() => this.#deps.collection.remove(id));
	}

	removeFlips(ids: readonly string[]): Promise<boolean> {
		return this.produce(async () => {
			let ok = true;
			for (const id of ids) ok = (await this.#deps.collection.remove(id)) && ok;
			return ok;
		});
	}

	/** One manual change: the effects bounded to what the lot can take, as one step. */
	#manual(id: string, effects: Effect[]): Promise<boolean> {
		return this.produce(async () => {
			await this.load();
			const lot = this.lot(id);
			if (!lot) return false;
			const bounded = effects.map((e) => boundManualEffect(lot, e)).filter((e): e is Effect => e !== null);
			if (bounded.length === 0) return false;
			const step = { id: `manual:${this.#randomId()}/${id}`, at: this.#now(), effects: bounded };
			const next = applyStep(lot, step);
			if (next === lot) return false;
			const ok = await this.#put(next, this.#sources(id));
			if (ok && isOpen(lot) && !isOpen(next)) this.#deps.recordUsage?.('flip_closed', { status: next.status });
			return ok;
		});
	}

	markFilled(id: string): Promise<boolean> {
		return this.#manual(id, [{ type: 'filled' }]);
	}

	recordSale(
		id: string,
		sale: { kind: SaleKind; unitPrice: number; quantity: number; city: string; at?: number }
	): Promise<boolean> {
		return this.#manual(id, [
			{
				type: 'sale',
				kind: sale.kind,
				unitPrice: sale.unitPrice,
				quantity: sale.quantity,
				city: sale.city,
				premium: this.premium,
				impliesFilled: true
			}
		]);
	}

	editFlip(id: string, patch: { quantity?: number; quality?: number; buy?: Partial<Buy> }): Promise<boolean> {
		return this.#manual(id, [{ type: 'edit', patch }]);
	}

	removeSale(id: string, saleId: string): Promise<boolean> {
		return this.#manual(id, [{ type: 'unsale', saleId }]);
	}

	listUnits(id: string, listing: { quantity: number; unitPrice: number; city: string }): Promise<boolean> {
		return this.#manual(id, [
			{
				type: 'list',
				orderId: null,
				quantity: listing.quantity,
				unitPrice: listing.unitPrice,
				city: listing.city,
				from: null
			}
		]);
	}

	moveListing(id: string, listingId: string, price: number | null): Promise<boolean> {
		return this.#manual(id, [{ type: 'listingMove', moves: [{ listingId, to: price }] }]);
	}

	changeBuyOrder(id: string, price: number | null): Promise<boolean> {
		const lot = this.lot(id);
		if (!lot) return Promise.resolve(false);
		const open = Math.max(1, lot.quantity - lot.received);
		return this.#manual(id, [price === null ? { type: 'buyCancel', open } : { type: 'buyReprice', to: price, open }]);
	}

	writeOff(id: string, quantity: number): Promise<boolean> {
		return this.#manual(id, [{ type: 'writeOff', quantity }]);
	}
}
