// A loopback fake of the market-data statistics API: the prices and history answers the page reads, a
// counter of requests per path kind, and scripted 429 answers to exercise the limiter.
import { createServer } from 'node:http';

const DAY = 86400000;

function priceRows(ids, locations, at) {
	const rows = [];
	for (const id of ids) {
		if (id.startsWith('NONE_')) continue;
		const base = 100 + (id.length % 7) * 10;
		for (const city of locations) {
			for (const quality of [1, 2]) {
				rows.push({
					item_id: id,
					city,
					quality,
					sell_price_min: base + quality,
					sell_price_min_date: new Date(at).toISOString().slice(0, 19),
					sell_price_max: base + 50,
					sell_price_max_date: new Date(at - 1000).toISOString().slice(0, 19),
					buy_price_min: base - 20,
					buy_price_min_date: '0001-01-01T00:00:00',
					buy_price_max: base - 10,
					buy_price_max_date: new Date(at).toISOString().slice(0, 19)
				});
			}
		}
	}
	return rows;
}

function historyRows(ids, locations, at) {
	return ids
		.filter((id) => !id.startsWith('NONE_'))
		.flatMap((id) =>
			locations.map((location) => ({
				item_id: id,
				location,
				quality: 1,
				data: [3, 2, 1].map((back) => ({
					timestamp: new Date(at - back * DAY).toISOString().slice(0, 19),
					avg_price: 100 * back,
					item_count: 10
				}))
			}))
		);
}

/**
 * Starts the fake on a free loopback port. `now` dates the answers; `tooMany` answers that many requests
 * with 429 (with `retryAfter` seconds when given) before answering normally.
 */
export async function startMarketDataFake(options = {}) {
	const state = {
		requests: [],
		bytes: 0,
		tooMany: options.tooMany ?? 0,
		retryAfter: options.retryAfter ?? null,
		delayMs: options.delayMs ?? 0
	};
	const now = options.now ?? (() => Date.now());
	const server = createServer(async (req, res) => {
		const url = new URL(req.url ?? '/', 'http://fake');
		state.requests.push(url.pathname + url.search);
		if (state.delayMs) await new Promise((r) => setTimeout(r, state.delayMs));
		const send = (status, body, headers = {}) => {
			const text = body === undefined ? '' : JSON.stringify(body);
			state.bytes += Buffer.byteLength(text);
			res.writeHead(status, { 'Content-Type': 'application/json', ...headers });
			res.end(text);
		};
		if (state.tooMany > 0) {
			state.tooMany -= 1;
			return send(
				429,
				{ error: 'rate limited' },
				state.retryAfter === null ? {} : { 'Retry-After': String(state.retryAfter) }
			);
		}
		const match = /^\/api\/v2\/stats\/(prices|history)\/([^/]+)$/.exec(url.pathname);
		if (match) {
			const ids = match[2].split(',').map(decodeURIComponent);
			const locations = (url.searchParams.get('locations') ?? '').split(',').filter(Boolean);
			return send(200, match[1] === 'prices' ? priceRows(ids, locations, now()) : historyRows(ids, locations, now()));
		}
		if (url.pathname === '/api/v2/stats/festivities') return send(404, { error: 'none' });
		send(404, { error: 'not found' });
	});
	await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
	const { port } = server.address();
	return {
		origin: `http://127.0.0.1:${port}`,
		state,
		countOf: (kind) => state.requests.filter((r) => r.startsWith(`/api/v2/stats/${kind}/`)).length,
		close: () => new Promise((resolve) => server.close(resolve))
	};
}
