import { describe, expect, it } from 'vitest';
import { CloudClient } from './client';
import { resourceEndpoint } from './resource-collection';

const clientAnswering = (body: unknown) =>
	new CloudClient({
		origin: 'http://127.0.0.1:9',
		auth: { mode: 'cookie' },
		sleep: async () => {},
		fetch: async () => new Response(JSON.stringify(body), { status: 200 })
	});

const endpoint = resourceEndpoint<{ name: string }>({
	path: ['watch-items'],
	read: (row) => {
		const name = (row as { name?: unknown } | null)?.name;
		return typeof name === 'string' ? { name } : null;
	}
});

describe("a resource's list", () => {
	it('keeps the rows it can read', async () => {
		const rows = await endpoint.list(clientAnswering({ items: [{ id: 'a', name: 'x' }, { id: 'b' }, null] }), null);
		expect(rows).toEqual([{ id: 'a', name: 'x' }]);
	});

	it.each([
		['no items', { next: null }],
		['items that are not a list', { items: 'none' }],
		['a list for a page', [{ id: 'a', name: 'x' }]]
	])('takes an answer with %s for a bad answer', async (_, body) => {
		await expect(endpoint.list(clientAnswering(body), null)).rejects.toMatchObject({ code: 'bad-answer' });
	});
});
