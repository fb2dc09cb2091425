import { createHash } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { startAccountApiFake } from '../../../../tests/fakes/account-api.js';
import { createAccountApi, type NativeSignIn } from './account-api';
import { AccountStore, BROWSER_SIGN_IN_MS, type AccountDeps } from './account-store.svelte';
import { isToken, TokenKeeper, type TokenStore } from './token-keeper';

interface Fake {
	origin: string;
	state: {
		codes: Map<string, string>;
		browserCodes: Map<string, string>;
		tokens: Map<string, string>;
		script: unknown[];
		users: Map<string, unknown>;
		requests: { path: string; body?: { email?: string } }[];
	};
	close(): Promise<void>;
}
let fake: Fake;
beforeAll(async () => {
	fake = await startAccountApiFake({ tokens: [] });
});
afterAll(() => fake.close());

function keychain(failure?: string) {
	const kept = new Map<string, string>();
	const store: TokenStore = {
		get: async (origin) => {
			if (failure) throw new Error(failure);
			return kept.get(origin) ?? null;
		},
		set: async (origin, token) => {
			if (failure) throw new Error(failure);
			kept.set(origin, token);
		},
		clear: async (origin) => void kept.delete(origin)
	};
	return { kept, store };
}

type Fetch = (url: string, init: RequestInit) => Promise<Response>;

/**
 * The desktop's native verification of a code: it sends the code, keeps the token of a good answer in the
 * keychain, and only then answers; `reached: false` is a reload before the request left, `answered: false`
 * a reload that loses the answer.
 */
function nativeSignIn(store: TokenStore, options: { reached?: boolean; answered?: boolean } = {}) {
	let done!: () => void;
	const finished = new Promise<void>((resolve) => (done = resolve));
	const never = new Promise<never>(() => {});
	const signIn: NativeSignIn = async (email, otp) => {
		if (options.reached === false) return (done(), never);
		const response = await fetch(`${fake.origin}/auth/sign-in/email-otp`, {
			method: 'POST',
			headers: { Accept: 'application/json', 'Content-Type': 'application/json' },
			body: JSON.stringify({ email, otp })
		});
		const token = response.headers.get('set-auth-token');
		const kept = response.ok && isToken(token);
		if (kept) await store.set(fake.origin, token);
		done();
		return options.answered === false ? never : { response, kept };
	};
	return { signIn, finished };
}

function setup(
	options: {
		failure?: string;
		now?: () => number;
		open?: AccountDeps['openInBrowser'];
		fetch?: Fetch;
		leaving?: () => boolean;
		signIn?: (store: TokenStore) => NativeSignIn;
	} = {}
) {
	const { kept, store } = keychain(options.failure);
	const tokens = new TokenKeeper(fake.origin, store);
	const opened: string[] = [];
	let flag = false;
	let verifying: { email: string; code: string } | null = null;
	const deps: AccountDeps = {
		api: createAccountApi({ origin: fake.origin, tokens, fetch: options.fetch, signIn: options.signIn?.(store) }),
		tokens,
		openInBrowser: options.open ?? (async (url) => void opened.push(url)),
		refresh: vi.fn(),
		toast: vi.fn(),
		recordUsage: vi.fn(),
		clearPending: vi.fn(async () => {}),
		saveJson: vi.fn(async () => 'saved'),
		flag: { get: () => flag, set: (on) => (flag = on) },
		verifying: { get: () => verifying, set: (value) => (verifying = value) },
		leaving: options.leaving,
		now: options.now
	};
	return { account: new AccountStore(deps), deps, kept, opened, tokens };
}

describe('sign-in with a one-time code', () => {
	it('sends a code, verifies it, keeps the token and reads the session after a restart', async () => {
		const { account, deps, kept, tokens } = setup();
		expect(await account.sendCode('  new.player@mail.example ')).toBe(true);
		expect(account.status).toBe('code-sent');
		const code = fake.state.codes.get('new.player@mail.example')!;
		expect(await account.verifyCode('new.player@mail.example', ` ${code} `)).toBe(true);
		expect(account.status).toBe('signed-in');
		expect(account.user).toMatchObject({ email: 'new.player@mail.example' });
		expect(kept.get(new URL(fake.origin).origin)).toMatch(/^token-/);
		expect(deps.recordUsage).toHaveBeenCalledWith('sign_in_done', { method: 'email' });
		expect(deps.refresh).toHaveBeenCalledTimes(1);
		// A new start reads the session with the kept token.
		const restarted = new AccountStore({
			...deps,
			api: createAccountApi({ origin: fake.origin, tokens: new TokenKeeper(fake.origin, { ...keychainOf(kept) }) })
		});
		await restarted.init();
		expect(restarted.status).toBe('signed-in');
		await tokens.clear();
	});

	it('ends signed in on the desktop after a reload during the verification, whether or not the server had used the code', async () => {
		const verifications = (email: string) =>
			fake.state.requests.filter((r) => r.path === '/auth/sign-in/email-otp' && r.body?.email === email).length;
		for (const reached of [false, true]) {
			const email = reached ? 'spent@mail.example' : 'reloaded@mail.example';
			let native!: ReturnType<typeof nativeSignIn>;
			const { account, deps, kept } = setup({
				signIn: (store) => (native = nativeSignIn(store, { reached, answered: false })).signIn,
				leaving: () => true
			});
			await account.sendCode(email);
			void account.verifyCode(email, fake.state.codes.get(email)!); // the page is reloaded before the answer comes
			await native.finished;
			expect([deps.flag.get(), kept.size]).toEqual([true, reached ? 1 : 0]);

			// The page after the reload: a keeper of its own over the same keychain, nothing in memory.
			const store = keychainOf(kept);
			const set = vi.spyOn(store, 'set');
			const tokens = new TokenKeeper(fake.origin, store);
			const toast = vi.fn();
			const refresh = vi.fn();
			const api = createAccountApi({ origin: fake.origin, tokens, signIn: nativeSignIn(store).signIn });
			const reloaded = new AccountStore({ ...deps, api, tokens, leaving: () => false, toast, refresh });
			await reloaded.init();
			expect(reloaded.status).toBe('signed-in');
			expect(reloaded.user?.email).toBe(email);
			expect(verifications(email)).toBe(1);
			expect(kept.size).toBe(1);
			expect(set).toHaveBeenCalledTimes(reached ? 0 : 1); // the native side's keeping, not written again
			expect([deps.flag.get(), deps.verifying!.get()]).toEqual([false, null]);
			expect(toast).toHaveBeenCalledWith('signedIn');
			expect(refresh).toHaveBeenCalledTimes(1);
			expect((await api.session())?.email).toBe(email);
		}
	});

	it('forgets the code of a verification that failed while the page stays', async () => {
		const offline: Fetch = async (url, init) =>
			url.endsWith('/auth/sign-in/email-otp') ? Promise.reject(new TypeError('Load failed')) : fetch(url, init);
		const { account, deps } = setup({ fetch: offline, leaving: () => false });
		await account.sendCode('stays@mail.example');
		expect(await account.verifyCode('stays@mail.example', fake.state.codes.get('stays@mail.example')!)).toBe(false);
		expect(account.error).toBe('offline');
		expect([deps.flag.get(), deps.verifying!.get()]).toEqual([false, null]);
	});

	it('maps wrong codes, bad addresses, rate limits and an unreachable server', async () => {
		const { account } = setup();
		expect(await account.sendCode('no-dot@example')).toBe(false);
		expect(account.error).toBe('invalid-email');
		await account.sendCode('a@mail.example');
		expect(await account.verifyCode('a@mail.example', '000')).toBe(false);
		expect(account.error).toBe('invalid-code');
		expect(account.busy).toBe(false);
		// The desktop's native verification passes the server's refusal on as it came.
		const desktop = setup({ signIn: (store) => nativeSignIn(store).signIn });
		expect(await desktop.account.verifyCode('a@mail.example', '000')).toBe(false);
		expect([desktop.account.error, desktop.kept.size]).toEqual(['invalid-code', 0]);
		fake.state.script.push({ status: 429, body: { error: 'rate-limited' }, headers: { 'Retry-After': '30' } });
		const before = Date.now();
		expect(await account.sendCode('a@mail.example')).toBe(false);
		expect(account.error).toBe('rate-limited');
		expect(account.retryAt).toBeGreaterThanOrEqual(before + 30000);
		const offline = new AccountStore({
			...setup().deps,
			api: createAccountApi({ origin: 'http://127.0.0.1:1', tokens: setup().tokens })
		});
		expect(await offline.sendCode('a@mail.example')).toBe(false);
		expect(offline.error).toBe('offline');
	});

	it('keeps the token in memory when the computer has no keychain, and says so once', async () => {
		const { account, deps } = setup({ failure: 'no-keychain: none here' });
		await account.sendCode('b@mail.example');
		await account.verifyCode('b@mail.example', fake.state.codes.get('b@mail.example')!);
		expect(account.tokenInMemory).toBe(true);
		expect(deps.toast).toHaveBeenCalledWith('tokenInMemory');
		// The session is still readable with the token held in memory.
		expect((await deps.api.session())?.email).toBe('b@mail.example');
	});
});

function keychainOf(kept: Map<string, string>): TokenStore {
	return {
		get: async (o) => kept.get(o) ?? null,
		set: async (o, t) => void kept.set(o, t),
		clear: async (o) => void kept.delete(o)
	};
}

describe('sign-in in the system browser', () => {
	it('exchanges the deep link code with the proof key, and ignores links it did not ask for', async () => {
		const { account, deps, opened } = setup();
		expect(await account.handleDeepLink('tqmanager://auth?code=x')).toBe(false); // nothing pending
		await account.signInWith('discord');
		expect(account.status).toBe('browser');
		const challenge = new URL(opened[0]).searchParams.get('challenge')!;
		expect(opened[0]).toMatch(/\/desktop\/discord\?challenge=/);
		fake.state.browserCodes.set('good-code', challenge);
		for (const link of [
			'not a url',
			'https://auth?code=good-code',
			'tqmanager://other?code=good-code',
			'tqmanager://auth',
			'tqmanager://auth?code='
		]) {
			expect(await account.handleDeepLink(link), link).toBe(false);
		}
		expect(account.status).toBe('browser');
		expect(await account.handleDeepLink('tqmanager://auth?code=good-code')).toBe(true);
		expect(account.status).toBe('signed-in');
		expect(deps.toast).toHaveBeenCalledWith('signedIn');
		expect(deps.recordUsage).toHaveBeenCalledWith('sign_in_done', { method: 'discord' });
	});

	it('forgets the sign-in on an invalid code, keeps it over a network failure, and expires it at 600 s', async () => {
		let t = 1_000_000;
		const { account, opened } = setup({ now: () => t });
		await account.signInWith('discord');
		fake.state.script.push({ status: 503, body: { error: 'internal' } });
		expect(await account.handleDeepLink('tqmanager://auth?code=c1')).toBe(false);
		expect(account.status).toBe('browser'); // a server failure keeps the pending sign-in
		expect(await account.handleDeepLink('tqmanager://auth?code=unknown')).toBe(false);
		expect(account.pendingBrowserSignIn).toBe(false);
		expect(account.error).toBe('social-failed');
		expect(await account.handleDeepLink('tqmanager://auth?code=unknown')).toBe(false);

		await account.signInWith('discord');
		fake.state.browserCodes.set('late', new URL(opened[1]).searchParams.get('challenge')!);
		t += BROWSER_SIGN_IN_MS;
		expect(await account.handleDeepLink('tqmanager://auth?code=late')).toBe(false);
		expect(account.error).toBe('flow-expired');
		expect(fake.state.browserCodes.has('late')).toBe(true); // never sent
	});

	it('makes a 64-character verifier whose SHA-256 is the challenge', async () => {
		const { account, opened } = setup();
		const spy = vi.spyOn(crypto, 'getRandomValues');
		await account.signInWith('discord');
		const bytes = spy.mock.results[0].value as Uint8Array;
		const verifier = Buffer.from(bytes).toString('base64url');
		spy.mockRestore();
		expect(verifier).toHaveLength(64);
		expect(new URL(opened[0]).searchParams.get('challenge')).toBe(
			createHash('sha256').update(verifier).digest('base64url')
		);
		await expect(account.signInWith('other' as never)).rejects.toThrow('Unknown sign-in provider: other');
	});
});

describe('sign-out, export and deletion', () => {
	async function signedIn() {
		const s = setup();
		await s.account.sendCode('c@mail.example');
		await s.account.verifyCode('c@mail.example', fake.state.codes.get('c@mail.example')!);
		return s;
	}

	it('signs out on the server, and locally on the desktop even when the server is away', async () => {
		const s = await signedIn();
		const token = await s.tokens.get();
		expect(await s.account.signOut()).toEqual({ signedOut: true, revoked: true });
		expect(fake.state.tokens.has(token!)).toBe(false);
		expect(s.account.status).toBe('signed-out');
		const away = await signedIn();
		fake.state.script.push({ status: 503, body: {} });
		expect(await away.account.signOut()).toEqual({ signedOut: true, revoked: false });
		expect(await away.tokens.get()).toBeNull();
		expect(away.account.error).toBeNull();
	});

	it('exports under the date of the export and deletes the account with its pending records', async () => {
		const s = await signedIn();
		expect(await s.account.exportAccount()).toBe('saved');
		expect(s.deps.saveJson).toHaveBeenCalledWith(
			'tq-manager-account-2026-12-16.json',
			expect.stringContaining('"exportedAt"')
		);
		const id = s.account.user!.id;
		expect(await s.account.deleteAccount()).toBe(true);
		expect(s.deps.clearPending).toHaveBeenCalledWith(id);
		expect(fake.state.users.has(id)).toBe(false);
		expect(s.account.status).toBe('signed-out');
	});
});
