import { describe, expect, it } from 'vitest';
import { MarketDataClient, retryHintMs } from './client';
import { RateLimiter, type Clock } from './rate-limiter';

/** A clock whose sleeps pass at once and move time on. */
export function fakeClock(start = 1_700_000_000_000) {
	const sleeps: number[] = [];
	const clock: Clock & { t: number; sleeps: number[] } = {
		t: start,
		sleeps,
		now: () => clock.t,
		sleep: async (ms) => {
			sleeps.push(ms);
			clock.t += ms;
		}
	};
	return clock;
}

describe('RateLimiter', () => {
	it('holds the 151st request of a minute until the oldest of the last 150 leaves', async () => {
		const clock = fakeClock();
		const limiter = new RateLimiter(clock);
		const start = clock.t;
		for (let i = 0; i < 150; i++) {
			await limiter.acquire();
			clock.t += 100;
		}
		expect(clock.sleeps).toEqual([]);
		await limiter.acquire();
		expect(clock.t).toBe(start + 60000);
	});

	it('holds the 251st request of five minutes for the second window', async () => {
		const clock = fakeClock();
		const limiter = new RateLimiter(clock);
		const start = clock.t;
		for (let i = 0; i < 250; i++) {
			await limiter.acquire();
			clock.t += 1000; // 60 per minute: the first window never fills
		}
		await limiter.acquire();
		expect(clock.t).toBe(start + 300000);
	});

	it('grows the pause per strike, caps it, takes hints and forgets strikes on success', () => {
		const clock = fakeClock();
		const limiter = new RateLimiter(clock);
		const pauses: number[] = [];
		for (let i = 0; i < 6; i++) {
			limiter.penalize();
			pauses.push(limiter.pausedUntil - clock.t);
			clock.t = limiter.pausedUntil;
		}
		expect(pauses).toEqual([30000, 60000, 120000, 240000, 300000, 300000]);
		limiter.succeed();
		limiter.penalize(5000);
		expect(limiter.pausedUntil - clock.t).toBe(5000);
		expect(limiter.strikes).toBe(1);
		limiter.penalize(900000);
		expect(limiter.pausedUntil - clock.t).toBe(300000);
	});
});

describe('retryHintMs', () => {
	const now = 1_700_000_000_000;
	it.each([
		[{ 'Retry-After': '5' }, 5000],
		[{ 'Retry-After': new Date(now + 7000).toUTCString() }, 7000],
		[{ 'Retry-After': new Date(now - 7000).toUTCString() }, 0],
		[{ 'RateLimit-Reset': '1700000012' }, 12000],
		[{ 'RateLimit-Reset': '20' }, 20000],
		[{ 'Retry-After': 'soon' }, null],
		[{}, null]
	])('%o gives %s', (headers, expected) => {
		expect(retryHintMs(new Headers(headers as Record<string, string>), now)).toBe(expected);
	});
});

describe('MarketDataClient', () => {
	const json = (body: unknown, status = 200, headers: Record<string, string> = {}) =>
		new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json', ...headers } });

	it('fails after three 429s, waiting out 30 s and 60 s, and leaves a 120 s pause', async () => {
		const clock = fakeClock();
		let calls = 0;
		const client = new MarketDataClient({ clock, transport: async () => (calls++, json({}, 429)) });
		const start = clock.t;
		await expect(client.get('https://h/a')).rejects.toThrow('API 429');
		expect(calls).toBe(3);
		expect(clock.sleeps).toEqual([30000, 60000]);
		expect(client.limiter.pausedUntil - clock.t).toBe(120000);
		expect(clock.t - start).toBe(90000);
	});

	it('retries a 429 after its Retry-After and then answers', async () => {
		const clock = fakeClock();
		const answers = [json({}, 429, { 'Retry-After': '5' }), json({ ok: 1 })];
		const client = new MarketDataClient({ clock, transport: async () => answers.shift()! });
		expect(await client.get('https://h/a')).toEqual({ ok: 1 });
		expect(clock.sleeps).toEqual([5000]);
		expect(client.limiter.strikes).toBe(0);
	});

	it('shares one request per address; one caller aborting does not cancel the other', async () => {
		let calls = 0;
		let release!: () => void;
		const gate = new Promise<void>((r) => (release = r));
		const client = new MarketDataClient({
			transport: async () => {
				calls++;
				await gate;
				return json([1, 2]);
			}
		});
		const leaving = new AbortController();
		const first = client.get('https://h/x', leaving.signal);
		const second = client.get('https://h/x');
		leaving.abort();
		release();
		await expect(first).rejects.toMatchObject({ name: 'AbortError' });
		expect(await second).toEqual([1, 2]);
		expect(calls).toBe(1);
		await expect(client.get('https://h/x', AbortSignal.abort(new Error('gone')))).rejects.toThrow('gone');
	});

	it('fails other statuses at once with their number, and a silent service with "API timeout"', async () => {
		const client = new MarketDataClient({ transport: async () => json({}, 503) });
		await expect(client.get('https://h/a')).rejects.toMatchObject({ message: 'API 503', status: 503 });
		let aborted = false;
		const silent = new MarketDataClient({
			timeoutMs: 20,
			transport: (_url, signal) =>
				new Promise((_, reject) =>
					signal.addEventListener('abort', () => ((aborted = true), reject(new Error('aborted'))))
				)
		});
		await expect(silent.get('https://h/b')).rejects.toThrow('API timeout');
		expect(aborted).toBe(true);
	});
});
