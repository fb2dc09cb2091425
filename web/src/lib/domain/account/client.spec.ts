import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startAccountApiFake } from '../../../../tests/fakes/account-api.js';
import { requestPath } from '$lib/platform/net/path';
import {
	CloudClient,
	CloudError,
	conflictRow,
	errorOf,
	etagVersion,
	ingestBudgetEnd,
	isServerDown,
	listAllPages,
	queryString,
	periodSummaryQuery,
	type Row
} from './client';

interface FakeRequest {
	method: string;
	path: string;
	headers: Record<string, string>;
	body: unknown;
}
let fake: {
	origin: string;
	state: { requests: FakeRequest[]; script: unknown[]; rows: Map<string, unknown>; healthy: boolean };
	close(): Promise<void>;
};
beforeAll(async () => {
	fake = await startAccountApiFake();
});
afterAll(() => fake.close());
beforeEach(() => {
	fake.state.requests.length = 0;
	fake.state.script.length = 0;
	fake.state.rows.clear();
	fake.state.healthy = true;
});

const rowReader = (body: unknown) => (body && typeof body === 'object' ? (body as Row) : null);

function client(extra: Partial<ConstructorParameters<typeof CloudClient>[0]> = {}) {
	const hooks = {
		onUnreachable: vi.fn(),
		onUnauthorized: vi.fn(),
		onAccountChanged: vi.fn(),
		accountId: () => 'acc-1'
	};
	const sleeps: number[] = [];
	const c = new CloudClient({
		origin: `${fake.origin}/ignored/path`,
		auth: { mode: 'bearer', token: () => 'good-token' },
		hooks,
		sleep: async (ms) => void sleeps.push(ms),
		...extra
	});
	return { c, hooks, sleeps };
}

describe('CloudClient against the loopback account API', () => {
	it('reads health and the session without the account header, and sends it elsewhere', async () => {
		const { c } = client();
		expect(await c.health()).toBe(true);
		expect(await c.session()).toEqual({ id: 'acc-1' });
		await c.put('/settings/theme', { value: 'dark' }, 'create', rowReader);
		const [health, session, put] = fake.state.requests;
		expect(health.headers['x-account-id']).toBeUndefined();
		expect(session.headers['x-account-id']).toBeUndefined();
		expect(session.headers.authorization).toBe('Bearer good-token');
		expect(put.headers['x-account-id']).toBe('acc-1');
		expect(put.headers['if-none-match']).toBe('*');
		expect(put.headers['content-type']).toBe('application/json');
		fake.state.healthy = false;
		expect(await c.health()).toBe(false);
	});

	it('carries row versions through ETags, and a stale version is a conflict with the current row', async () => {
		const { c, hooks } = client();
		const created = await c.put(requestPath('settings', 'a/b'), { value: 1 }, 'create', rowReader);
		expect(created).toMatchObject({ created: true, row: { version: 1 } });
		expect(fake.state.requests.at(-1)!.path).toBe('/settings/a%2Fb');
		const updated = await c.put(requestPath('settings', 'a/b'), { value: 2 }, 1, rowReader);
		expect(updated).toMatchObject({ created: false, row: { version: 2, value: 2 } });
		const stale = await c.put(requestPath('settings', 'a/b'), { value: 3 }, 1, rowReader).catch((e) => e);
		expect(stale).toBeInstanceOf(CloudError);
		expect(stale).toMatchObject({ status: 409, code: 'version-conflict' });
		expect(conflictRow(stale)).toMatchObject({ version: 2, value: 2 });
		expect(hooks.onUnreachable).not.toHaveBeenCalled();
		await c.remove(requestPath('settings', 'a/b'), 2);
		expect(fake.state.rows.size).toBe(0);
	});

	it('retries a 429 after its Retry-After, at most three times, the wait capped at a minute', async () => {
		const { c, sleeps } = client();
		const limited = (retry?: string) => ({
			status: 429,
			body: { error: 'rate-limited' },
			headers: retry ? { 'Retry-After': retry } : {}
		});
		fake.state.script.push(limited('2'), limited(), limited('600'));
		expect(await c.health()).toBe(true);
		expect(sleeps).toEqual([2000, 5000, 60000]);
		fake.state.script.push(limited(), limited(), limited(), limited());
		await expect(c.session()).rejects.toMatchObject({ status: 429, code: 'rate-limited' });
		expect(fake.state.requests.filter((r) => r.path === '/auth/get-session')).toHaveLength(4);
	});

	it('tells its hooks of a server down, an ended session and a changed account', async () => {
		const { c, hooks } = client();
		fake.state.script.push({ status: 503, body: { error: 'internal' } });
		await expect(c.get('/settings/x', rowReader)).rejects.toMatchObject({ status: 503 });
		expect(hooks.onUnreachable).toHaveBeenCalledTimes(1);
		const signedOut = client({ auth: { mode: 'bearer', token: () => 'bad-token' } });
		await expect(signedOut.c.get('/settings/x', rowReader)).rejects.toMatchObject({
			status: 401,
			message: 'Sign in first'
		});
		expect(signedOut.hooks.onUnauthorized).toHaveBeenCalledTimes(1);
		const other = client({ hooks: { onAccountChanged: vi.fn(), accountId: () => 'acc-2' } });
		await expect(other.c.get('/settings/x', rowReader)).rejects.toMatchObject({ code: 'account-changed' });
		// The health check never calls hooks.
		fake.state.script.push({ status: 500, body: {} });
		expect(await c.health()).toBe(false);
		expect(hooks.onUnreachable).toHaveBeenCalledTimes(1);
	});

	it('ends a silent request at its time limit and maps network and token failures', async () => {
		const { c, hooks } = client({ timeoutMs: 50 });
		fake.state.script.push({ silent: true });
		await expect(c.get('/settings/x', rowReader)).rejects.toMatchObject({
			status: 0,
			code: 'timeout',
			message: 'No answer after 50 ms'
		});
		expect(hooks.onUnreachable).toHaveBeenCalledTimes(1);
		const closed = client({ origin: 'http://127.0.0.1:1' });
		await expect(closed.c.get('/x', rowReader)).rejects.toMatchObject({ status: 0, code: 'network' });
		const noKeeper = client({ auth: { mode: 'deferred', resolve: () => Promise.reject(new Error('no keeper')) } });
		await expect(noKeeper.c.get('/x', rowReader)).rejects.toMatchObject({
			status: 0,
			code: 'token',
			message: 'no keeper'
		});
		expect(() => new CloudClient({ origin: fake.origin, auth: { mode: 'magic' } as never })).toThrow(
			'Unknown auth mode: magic'
		);
	});

	it('gives the kept value on 304, and fails an answer the reader refuses', async () => {
		const { c } = client();
		await c.put('/settings/k', { value: 1 }, null, rowReader);
		const first = await c.revalidate('/settings/k', rowReader);
		expect(first.etag).toBe('W/"1"');
		fake.state.script.push({ status: 304 });
		const again = await c.revalidate('/settings/k', rowReader, first);
		expect(again.value).toBe(first.value);
		expect(fake.state.requests.at(-1)!.headers['if-none-match']).toBe('W/"1"');
		await expect(c.get('/settings/k', () => null)).rejects.toMatchObject({
			code: 'bad-answer',
			message: 'Unexpected answer to GET /settings/k'
		});
	});

	it('lists every page and stops at a repeated cursor', async () => {
		const { c } = client();
		for (const key of ['a', 'b', 'c', 'd', 'e']) await c.put(`/settings/${key}`, { value: key }, null, rowReader);
		const items = await listAllPages((params) =>
			c.get(`/settings${queryString(params)}`, (b) => b as { items: Row[]; next: string | null })
		);
		expect(items.map((r) => (r as Row & { key?: string }).key)).toEqual(['a', 'b', 'c', 'd', 'e']);
		let calls = 0;
		const looping = await listAllPages(async () => ({ items: [calls++], next: 'same' }));
		expect(looping).toEqual([0, 1]);
	});
});

describe('answers and helpers', () => {
	it('reads error bodies, Retry-After, versions and the ingest pause', async () => {
		const now = Date.now();
		const e = await errorOf(
			new Response(JSON.stringify({ code: 'ingest-budget', retryAt: '2030-01-01T00:00:00Z', extra: 1 }), {
				status: 429
			})
		);
		expect(e).toMatchObject({
			code: 'ingest-budget',
			message: 'HTTP 429',
			details: { retryAt: '2030-01-01T00:00:00Z', extra: 1 }
		});
		expect(ingestBudgetEnd(e)).toBe(Date.parse('2030-01-01T00:00:00Z'));
		expect(ingestBudgetEnd(new CloudError(429, 'ingest-budget', 'x', 10), now)).toBe(now + 10);
		expect(ingestBudgetEnd(new CloudError(429, 'ingest-budget', 'x'), now)).toBe(now + 3600000);
		const unreadable = await errorOf(new Response('<html>', { status: 502, headers: { 'Retry-After': 'soon' } }));
		expect(unreadable).toMatchObject({ code: 'http-error', message: 'HTTP 502', retryAfterMs: null });
		expect(isServerDown(unreadable)).toBe(true);
		expect(isServerDown(new CloudError(504, 'query-timeout', ''))).toBe(false);
		expect([
			etagVersion('W/"7"'),
			etagVersion('"8"'),
			etagVersion('9'),
			etagVersion('"0"'),
			etagVersion('abc')
		]).toEqual([7, 8, 9, null, null]);
		expect(queryString({ a: 1, b: null, c: undefined, d: 'x y' })).toBe('?a=1&d=x+y');
		expect(queryString({})).toBe('');
		expect(() => periodSummaryQuery({ from: 1 })).toThrow('A period summary needs to');
		expect(periodSummaryQuery({ to: 5 })).toBe('?to=5');
	});
});
