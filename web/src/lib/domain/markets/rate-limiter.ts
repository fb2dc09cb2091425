/**
 * One limiter for every market-data request of the page, so that the page as a whole stays within the
 * service's limits: two sliding windows, and a pause after each 429 that grows while they keep coming.
 */
export interface Clock {
	now(): number;
	sleep(ms: number): Promise<void>;
}

export const realClock: Clock = {
	now: () => Date.now(),
	sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms))
};

export const WINDOWS = [
	{ max: 150, windowMs: 60000 },
	{ max: 250, windowMs: 300000 }
] as const;
const LONGEST_WINDOW_MS = 300000;
export const MAX_PAUSE_MS = 300000;
const FIRST_PAUSE_MS = 30000;

export class RateLimiter {
	#stamps: number[] = [];
	#pausedUntil = 0;
	#strikes = 0;
	readonly #clock: Clock;

	constructor(clock: Clock = realClock) {
		this.#clock = clock;
	}

	get pausedUntil(): number {
		return this.#pausedUntil;
	}

	get strikes(): number {
		return this.#strikes;
	}

	/** Waits until a request may start, and counts it. */
	async acquire(): Promise<void> {
		for (;;) {
			const now = this.#clock.now();
			const cutoff = now - LONGEST_WINDOW_MS;
			let drop = 0;
			while (drop < this.#stamps.length && this.#stamps[drop] <= cutoff) drop++;
			if (drop) this.#stamps.splice(0, drop);
			let wait = Math.max(0, this.#pausedUntil - now);
			for (const { max, windowMs } of WINDOWS) {
				const inWindow = this.#stamps.filter((s) => s > now - windowMs).length;
				if (inWindow >= max) {
					const stamp = this.#stamps[this.#stamps.length - max];
					wait = Math.max(wait, stamp + windowMs - now);
				}
			}
			if (wait <= 0) {
				this.#stamps.push(now);
				return;
			}
			await this.#clock.sleep(wait);
		}
	}

	/** The pause after a 429: the server's hint, else one that doubles with each strike in a row. */
	penalize(hintMs?: number | null): void {
		const now = this.#clock.now();
		if (now >= this.#pausedUntil) this.#strikes += 1;
		const length = hintMs ?? Math.min(FIRST_PAUSE_MS * 2 ** Math.max(0, this.#strikes - 1), MAX_PAUSE_MS);
		this.#pausedUntil = Math.max(this.#pausedUntil, now + Math.min(length, MAX_PAUSE_MS));
	}

	succeed(): void {
		this.#strikes = 0;
	}

	reset(): void {
		this.#stamps = [];
		this.#pausedUntil = 0;
		this.#strikes = 0;
	}
}
