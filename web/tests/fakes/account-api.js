// A loopback fake of the maker's account API, answering the requests the page's client makes: health,
// the session of a bearer token, rows with versions (If-Match, If-None-Match "*", conflicts carrying the
// current row), paged lists, the dashboard's summary of what it holds (with ETags that a repeated
// question may find unchanged), and scripted rate limits (429 with Retry-After), failures and silences.
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { dashboardSummary } from './dashboard-summary.js';
import { productionSummary } from './production-summary.js';
import { answerLiveSessions } from './live-sessions.js';

const challengeOf = (verifier) => createHash('sha256').update(verifier).digest('base64url');

/** The paths that list a resource's rows (paged), each row under the path plus its name. */
const LISTED =
	/^\/(settings|characters|templates|launched-crafts|watch-items|price-alerts|flip-rules|flips\/lots|farm-sites)$/;
/** A settings row is named by its key, every other row by its id. */
const nameOf = (listPath) => (listPath === '/settings' ? 'key' : 'id');

export async function startAccountApiFake(options = {}) {
	const state = {
		tokens: new Map(options.tokens ?? [['good-token', 'acc-1']]),
		rows: new Map(), // "/settings/key" → { version, data }
		/** Launch id → its progress counters ("made/key" and "have/key" → amount), set or added to. */
		counters: new Map(),
		/** Scripted bodies for the next dashboard summaries, answered in place of the sum. */
		summaryAnswers: [],
		requests: [],
		/** Scripted answers for the next requests: { status, body, headers }, { silent: true }, { lost: true }
		 * (handled as ever, then the connection is dropped before the answer), or null for an ordinary answer;
		 * one with a `path` (a prefix or a RegExp) answers only the next request it matches, so background
		 * requests pass by. */
		script: [],
		healthy: true,
		/** While true every request, health too, is answered 503: the server is away. */
		down: false,
		pageSize: options.pageSize ?? 2,
		/** E-mail address → the one-time code sent to it. */
		codes: new Map(),
		/** Codes the browser sign-in hands back → the challenge it was begun with. */
		browserCodes: new Map(),
		users: new Map([['acc-1', { id: 'acc-1', email: 'player@mail.example', name: 'Player' }]]),
		captchaRequired: options.captchaRequired ?? false,
		/** Account → its saved Live sessions; `refuseLootShare` refuses every loot share. */
		liveSessions: new Map(),
		refuseLootShare: false
	};
	let issued = 0;
	const userByEmail = (email) => {
		for (const user of state.users.values()) if (user.email === email) return user;
		const user = { id: `acc-${state.users.size + 1}`, email, name: email.split('@')[0] };
		state.users.set(user.id, user);
		return user;
	};
	const newToken = (account) => {
		const token = `token-${++issued}-${account}`;
		state.tokens.set(token, account);
		return token;
	};
	const server = createServer(async (req, res) => {
		const url = new URL(req.url ?? '/', 'http://fake');
		let body = '';
		for await (const chunk of req) body += chunk;
		const record = {
			method: req.method,
			path: url.pathname + url.search,
			headers: req.headers,
			body: body ? JSON.parse(body) : undefined
		};
		state.requests.push(record);
		let lose = false;
		const send = (status, payload, headers = {}) => {
			if (lose) return void req.socket.destroy();
			res.writeHead(status, { 'Content-Type': 'application/json', ...headers });
			res.end(payload === undefined ? '' : JSON.stringify(payload));
		};
		const matches = (entry) =>
			entry === null ||
			entry.path === undefined ||
			(entry.path instanceof RegExp ? entry.path.test(record.path) : record.path.startsWith(entry.path));
		const at = state.script.findIndex(matches);
		const next = at < 0 ? undefined : state.script.splice(at, 1)[0];
		if (next?.silent) return; // never answers: the client's time limit ends it
		if (next?.lost) lose = true;
		else if (next) return send(next.status, next.body, next.headers);
		if (state.down) return send(503, { error: 'database-unavailable', message: 'The server is away' });

		if (url.pathname === '/health') return state.healthy ? send(200, { ok: true }) : send(503, { error: 'internal' });
		const token = /^Bearer (.+)$/.exec(req.headers.authorization ?? '')?.[1];
		const account = token ? state.tokens.get(token) : undefined;
		const input = record.body ?? {};
		if (url.pathname === '/auth/get-session')
			return send(200, account ? { user: state.users.get(account) ?? { id: account, email: null, name: '' } } : null);
		if (url.pathname === '/auth/email-otp/send-verification-otp' && req.method === 'POST') {
			if (state.captchaRequired && !req.headers['x-turnstile-token']) return send(400, { error: 'captcha-required' });
			state.codes.set(input.email, String(100000 + state.codes.size));
			return send(200, { success: true });
		}
		if (url.pathname === '/auth/sign-in/email-otp' && req.method === 'POST') {
			if (!state.codes.has(input.email) || state.codes.get(input.email) !== input.otp)
				return send(400, { code: 'INVALID_OTP', message: 'Invalid OTP' });
			state.codes.delete(input.email);
			const user = userByEmail(input.email);
			return send(200, { user }, { 'set-auth-token': newToken(user.id) });
		}
		if (url.pathname === '/desktop/exchange' && req.method === 'POST') {
			const challenge = state.browserCodes.get(input.code);
			if (challenge === undefined || challengeOf(String(input.verifier)) !== challenge)
				return send(400, { error: 'invalid-code' });
			state.browserCodes.delete(input.code);
			const user = state.users.get('acc-1');
			return send(200, { token: newToken(user.id), user });
		}
		if (url.pathname === '/auth/sign-out' && req.method === 'POST') {
			if (!account) return send(401, { error: 'unauthorized' });
			state.tokens.delete(token);
			return send(200, { success: true });
		}
		if (!account) return send(401, { error: 'unauthorized', message: 'Sign in first' });
		if (req.headers['x-account-id'] && req.headers['x-account-id'] !== account)
			return send(409, { error: 'account-changed' });
		if (url.pathname === '/export' && req.method === 'GET') {
			const rows = [...state.rows].map(([path, r]) => ({ path, ...r }));
			return send(200, { exportedAt: Date.parse('2026-12-16T10:00:00Z'), user: state.users.get(account), rows });
		}
		if (url.pathname === '/account' && req.method === 'DELETE') {
			state.users.delete(account);
			for (const [t, a] of state.tokens) if (a === account) state.tokens.delete(t);
			return send(204);
		}

		if (url.pathname === '/dashboard/summary' && req.method === 'GET') {
			if (state.summaryAnswers.length > 0) return send(200, state.summaryAnswers.shift());
			const answer = dashboardSummary(state, url.searchParams, account);
			if (answer.error) return send(400, { error: 'invalid-period', message: answer.error });
			const etag = `"${createHash('sha256').update(JSON.stringify(answer)).digest('hex').slice(0, 16)}"`;
			if (req.headers['if-none-match'] === etag) {
				res.writeHead(304, { ETag: etag });
				return res.end();
			}
			return send(200, answer, { ETag: etag });
		}

		if (url.pathname === '/production/summary' && req.method === 'GET') {
			const answer = productionSummary(state, url.searchParams);
			return answer.error ? send(400, { error: 'invalid-period', message: answer.error }) : send(200, answer);
		}

		if (answerLiveSessions(state, account, req, url, record.body, send)) return;
		const list = LISTED.exec(url.pathname);
		if (list && req.method === 'GET') {
			const prefix = `${url.pathname}/`;
			const character = url.searchParams.get('characterId');
			const finished = url.searchParams.get('state') === 'finished';
			const after = Number(url.searchParams.get('finishedFrom') ?? -Infinity);
			const before = Number(url.searchParams.get('finishedTo') ?? Infinity);
			const all = [...state.rows]
				.filter(
					([k, r]) =>
						k.startsWith(prefix) &&
						(!character || r.data?.characterId === character) &&
						(!finished ||
							(typeof r.data?.finishedAt === 'number' && r.data.finishedAt >= after && r.data.finishedAt < before))
				)
				.map(([k, r]) => ({ [nameOf(url.pathname)]: k.slice(prefix.length), version: r.version, ...r.data }));
			// Finished launches come newest first, as the history shows them.
			if (finished) all.sort((a, b) => b.finishedAt - a.finishedAt);
			const size = Math.min(state.pageSize, Number(url.searchParams.get('limit') ?? Infinity));
			const start = Number(url.searchParams.get('cursor') ?? 0);
			const items = all.slice(start, start + size);
			return send(200, { items, next: start + size < all.length ? String(start + size) : null });
		}
		const path = decodeURI(url.pathname);
		const launch = /^\/launched-crafts\/([^/]+)\/counters$/.exec(path)?.[1];
		if (launch !== undefined) {
			if (!state.rows.has(`/launched-crafts/${launch}`)) return send(404, { error: 'not-found' });
			const held = state.counters.get(launch) ?? {};
			if (req.method === 'PUT') {
				for (const [key, op] of Object.entries(input.counters ?? {}))
					held[key] = 'set' in op ? op.set : (held[key] ?? 0) + op.add;
				state.counters.set(launch, held);
			}
			return send(200, { counters: held });
		}
		const row = state.rows.get(path);
		const asked = /^"?(\d+)"?$/.exec(req.headers['if-match'] ?? '')?.[1];
		const named = (version, data) => ({
			[nameOf(path.slice(0, path.lastIndexOf('/')))]: path.split('/').pop(),
			version,
			...data
		});
		const current = () => (row ? named(row.version, row.data) : null);
		if (req.method === 'GET')
			return row ? send(200, current(), { ETag: `W/"${row.version}"` }) : send(404, { error: 'not-found' });
		if (req.method === 'PUT') {
			if (req.headers['if-none-match'] === '*' && row)
				return send(409, { error: 'version-conflict', current: current() });
			if (asked !== undefined && (!row || row.version !== Number(asked)))
				return send(409, { error: 'version-conflict', current: current() });
			const version = (row?.version ?? 0) + 1;
			state.rows.set(path, { version, data: record.body });
			return send(row ? 200 : 201, named(version, record.body), { ETag: `"${version}"` });
		}
		if (req.method === 'DELETE') {
			if (!row) return send(404, { error: 'not-found' });
			if (asked !== undefined && row.version !== Number(asked))
				return send(409, { error: 'version-conflict', current: current() });
			state.rows.delete(path);
			return send(204);
		}
		send(404, { error: 'not-found' });
	});
	await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
	return {
		origin: `http://127.0.0.1:${server.address().port}`,
		state,
		close: () =>
			new Promise((resolve) => {
				server.closeAllConnections?.();
				server.close(resolve);
			})
	};
}
