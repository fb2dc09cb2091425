/**
 * The one request layer for the market-data statistics API: one running request per address shared by
 * all its callers, up to three attempts through the shared limiter, a time limit per attempt.
 */
import { RateLimiter, realClock, type Clock } from './rate-limiter';

export type Transport = (url: string, signal: AbortSignal) => Promise<Response>;

export const ATTEMPT_TIMEOUT_MS = 30000;
const ATTEMPTS = 3;
const UNIX_SECONDS_FROM = 31536000;

export class MarketDataError extends Error {
	constructor(
		message: string,
		readonly status: number | null = null
	) {
		super(message);
		this.name = 'MarketDataError';
	}
}

/** A read asked of a build that names no market-data service for the region: prices are off, not failing. */
export class MarketDataOffError extends MarketDataError {
	constructor() {
		super('Market data is off in this build');
		this.name = 'MarketDataOffError';
	}
}

/** What a price feature says instead of an error when the service is off. */
export const PRICES_OFF_KEY = 'common.pricesOff';

export function isMarketDataOff(error: unknown): boolean {
	return error instanceof MarketDataOffError;
}

function abortReason(signal: AbortSignal): unknown {
	return signal.reason ?? new DOMException('The operation was aborted.', 'AbortError');
}

/** The pause a 429 asks for, from Retry-After or else RateLimit-Reset; null when neither is readable. */
export function retryHintMs(headers: Headers, now: number): number | null {
	const retryAfter = headers.get('Retry-After');
	if (retryAfter !== null && retryAfter.trim() !== '') {
		const seconds = Number(retryAfter);
		if (Number.isFinite(seconds)) return Math.max(0, seconds * 1000);
		const date = Date.parse(retryAfter);
		if (Number.isFinite(date)) return Math.max(0, date - now);
	}
	const reset = headers.get('RateLimit-Reset');
	if (reset !== null && reset.trim() !== '') {
		const value = Number(reset);
		if (Number.isFinite(value)) return Math.max(0, value > UNIX_SECONDS_FROM ? value * 1000 - now : value * 1000);
	}
	return null;
}

/** Waits for `promise`, or fails at once when `signal` aborts; the promise itself runs on. */
function raceAbort<T>(promise: Promise<T>, signal: AbortSignal | null | undefined): Promise<T> {
	if (!signal) return promise;
	return new Promise<T>((resolve, reject) => {
		const onAbort = () => reject(abortReason(signal));
		signal.addEventListener('abort', onAbort, { once: true });
		promise.then(
			(value) => {
				signal.removeEventListener('abort', onAbort);
				resolve(value);
			},
			(error) => {
				signal.removeEventListener('abort', onAbort);
				reject(error);
			}
		);
	});
}

export class MarketDataClient {
	readonly limiter: RateLimiter;
	readonly #transport: Transport;
	readonly #clock: Clock;
	readonly #running = new Map<string, Promise<unknown>>();
	#timeoutMs: number;

	constructor(options: { transport: Transport; limiter?: RateLimiter; clock?: Clock; timeoutMs?: number }) {
		this.#transport = options.transport;
		this.#clock = options.clock ?? realClock;
		this.limiter = options.limiter ?? new RateLimiter(this.#clock);
		this.#timeoutMs = options.timeoutMs ?? ATTEMPT_TIMEOUT_MS;
	}

	/** The answer's JSON. A caller's signal ends only that caller's wait, not the shared request. */
	get<T = unknown>(url: string, signal?: AbortSignal | null): Promise<T> {
		if (signal?.aborted) return Promise.reject(abortReason(signal));
		// A build without a market-data host has the service off: nothing is asked of the page's own origin.
		if (!/^https?:\/\//i.test(url)) return Promise.reject(new MarketDataOffError());
		let request = this.#running.get(url);
		if (!request) {
			request = this.#request(url).finally(() => this.#running.delete(url));
			// The shared request may outlive every caller; its failure is theirs to see, not unhandled.
			request.catch(() => {});
			this.#running.set(url, request);
		}
		return raceAbort(request as Promise<T>, signal);
	}

	async #request(url: string): Promise<unknown> {
		for (let attempt = 1; ; attempt++) {
			await this.limiter.acquire();
			const outcome = await this.#attempt(url);
			if (outcome.ok) {
				this.limiter.succeed();
				return outcome.data;
			}
			this.limiter.penalize(outcome.hint);
			if (attempt >= ATTEMPTS) throw new MarketDataError('API 429', 429);
		}
	}

	async #attempt(url: string): Promise<{ ok: true; data: unknown } | { ok: false; hint: number | null }> {
		const controller = new AbortController();
		let timer: ReturnType<typeof setTimeout> | undefined;
		const timeout = new Promise<never>((_, reject) => {
			timer = setTimeout(() => {
				controller.abort();
				reject(new MarketDataError('API timeout'));
			}, this.#timeoutMs);
		});
		try {
			return await Promise.race([
				(async () => {
					const response = await this.#transport(url, controller.signal);
					if (response.status === 429)
						return { ok: false as const, hint: retryHintMs(response.headers, this.#clock.now()) };
					if (!response.ok) throw new MarketDataError(`API ${response.status}`, response.status);
					return { ok: true as const, data: await response.json() };
				})(),
				timeout
			]);
		} finally {
			clearTimeout(timer);
		}
	}
}
