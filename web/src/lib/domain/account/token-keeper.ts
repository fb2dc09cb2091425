/**
 * The session token of the account API, kept by the native token store per API origin, or in memory
 * when this computer cannot keep it safe (then the next start begins signed out).
 */
import { ShellError } from '$lib/platform/bridge/shell-error';

export const TOKEN_RULE = /^[\x21-\x7e]{1,2048}$/;
export const isToken = (value: unknown): value is string => typeof value === 'string' && TOKEN_RULE.test(value);

export interface TokenStore {
	get(origin: string): Promise<string | null>;
	set(origin: string, token: string): Promise<void>;
	clear(origin: string): Promise<void>;
}

const isNoKeychain = (error: unknown) => error instanceof ShellError && error.code === 'no-keychain';

export class TokenKeeper {
	#token: string | null = null;
	#loaded = false;
	#reading: Promise<string | null> | null = null;
	#memoryOnly = false;

	constructor(
		readonly origin: string,
		readonly store: TokenStore
	) {}

	get memoryOnly(): boolean {
		return this.#memoryOnly;
	}

	async get(): Promise<string | null> {
		if (this.#loaded || this.#memoryOnly) return this.#token;
		this.#reading ??= this.store.get(this.origin).then(
			(answer) => {
				this.#token = typeof answer === 'string' ? answer : null;
				this.#loaded = true;
				return this.#token;
			},
			(error) => {
				this.#reading = null;
				if (isNoKeychain(error)) {
					this.#memoryOnly = true;
					this.#loaded = true;
				} else console.error('Reading the session token from the keychain failed:', error);
				return this.#token;
			}
		);
		return this.#reading;
	}

	async set(token: string): Promise<'keychain' | 'memory'> {
		this.#token = token;
		this.#loaded = true;
		if (this.#memoryOnly) return 'memory';
		try {
			await this.store.set(this.origin, token);
			return 'keychain';
		} catch (error) {
			this.#memoryOnly = true;
			if (!isNoKeychain(error)) console.error('Saving the session token in the keychain failed:', error);
			return 'memory';
		}
	}

	/** Holds a token that the native side has already kept, without writing it again. */
	adopt(token: string): void {
		this.#token = token;
		this.#loaded = true;
	}

	async clear(): Promise<void> {
		this.#token = null;
		this.#loaded = true;
		if (this.#memoryOnly) return;
		try {
			await this.store.clear(this.origin);
		} catch (error) {
			if (isNoKeychain(error)) this.#memoryOnly = true;
			else console.error('Removing the session token from the keychain failed:', error);
		}
	}
}
