// The page built with the account API named, and the browser's requests to that API handed to the loopback
// fake with the CORS answers a real server gives.
import { fileURLToPath } from 'node:url';
import { TEST_SERVICES, buildFakeShellScript, buildWithServices, launchBrowser } from './browser.js';
import { startAccountApiFake } from './fakes/account-api.js';
import { startStaticServer } from './static-server.js';

export const ACCOUNT_BUILD = fileURLToPath(new URL('../build-services', import.meta.url));
export const ACCOUNT_API = TEST_SERVICES.VITE_ACCOUNT_API_ORIGIN;

const CORS = {
	'access-control-allow-methods': 'GET, POST, PUT, PATCH, DELETE',
	'access-control-allow-headers':
		'authorization, content-type, x-account-id, if-match, if-none-match, x-turnstile-token',
	'access-control-expose-headers': 'set-auth-token, etag, retry-after',
	// The web page (no desktop shell) sends its requests with the browser's credentials.
	'access-control-allow-credentials': 'true'
};

/**
 * The real build names no account API, which turns signing in off; this one is the shared test build that
 * names the services (tests/browser.js), skipped when its folder holds one of the same inputs.
 */
export async function buildWithAccount() {
	if (process.env.TQ_SKIP_ACCOUNT_BUILD) return;
	await buildWithServices();
}

/** Hands the context's requests to the account API to the fake, answering preflights as the server does. */
export function routeAccountApi(context, fake, pageOrigin) {
	return context.route(`${ACCOUNT_API}/**`, async (route) => {
		const request = route.request();
		const headers = { ...CORS, 'access-control-allow-origin': pageOrigin() };
		if (request.method() === 'OPTIONS') return route.fulfill({ status: 204, headers });
		const url = new URL(request.url());
		const { host: _host, 'content-length': _length, ...sent } = request.headers();
		const answer = await fetch(fake.origin + url.pathname + url.search, {
			method: request.method(),
			headers: sent,
			body: request.postDataBuffer() ?? undefined
		});
		return route.fulfill({
			status: answer.status,
			headers: { ...Object.fromEntries(answer.headers), ...headers },
			body: Buffer.from(await answer.arrayBuffer())
		});
	});
}

/**
 * What a signed-in browser test starts with: the account build served, the account API fake, Chromium with
 * its requests to the API handed to the fake, and the fake shell's script; `close()` stops all of it.
 */
export async function startAccountPage() {
	await buildWithAccount();
	const fake = await startAccountApiFake();
	const server = await startStaticServer(ACCOUNT_BUILD, { hosts: { connect: [ACCOUNT_API], frame: [], img: [] } });
	const browser = await launchBrowser();
	const fakeShellScript = await buildFakeShellScript();
	await routeAccountApi(browser.context, fake, () => server.origin);
	return {
		fake,
		server,
		browser,
		fakeShellScript,
		async close() {
			await browser.close();
			await server.close();
			await fake.close();
		}
	};
}
