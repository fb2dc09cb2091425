// A loopback fake of the maker's account API, answering the requests the page's client makes: health,
// the session of a bearer token, rows with versions (If-Match, If-None-Match "*", conflicts carrying the
// current row), paged lists, and scripted rate limits (429 with Retry-After), failures and silences.
import { createServer } from 'node:http';

export async function startAccountApiFake(options = {}) {
	const state = {
		tokens: new Map(options.tokens ?? [['good-token', 'acc-1']]),
		rows: new Map(), // "/settings/key" → { version, data }
		requests: [],
		/** Scripted answers for the next requests: { status, body, headers } or { silent: true }. */
		script: [],
		healthy: true,
		pageSize: options.pageSize ?? 2
	};
	const server = createServer(async (req, res) => {
		const url = new URL(req.url ?? '/', 'http://fake');
		let body = '';
		for await (const chunk of req) body += chunk;
		const record = { method: req.method, path: url.pathname + url.search, headers: req.headers, body: body ? JSON.parse(body) : undefined };
		state.requests.push(record);
		const send = (status, payload, headers = {}) => {
			res.writeHead(status, { 'Content-Type': 'application/json', ...headers });
			res.end(payload === undefined ? '' : JSON.stringify(payload));
		};
		const next = state.script.shift();
		if (next?.silent) return; // never answers: the client's time limit ends it
		if (next) return send(next.status, next.body, next.headers);

		if (url.pathname === '/health') return state.healthy ? send(200, { ok: true }) : send(503, { error: 'internal' });
		const token = /^Bearer (.+)$/.exec(req.headers.authorization ?? '')?.[1];
		const account = token ? state.tokens.get(token) : undefined;
		if (url.pathname === '/auth/get-session') return send(200, account ? { user: { id: account } } : null);
		if (!account) return send(401, { error: 'unauthorized', message: 'Sign in first' });
		if (req.headers['x-account-id'] && req.headers['x-account-id'] !== account) return send(409, { error: 'account-changed' });

		const list = /^\/(settings|characters)$/.exec(url.pathname);
		if (list && req.method === 'GET') {
			const prefix = `${url.pathname}/`;
			const all = [...state.rows].filter(([k]) => k.startsWith(prefix)).map(([k, r]) => ({ id: k.slice(prefix.length), version: r.version, ...r.data }));
			const start = Number(url.searchParams.get('cursor') ?? 0);
			const items = all.slice(start, start + state.pageSize);
			return send(200, { items, next: start + state.pageSize < all.length ? String(start + state.pageSize) : null });
		}
		const path = decodeURI(url.pathname);
		const row = state.rows.get(path);
		const asked = /^"?(\d+)"?$/.exec(req.headers['if-match'] ?? '')?.[1];
		const current = () => (row ? { id: path.split('/').pop(), version: row.version, ...row.data } : null);
		if (req.method === 'GET') return row ? send(200, current(), { ETag: `W/"${row.version}"` }) : send(404, { error: 'not-found' });
		if (req.method === 'PUT') {
			if (req.headers['if-none-match'] === '*' && row) return send(409, { error: 'version-conflict', current: current() });
			if (asked !== undefined && (!row || row.version !== Number(asked))) return send(409, { error: 'version-conflict', current: current() });
			const version = (row?.version ?? 0) + 1;
			state.rows.set(path, { version, data: record.body });
			return send(row ? 200 : 201, { id: path.split('/').pop(), version, ...record.body }, { ETag: `"${version}"` });
		}
		if (req.method === 'DELETE') {
			if (asked !== undefined && row && row.version !== Number(asked)) return send(409, { error: 'version-conflict', current: current() });
			state.rows.delete(path);
			return send(204);
		}
		send(404, { error: 'not-found' });
	});
	await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
	return {
		origin: `http://127.0.0.1:${server.address().port}`,
		state,
		close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(resolve); })
	};
}
