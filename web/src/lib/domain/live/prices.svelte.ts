/**
 * The unit prices the live pages value items at (loot, harvest, journals, gear): the market-data
 * estimate over the price window of the live settings, from cached daily histories. Requests are
 * gathered for a moment and sent one batch after another; each id is asked for once while it is fresh.
 */
import { isSilverBag } from './snapshot';

export const GATHER_MS = 1500;
export const REQUEST_MAX_AGE_MS = 3600000;
export const REFRESH_MAX_AGE_MS = 300000;
export const SURVEY_WAIT_MS = 10000;

export interface LivePricesDeps {
	host(): string;
	/** Fetches the histories of these ids into the cache (kept ones younger than `maxAgeMs` are not fetched again). */
	fetchHistories(host: string, ids: readonly string[], maxAgeMs: number): Promise<unknown>;
	/** The unit price of an id over the last `days` days of its cached history, 0 without one. */
	estimate(host: string, id: string, days: number): number;
	/** When the id's history was fetched, or null when it is not cached. */
	cachedAt(host: string, id: string): number | null;
	/** Calls back whenever cached prices or histories change; returns the unsubscribe function. */
	onCacheChange(listener: () => void): () => void;
	days(): number;
	/** The price method the estimate stands for, as the survey reports it. */
	pricing(): string;
	now(): number;
	/** The page clock (reactive), whose minute makes followed ids ask again and prices read again. */
	clock(): number;
	setTimer(run: () => void, ms: number): unknown;
}

export interface PriceSurvey {
	prices: Record<string, number>;
	pricing: string;
	pricedAt: number;
}

const idOf = (id: string) => id.trim().toUpperCase();

export class LivePrices {
	loading = $state(false);
	error = $state<string | null>(null);
	/** Raised when the cache changes and at each new minute, so prices read again. */
	#version = $state(0);
	#minute = $state(0);
	readonly #deps: LivePricesDeps;
	#pending = new Set<string>();
	#gathering = false;
	#queue: Promise<void> = Promise.resolve();
	#running = 0;
	#unsubscribe: (() => void) | null = null;
	#memo = new Map<string, number>();
	#memoKey = '';

	constructor(deps: LivePricesDeps) {
		this.#deps = deps;
	}

	/** True when the build names no market-data service for the current region: nothing is asked, nothing fails. */
	get off(): boolean {
		return this.#deps.host() === '';
	}

	/** Starts listening to the cache; idempotent. */
	start(): void {
		this.#unsubscribe ??= this.#deps.onCacheChange(() => {
			this.#version += 1;
		});
	}

	stop(): void {
		this.#unsubscribe?.();
		this.#unsubscribe = null;
	}

	/** Tells the store that the page clock moved; prices read again at each new minute. */
	tick(now = this.#deps.now()): void {
		const minute = Math.floor(now / 60000);
		if (minute !== this.#minute) this.#minute = minute;
	}

	/** The unit price of a market item id, or null when it has none yet. */
	unitPrice = (id: string): number | null => {
		const key = `${this.#version}|${this.#minute}|${this.#deps.days()}|${this.#deps.host()}`;
		if (key !== this.#memoKey) {
			this.#memoKey = key;
			this.#memo = new Map();
		}
		const item = idOf(id);
		let price = this.#memo.get(item);
		if (price === undefined) {
			price = this.#deps.estimate(this.#deps.host(), item, this.#deps.days());
			this.#memo.set(item, price);
		}
		return price > 0 ? price : null;
	};

	/** The same as `unitPrice`: the estimate is the only method the live pages use. */
	estimate = (id: string): number | null => this.unitPrice(id);

	/** Asks for these ids: gathered for 1500 ms into one batch, then fetched when not fresh within an hour. */
	request(ids: Iterable<string>): void {
		for (const id of ids) if (idOf(id)) this.#pending.add(idOf(id));
		if (this.#gathering || this.#pending.size === 0) return;
		this.#gathering = true;
		this.#deps.setTimer(() => {
			this.#gathering = false;
			const batch = [...this.#pending];
			this.#pending.clear();
			void this.#run(batch, REQUEST_MAX_AGE_MS);
		}, GATHER_MS);
	}

	/** Fetches these ids at once when older than five minutes ("Refresh prices"). */
	refresh(ids: Iterable<string>): Promise<void> {
		return this.#run([...new Set([...ids].map(idOf).filter(Boolean))], REFRESH_MAX_AGE_MS);
	}

	/**
	 * Follows a list of ids: each time the list or the minute changes, they are requested. Call inside a
	 * component or an effect root.
	 */
	follow(ids: () => readonly string[]): void {
		this.#follow(ids, (list) => this.request(list));
	}

	/** As `follow`, without the gathering moment. */
	followEstimates(ids: () => readonly string[]): void {
		this.#follow(ids, (list) => void this.#run(list, REQUEST_MAX_AGE_MS));
	}

	#follow(ids: () => readonly string[], ask: (list: string[]) => void): void {
		this.start();
		$effect(() => this.tick(this.#deps.clock()));
		let asked = '';
		$effect(() => {
			const list = [...new Set(ids().map(idOf).filter(Boolean))].sort();
			const key = `${this.#minute}|${list.join(',')}`;
			if (key === asked || list.length === 0) return;
			asked = key;
			ask(list);
		});
	}

	/**
	 * Prices for a saved session: the ids that are not silver and have no cached history are fetched,
	 * waiting at most ten seconds; then the unit prices (rounded, kept from 1 up) of all of them.
	 */
	async survey(ids: Iterable<string>): Promise<PriceSurvey> {
		const wanted = [...new Set([...ids].map(idOf).filter((id) => id && !isSilverBag(id)))];
		const host = this.#deps.host();
		const missing = wanted.filter((id) => this.#deps.cachedAt(host, id) === null);
		if (missing.length && !this.off) {
			const fetched = this.#deps.fetchHistories(host, missing, REQUEST_MAX_AGE_MS).catch((error) => {
				console.error('Reading the prices of a Live session failed:', error);
			});
			await Promise.race([fetched, new Promise<void>((resolve) => this.#deps.setTimer(resolve, SURVEY_WAIT_MS))]);
		}
		const prices: Record<string, number> = {};
		const days = this.#deps.days();
		for (const id of wanted) {
			const price = Math.round(this.#deps.estimate(host, id, days));
			if (price >= 1) prices[id] = price;
		}
		return { prices, pricing: this.#deps.pricing(), pricedAt: this.#deps.now() };
	}

	/** The oldest fetch time among the cached histories of these ids, or null when none is cached. */
	pricedAt(ids: Iterable<string>): number | null {
		void this.#version;
		const host = this.#deps.host();
		let oldest: number | null = null;
		for (const id of ids) {
			const at = this.#deps.cachedAt(host, idOf(id));
			if (at !== null && (oldest === null || at < oldest)) oldest = at;
		}
		return oldest;
	}

	/** Batches and refreshes run one after another. */
	#run(ids: string[], maxAgeMs: number): Promise<void> {
		if (ids.length === 0 || this.off) return this.#queue;
		const run = this.#queue.then(async () => {
			this.#running += 1;
			this.loading = true;
			try {
				await this.#deps.fetchHistories(this.#deps.host(), ids, maxAgeMs);
				this.error = null;
			} catch (error) {
				this.error = error instanceof Error ? error.message : String(error);
			} finally {
				this.#running -= 1;
				this.loading = this.#running > 0;
			}
		});
		this.#queue = run;
		return run;
	}
}
