// The page built with the account API named, and the browser's requests to that API handed to the loopback
// fake with the CORS answers a real server gives.
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const web = fileURLToPath(new URL('..', import.meta.url));
export const ACCOUNT_BUILD = fileURLToPath(new URL('../build-account', import.meta.url));
export const ACCOUNT_API = 'https://account-api.test';

const CORS = {
	'access-control-allow-methods': 'GET, POST, PUT, PATCH, DELETE',
	'access-control-allow-headers': 'authorization, content-type, x-account-id, if-match, if-none-match, x-turnstile-token',
	'access-control-expose-headers': 'set-auth-token, etag, retry-after'
};

/** The real build names no account API, which turns signing in off; the build is skipped when build-account holds one of the same inputs. */
export function buildWithAccount() {
	if (process.env.TQ_SKIP_ACCOUNT_BUILD) return Promise.resolve();
	return new Promise((resolve, reject) => {
		const child = spawn(process.execPath, ['scripts/page-build.mjs', '--logLevel', 'error'], {
			cwd: web,
			stdio: ['ignore', 'inherit', 'inherit'],
			env: { ...process.env, TQ_BUILD_DIR: 'build-account', VITE_ACCOUNT_API_ORIGIN: ACCOUNT_API }
		});
		child.once('exit', (code) => (code === 0 ? resolve() : reject(new Error(`The account build failed (${code})`))));
	});
}

/** Hands the context's requests to the account API to the fake, answering preflights as the server does. */
export function routeAccountApi(context, fake, pageOrigin) {
	return context.route(`${ACCOUNT_API}/**`, async (route) => {
		const request = route.request();
		const headers = { ...CORS, 'access-control-allow-origin': pageOrigin() };
		if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers });
		const url = new URL(request.url());
		const { host: _host, 'content-length': _length, ...sent } = request.headers();
		const answer = await fetch(fake.origin + url.pathname + url.search, { method: request.method(), headers: sent, body: request.postDataBuffer() ?? undefined });
		return route.fulfill({ status: answer.status, headers: { ...Object.fromEntries(answer.headers), ...headers }, body: Buffer.from(await answer.arrayBuffer()) });
	});
}
