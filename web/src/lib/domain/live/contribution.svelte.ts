/** The running total of market-data uploads over every capture run, kept on this device. */
import { loadValue, saveValue } from '$lib/platform/storage/device';
import { debounce } from '$lib/platform/storage/flush';

export const CONTRIBUTION_KEY = 'tq-manager:tqdp-contribution';
const WRITE_DELAY_MS = 5000;

export interface ContributionStorage {
	load(): Promise<unknown>;
	save(value: { total: number; lastSent: number }): Promise<unknown>;
}

const wholeCount = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? Math.max(0, Math.floor(v)) : 0);

export class TqdpContribution {
	total = $state(0);
	#lastSent = 0;
	#loaded = false;
	#early: number[] = [];
	#storage: ContributionStorage;
	// At most one save waits; a registered debounce, so leaving the page writes it.
	readonly #save = debounce(() => this.#storage.save({ total: this.total, lastSent: this.#lastSent }), WRITE_DELAY_MS);

	constructor(
		storage: ContributionStorage = {
			load: () => loadValue(CONTRIBUTION_KEY),
			save: (v) => saveValue(CONTRIBUTION_KEY, v)
		}
	) {
		this.#storage = storage;
	}

	async load(): Promise<void> {
		if (this.#loaded) return;
		const stored = (await this.#storage.load().catch(() => null)) as { total?: unknown; lastSent?: unknown } | null;
		this.total = wholeCount(stored?.total);
		this.#lastSent = wholeCount(stored?.lastSent);
		this.#loaded = true;
		for (const sent of this.#early.splice(0)) this.recordUploads(sent);
	}

	/** The native counter restarts with each capture run: a smaller value is a new run's whole count. */
	recordUploads(sent: number): void {
		const n = wholeCount(sent);
		if (!this.#loaded) {
			this.#early.push(n);
			return;
		}
		if (n === this.#lastSent) return;
		this.total += n >= this.#lastSent ? n - this.#lastSent : n;
		this.#lastSent = n;
		if (!this.#save.pending()) this.#save();
	}
}
