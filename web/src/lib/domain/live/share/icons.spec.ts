import { afterEach, describe, expect, it, vi } from 'vitest';
import { ICON_CACHE, ICON_MAX_BYTES, IconCache } from './icons';

const png = (bytes = 8) =>
	new Response(new Uint8Array(bytes), { status: 200, headers: { 'Content-Type': 'image/png' } });

function setup(answer: (url: string, signal: AbortSignal) => Promise<Response> | Response) {
	let running = 0;
	let peak = 0;
	const urls: string[] = [];
	const fetch = vi.fn(async (url: string, init: { headers: Record<string, string>; signal: AbortSignal }) => {
		urls.push(url);
		expect(init.headers.Accept).toBe('image/png');
		running++;
		peak = Math.max(peak, running);
		try {
			await Promise.resolve();
			return await answer(url, init.signal);
		} finally {
			running--;
		}
	});
	const icons = new IconCache({
		fetch,
		decode: async (blob) => ({ bytes: blob.size }) as unknown as CanvasImageSource,
		origin: 'https://render.test'
	});
	return { icons, fetch, urls, peak: () => peak };
}

describe('share picture icons', () => {
	afterEach(() => vi.useRealTimers());

	it('fails with the texts of a bad id, a failed answer and an oversized icon', async () => {
		const { icons, urls } = setup((url) =>
			url.includes('MISSING')
				? new Response('', { status: 404 })
				: url.includes('HUGE')
					? png(ICON_MAX_BYTES + 1)
					: png()
		);
		await expect(icons.fetchOne('../etc/passwd')).rejects.toThrow('invalid-item-id');
		await expect(icons.fetchOne('T4_MISSING')).rejects.toThrow('Icon 404');
		await expect(icons.fetchOne('T4_HUGE')).rejects.toThrow('icon-too-large');
		await expect(icons.fetchOne('T4_BAG@2')).resolves.toEqual({ bytes: 8 });
		expect(urls).toEqual([
			'https://render.test/v1/item/T4_MISSING.png',
			'https://render.test/v1/item/T4_HUGE.png',
			'https://render.test/v1/item/T4_BAG@2.png'
		]);
	});

	it('gives up on an icon after 6 s', async () => {
		vi.useFakeTimers();
		const { icons } = setup(
			(_url, signal) =>
				new Promise((_, reject) => signal.addEventListener('abort', () => reject(new Error('Request cancelled'))))
		);
		const pending = icons.fetchOne('T4_SLOW');
		const failed = expect(pending).rejects.toThrow('Request cancelled');
		await vi.advanceTimersByTimeAsync(6000);
		await failed;
	});

	it('fetches 12 at a time, keeps what came, leaves out and retries what failed', async () => {
		let fail = true;
		const { icons, fetch, peak } = setup((url) =>
			url.includes('T4_BAD') && fail ? new Response('', { status: 500 }) : png()
		);
		const ids = [...Array.from({ length: 30 }, (_, i) => `T4_ITEM_${i}`), 'T4_BAD', 'T4_ITEM_0', null];
		const first = await icons.load(ids);
		expect([first.size, first.has('T4_BAD'), peak()]).toEqual([30, false, 12]);
		fail = false;
		const again = await icons.load(['T4_ITEM_3', 'T4_BAD']);
		expect(again.size).toBe(2);
		// Only the failed icon was asked again.
		expect(fetch).toHaveBeenCalledTimes(32);
	});

	it('asks once for an icon wanted twice at the same time', async () => {
		const { icons, fetch } = setup(() => png());
		const [a, b] = await Promise.all([icons.load(['T4_BAG', 'T5_BAG']), icons.load(['T4_BAG'])]);
		expect([a.size, b.size, fetch.mock.calls.length]).toEqual([2, 1, 2]);
	});

	it('keeps at most 400 icons, dropping the oldest first', async () => {
		const { icons, fetch } = setup(() => png());
		await icons.load(Array.from({ length: ICON_CACHE + 5 }, (_, i) => `T4_I${i}`));
		expect(icons.size).toBe(ICON_CACHE);
		await icons.load(['T4_I404', 'T4_I0']);
		expect(fetch).toHaveBeenCalledTimes(ICON_CACHE + 6);
	});

	it('fetches nothing outside the desktop program', async () => {
		const icons = new IconCache({
			fetch: null,
			decode: async () => ({}) as CanvasImageSource,
			origin: 'https://render.test'
		});
		expect((await icons.load(['T4_BAG'])).size).toBe(0);
	});
});
