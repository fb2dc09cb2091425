/** The gold price of the current region for the page's life: fetched on first open, again on a region change. */
import { isMarketDataOff, PRICES_OFF_KEY } from '$lib/domain/markets/client';
import { fetchGold } from '$lib/domain/markets/market-data';
import { region, regionHost } from '$lib/domain/markets/region.svelte';
import { goldPoints, type GoldPoint } from '$lib/domain/production/calculators';

export class GoldPrice {
	points = $state.raw<GoldPoint[]>([]);
	region = $state<string | null>(null);
	loading = $state(false);
	error = $state<string | null>(null);
	fetchedAt = $state(0);
	#request: AbortController | null = null;
	#watching = false;

	/** The points, only when they were fetched for the current region. */
	get current(): GoldPoint[] {
		return this.region === region.current ? this.points : [];
	}

	get price(): number {
		return this.current.at(-1)?.price ?? 0;
	}

	open(): void {
		if (this.current.length === 0 && !this.loading) void this.refresh();
	}

	async refresh(): Promise<void> {
		this.#request?.abort();
		const request = new AbortController();
		this.#request = request;
		this.loading = true;
		this.error = null;
		const target = region.current;
		try {
			const rows = await fetchGold(regionHost(target), 48, request.signal);
			if (this.#request !== request) return;
			this.points = goldPoints(rows);
			this.region = target;
			this.fetchedAt = Date.now();
		} catch (error) {
			if (this.#request !== request) return;
			this.error = isMarketDataOff(error) ? PRICES_OFF_KEY : error instanceof Error ? error.message : String(error);
		} finally {
			if (this.#request === request) this.loading = false;
		}
		this.#watch();
	}

	#watch(): void {
		if (this.#watching) return;
		this.#watching = true;
		$effect.root(() => {
			$effect(() => {
				const current = region.current;
				if (this.region !== null && current !== this.region) void this.refresh();
			});
		});
	}
}

export const goldPrice = new GoldPrice();
