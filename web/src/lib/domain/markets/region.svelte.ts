/** The price region: which regional market-data service the prices come from. */
import { MARKET_DATA_HOSTS } from '$lib/platform/build-settings';
import { restoreValue, saveValue } from '$lib/platform/storage/device';

export const REGIONS = [
	{ id: 'europe', labelKey: 'common.regions.europe' },
	{ id: 'america', labelKey: 'common.regions.america' },
	{ id: 'asia', labelKey: 'common.regions.asia' }
] as const;

export type RegionId = (typeof REGIONS)[number]['id'];

const isRegion = (value: unknown): value is RegionId => REGIONS.some((r) => r.id === value);

/** The service host of a region; an unknown region gives the first region's host. */
export function regionHost(region: string): string {
	return isRegion(region) ? MARKET_DATA_HOSTS[region] : MARKET_DATA_HOSTS[REGIONS[0].id];
}

export class RegionStore {
	current = $state<RegionId>('europe');
	readonly regions = REGIONS;
	#setByUser = false;
	#loading: Promise<void> | null = null;
	#listeners = new Set<(region: RegionId) => void>();

	get host(): string {
		return regionHost(this.current);
	}

	load(): Promise<void> {
		this.#loading ??= restoreValue<unknown>('tq-manager:region', null, (value) => {
			if (isRegion(value) && !this.#setByUser) this.current = value;
		});
		return this.#loading;
	}

	/** A pick by the user: saved, and told to every pick listener (even when unchanged). */
	set(region: string) {
		if (!isRegion(region)) return;
		this.#setByUser = true;
		this.current = region;
		void saveValue('tq-manager:region', region);
		for (const listener of [...this.#listeners]) listener(region);
	}

	/** A region from elsewhere (the account's settings): saved when it differs, listeners not told. */
	adopt(region: string) {
		if (!isRegion(region) || region === this.current) return;
		this.#setByUser = true;
		this.current = region;
		void saveValue('tq-manager:region', region);
	}

	onPick(listener: (region: RegionId) => void): () => void {
		this.#listeners.add(listener);
		return () => {
			this.#listeners.delete(listener);
		};
	}
}

export const region = new RegionStore();
