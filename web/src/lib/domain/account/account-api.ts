/** The sign-in requests of the account API: one-time codes, the browser sign-in's exchange, the session and the account itself. */
import { CloudClient, CloudError, type AuthMode } from '$lib/domain/account/client';
import * as v from 'valibot';
import { readOrNull, wholeNumber } from '$lib/platform/schemas';
import { readUser, userSchema, type User } from './answers';
import { isToken, type TokenKeeper } from './token-keeper';

export { readUser, type User };

export const SIGN_IN_PROVIDERS = ['discord'] as const;
export type SignInProvider = (typeof SIGN_IN_PROVIDERS)[number];
const EXPORT_TIMEOUT_MS = 300000;

const userOfBody = (body: unknown) => readOrNull(v.object({ user: userSchema }), body)?.user ?? null;

/** The account's export: the whole answer, once it names its time and its user. */
const exportSchema = v.looseObject({ exportedAt: wholeNumber, user: userSchema });

const exchangeSchema = v.object({ token: v.custom<string>(isToken), user: userSchema });

export interface AccountApi {
	readonly origin: string;
	sendCode(email: string, captchaToken?: string | null): Promise<void>;
	/** `kept`: the token is already in the native store (the desktop's own verification). */
	verifyCode(email: string, otp: string): Promise<{ user: User; token: string | null; kept: boolean }>;
	session(): Promise<User | null>;
	signOut(): Promise<void>;
	exportAccount(): Promise<Record<string, unknown> & { exportedAt: number }>;
	deleteAccount(): Promise<void>;
	exchange(code: string, verifier: string): Promise<{ user: User; token: string }>;
	desktopSignInUrl(provider: SignInProvider, challenge: string): string;
}

/** The verification of an e-mail code made by the native side, which keeps the token before it answers. */
export type NativeSignIn = (email: string, otp: string) => Promise<{ response: Response; kept: boolean }>;

/**
 * With a token keeper (the desktop) the token goes as a bearer token; without one, the browser's cookies.
 * With `signIn` (the desktop) the code's verification is made natively, so that a reload meanwhile does not
 * lose the token that only its answer holds.
 */
export function createAccountApi(options: {
	origin: string;
	tokens?: TokenKeeper;
	fetch?: (url: string, init: RequestInit) => Promise<Response>;
	signIn?: NativeSignIn;
}): AccountApi {
	const auth: AuthMode = options.tokens ? { mode: 'bearer', token: () => options.tokens!.get() } : { mode: 'cookie' };
	const client = new CloudClient({ origin: options.origin, auth, fetch: options.fetch });
	const call = <T>(method: string, path: string, extra: Parameters<CloudClient['call']>[2] = {}, through = client) =>
		through.call<T>(method, path, { hooks: false, retries: 0, ...extra } as never);
	const desktop = !!options.tokens;

	return {
		origin: client.origin,
		async sendCode(email, captchaToken) {
			await call('POST', '/auth/email-otp/send-verification-otp', {
				body: { email, type: 'sign-in' },
				headers: captchaToken ? { 'X-Turnstile-Token': captchaToken } : {}
			});
		},
		async verifyCode(email, otp) {
			let header: string | null = null;
			let kept = false;
			// The native answer goes through the same checks as one the page fetched itself.
			const signIn = options.signIn;
			const through = signIn
				? new CloudClient({
						origin: options.origin,
						auth,
						fetch: (_url, init) =>
							new Promise<Response>((resolve, reject) => {
								// The time limit ends the wait; the native side still keeps a token that comes later.
								init.signal?.addEventListener('abort', () => reject(new Error('aborted')), { once: true });
								signIn(email, otp).then((answer) => {
									kept = answer.kept;
									resolve(answer.response);
								}, reject);
							})
					})
				: client;
			const user = await call<User>(
				'POST',
				'/auth/sign-in/email-otp',
				{
					body: { email, otp },
					reader: userOfBody,
					onResponse: (r: Response) => (header = r.headers.get('set-auth-token'))
				} as never,
				through
			);
			const token: string | null = header;
			if (desktop && !isToken(token))
				throw new CloudError(200, 'bad-answer', 'Unexpected answer to POST /auth/sign-in/email-otp');
			return { user, token: isToken(token) ? token : null, kept: kept && isToken(token) };
		},
		async session() {
			const answer = await call<{ user: User | null }>('GET', '/auth/get-session', {
				reader: (body: unknown) =>
					body === null || body === undefined ? { user: null } : userOfBody(body) ? { user: userOfBody(body) } : null
			} as never);
			return answer.user;
		},
		async signOut() {
			await call('POST', '/auth/sign-out', {});
		},
		async exportAccount() {
			return call('GET', '/export', {
				timeoutMs: EXPORT_TIMEOUT_MS,
				reader: (body: unknown) => (v.is(exportSchema, body) ? body : null)
			} as never);
		},
		async deleteAccount() {
			await call('DELETE', '/account', {});
		},
		async exchange(code, verifier) {
			return call('POST', '/desktop/exchange', {
				body: { code, verifier },
				reader: (body: unknown) => readOrNull(exchangeSchema, body)
			} as never);
		},
		desktopSignInUrl(provider, challenge) {
			const url = new URL(`${client.origin}/desktop/${encodeURIComponent(provider)}`);
			url.searchParams.set('challenge', challenge);
			return url.toString();
		}
	};
}
