/**
 * Who is signed in to the maker's account and the sign-in steps: a one-time code by e-mail, or the system
 * browser, whose deep link hands back a code that is exchanged with the proof key for a session token.
 */
import { CloudError } from '$lib/domain/account/client';
import type { AccountApi, SignInProvider, User } from './account-api';
import { SIGN_IN_PROVIDERS } from './account-api';
import { accountErrorCode, isEmailAddress, type AccountErrorCode } from './error-codes';
import { challengeOf, makeVerifier } from './pkce';
import type { TokenKeeper } from './token-keeper';

export type AccountStatus = 'unknown' | 'signed-out' | 'signed-in' | 'code-sent' | 'browser';
export const BROWSER_SIGN_IN_MS = 600000;
export const SIGNING_IN_FLAG = 'tq-manager/signing-in';
/** The address and code of an e-mail sign-in being verified on the desktop, kept only while it runs. */
export const VERIFYING_KEY = 'tq-manager/signing-in-code';

export interface Verifying {
	email: string;
	code: string;
}

export type AccountToast = 'signedIn' | 'signInFailed' | 'tokenInMemory';

export interface AccountDeps {
	api: AccountApi;
	tokens?: TokenKeeper;
	openInBrowser: (url: string) => Promise<void>;
	/** Re-reads who is signed in for the account's data. */
	refresh: () => void | Promise<void>;
	toast: (which: AccountToast) => void;
	recordUsage: (event: string, data: Record<string, unknown>) => void;
	/** Removes the records an account left waiting for upload. */
	clearPending: (account: string) => Promise<void>;
	saveJson: (name: string, text: string) => Promise<string>;
	flag: { get(): boolean; set(on: boolean): void };
	/**
	 * Where the desktop keeps the code being verified across a reload: its token comes only in the
	 * verification's answer, which a reload loses, so the verification is made again after it.
	 */
	verifying?: { get(): Verifying | null; set(value: Verifying | null): void };
	/** Whether the page is going away (a reload): a request it cuts short has not failed. */
	leaving?: () => boolean;
	now?: () => number;
	makeVerifier?: () => string;
}

export function sessionFlag(
	storage: () => Storage | undefined = () => (typeof sessionStorage === 'undefined' ? undefined : sessionStorage)
) {
	return {
		get: () => {
			try {
				return storage()?.getItem(SIGNING_IN_FLAG) === '1';
			} catch {
				return false;
			}
		},
		set: (on: boolean) => {
			try {
				if (on) storage()?.setItem(SIGNING_IN_FLAG, '1');
				else storage()?.removeItem(SIGNING_IN_FLAG);
			} catch {
				// A tab without session storage completes the sign-in without the reload guard.
			}
		}
	};
}

/** Whether the page is being left: set when it is hidden for good, cleared when it is shown again from the history. */
export function pageLeaving(
	target: Pick<Window, 'addEventListener'> | undefined = typeof window === 'undefined' ? undefined : window
): () => boolean {
	let leaving = false;
	target?.addEventListener('pagehide', () => (leaving = true));
	target?.addEventListener('pageshow', () => (leaving = false));
	return () => leaving;
}

export function sessionVerifying(
	storage: () => Storage | undefined = () => (typeof sessionStorage === 'undefined' ? undefined : sessionStorage)
) {
	return {
		get: (): Verifying | null => {
			try {
				const value = JSON.parse(storage()?.getItem(VERIFYING_KEY) ?? 'null') as Partial<Verifying> | null;
				return value && typeof value.email === 'string' && typeof value.code === 'string'
					? { email: value.email, code: value.code }
					: null;
			} catch {
				return null;
			}
		},
		set: (value: Verifying | null) => {
			try {
				if (value) storage()?.setItem(VERIFYING_KEY, JSON.stringify(value));
				else storage()?.removeItem(VERIFYING_KEY);
			} catch {
				// Without session storage a reload during the verification ends signed out.
			}
		}
	};
}

export class AccountStore {
	user = $state<User | null>(null);
	status = $state<AccountStatus>('unknown');
	busy = $state(false);
	error = $state<AccountErrorCode | null>(null);
	retryAt = $state<number | null>(null);
	codeEmail = $state<string | null>(null);
	tokenInMemory = $state(false);

	readonly #deps: AccountDeps;
	readonly #now: () => number;
	#pending: { verifier: string; startedAt: number } | null = null;
	#init: Promise<void> | null = null;

	constructor(deps: AccountDeps) {
		this.#deps = deps;
		this.#now = deps.now ?? Date.now;
	}

	get pendingBrowserSignIn(): boolean {
		return this.#pending !== null;
	}

	#statusFromUser() {
		this.status = this.user ? 'signed-in' : 'signed-out';
	}

	/** One guarded step: busy while it runs, the failure mapped to `error`. */
	async #step<T>(run: () => Promise<T>): Promise<{ ok: true; value: T } | { ok: false; error: unknown }> {
		this.busy = true;
		this.error = null;
		this.retryAt = null;
		try {
			return { ok: true, value: await run() };
		} catch (error) {
			this.error = accountErrorCode(error);
			if (this.error === 'rate-limited' && error instanceof CloudError && error.retryAfterMs !== null)
				this.retryAt = this.#now() + error.retryAfterMs;
			return { ok: false, error };
		} finally {
			this.busy = false;
		}
	}

	async #keepToken(token: string | null, kept = false) {
		if (!token || !this.#deps.tokens) return;
		if (kept) this.#deps.tokens.adopt(token);
		else if ((await this.#deps.tokens.set(token)) === 'memory' && !this.tokenInMemory) {
			this.tokenInMemory = true;
			this.#deps.toast('tokenInMemory');
		}
	}

	#signedIn(user: User) {
		this.user = user;
		this.status = 'signed-in';
	}

	init(): Promise<void> {
		this.#init ??= this.#runInit().catch((error) => {
			this.#init = null;
			throw error;
		});
		return this.#init;
	}

	async #runInit() {
		const flag = this.#deps.flag;
		const step = await this.#step(() => this.#deps.api.session());
		if (!step.ok) {
			if (flag.get()) {
				flag.set(false);
				this.#deps.verifying?.set(null);
				await this.#deps.refresh();
			}
			this.#init = null;
			return;
		}
		this.user = step.value;
		this.#statusFromUser();
		if (!flag.get()) return;
		// On the desktop the token of a verification cut short by the reload never arrived: verify again.
		const verifying = this.#deps.tokens ? this.#deps.verifying?.get() : null;
		if (!this.user && verifying) {
			if (await this.verifyCode(verifying.email, verifying.code)) this.#deps.toast('signedIn');
			else {
				this.#deps.toast('signInFailed');
				await this.#deps.refresh();
			}
			return;
		}
		this.#deps.verifying?.set(null);
		if (this.user) {
			this.#deps.recordUsage('sign_in_done', { method: 'email' });
			this.#deps.toast('signedIn');
		} else if (this.error) this.#deps.toast('signInFailed');
		flag.set(false);
		await this.#deps.refresh();
	}

	async sendCode(email: string, captchaToken?: string | null): Promise<boolean> {
		const address = email.trim();
		if (!isEmailAddress(address)) {
			this.error = 'invalid-email';
			return false;
		}
		const step = await this.#step(() => this.#deps.api.sendCode(address, captchaToken));
		if (!step.ok) return false;
		this.codeEmail = address;
		this.status = 'code-sent';
		return true;
	}

	async verifyCode(email: string, code: string): Promise<boolean> {
		this.#deps.flag.set(true);
		if (this.#deps.tokens) this.#deps.verifying?.set({ email, code });
		const step = await this.#step(() => this.#deps.api.verifyCode(email.trim(), code.trim()));
		// Cut short by a reload: the flag and the code stay, so that the page after it completes the sign-in.
		if (!step.ok && this.#deps.leaving?.()) return false;
		this.#deps.verifying?.set(null);
		if (!step.ok) {
			this.#deps.flag.set(false);
			return false;
		}
		await this.#keepToken(step.value.token, step.value.kept);
		this.codeEmail = null;
		this.#signedIn(step.value.user);
		this.#deps.recordUsage('sign_in_done', { method: 'email' });
		this.#deps.flag.set(false);
		await this.#deps.refresh();
		return true;
	}

	async signInWith(provider: SignInProvider): Promise<void> {
		if (!SIGN_IN_PROVIDERS.includes(provider)) throw new Error(`Unknown sign-in provider: ${provider}`);
		const verifier = (this.#deps.makeVerifier ?? makeVerifier)();
		this.#pending = { verifier, startedAt: this.#now() };
		try {
			await this.#deps.openInBrowser(this.#deps.api.desktopSignInUrl(provider, await challengeOf(verifier)));
			this.status = 'browser';
		} catch (error) {
			this.#pending = null;
			this.error = accountErrorCode(error);
		}
	}

	/** Completes a browser sign-in from its "tqmanager://auth?code=..." link; false for any other link. */
	async handleDeepLink(text: string): Promise<boolean> {
		let url: URL;
		try {
			url = new URL(text);
		} catch {
			return false;
		}
		const code = url.searchParams.get('code');
		if (url.protocol !== 'tqmanager:' || url.hostname !== 'auth' || !this.#pending || !code) return false;
		if (this.#now() - this.#pending.startedAt >= BROWSER_SIGN_IN_MS) {
			this.#pending = null;
			this.error = 'flow-expired';
			this.#statusFromUser();
			this.#deps.toast('signInFailed');
			return false;
		}
		const { verifier } = this.#pending;
		const step = await this.#step(() => this.#deps.api.exchange(code, verifier));
		if (step.ok) {
			this.#pending = null;
			await this.#keepToken(step.value.token);
			this.#signedIn(step.value.user);
			this.#deps.recordUsage('sign_in_done', { method: 'discord' });
			this.#deps.toast('signedIn');
			await this.#deps.refresh();
			return true;
		}
		if (step.error instanceof CloudError && step.error.code === 'invalid-code') this.#pending = null;
		if (!this.#pending) {
			if (this.error === 'refused') this.error = 'social-failed';
			this.#statusFromUser();
			this.#deps.toast('signInFailed');
		}
		return false;
	}

	cancel(): void {
		this.#pending = null;
		this.codeEmail = null;
		this.error = null;
		this.#statusFromUser();
	}

	async signOut(): Promise<{ signedOut: boolean; revoked: boolean }> {
		let revoked = false;
		const step = await this.#step(() => this.#deps.api.signOut());
		if (step.ok || (step.error instanceof CloudError && step.error.status === 401)) {
			revoked = true;
			this.error = null;
		}
		let signedOut = revoked;
		if (this.#deps.tokens) {
			this.error = null;
			await this.#deps.tokens.clear();
			this.tokenInMemory = false;
			signedOut = true;
		}
		if (signedOut) this.user = null;
		this.#statusFromUser();
		// The tab's data is reloaded behind the notice: that reload first waits for a copy into the account
		// that may still be under way, and the user must not wait for it to learn they are signed out.
		if (signedOut)
			void Promise.resolve(this.#deps.refresh()).catch((error) =>
				console.error('Refreshing after signing out failed:', error)
			);
		return { signedOut, revoked };
	}

	async exportAccount(): Promise<string | null> {
		const step = await this.#step(() => this.#deps.api.exportAccount());
		if (!step.ok) return null;
		const date = new Date(step.value.exportedAt).toISOString().slice(0, 10);
		try {
			const result = await this.#deps.saveJson(`tq-manager-account-${date}.json`, JSON.stringify(step.value, null, 2));
			if (result !== 'cancelled') this.#deps.recordUsage('export_done', {});
			return result;
		} catch (error) {
			console.error('Saving the account export failed:', error);
			return null;
		}
	}

	async deleteAccount(): Promise<boolean> {
		const account = this.user?.id ?? null;
		const step = await this.#step(() => this.#deps.api.deleteAccount());
		if (!step.ok) return false;
		await this.#deps.tokens?.clear();
		this.user = null;
		this.status = 'signed-out';
		if (account) await this.#deps.clearPending(account);
		await this.#deps.refresh();
		return true;
	}
}
