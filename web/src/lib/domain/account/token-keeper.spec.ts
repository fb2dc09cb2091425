import { afterEach, describe, expect, it, vi } from 'vitest';
import { ShellError } from '$lib/platform/bridge/shell-error';
import { isToken, TokenKeeper, type TokenStore } from './token-keeper';

afterEach(() => vi.restoreAllMocks());

function store(overrides: Partial<TokenStore> = {}): TokenStore & { calls: string[] } {
	const calls: string[] = [];
	return {
		calls,
		get: vi.fn(async () => (calls.push('get'), 'tok')),
		set: vi.fn(async () => void calls.push('set')),
		clear: vi.fn(async () => void calls.push('clear')),
		...overrides
	};
}

describe('TokenKeeper', () => {
	it('reads the native store once for callers arriving together', async () => {
		const s = store();
		const keeper = new TokenKeeper('https://api.example', s);
		expect(await Promise.all([keeper.get(), keeper.get()])).toEqual(['tok', 'tok']);
		expect(await keeper.get()).toBe('tok');
		expect(s.calls).toEqual(['get']);
	});

	it('switches to memory when there is no keychain, and reads again after another failure', async () => {
		const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
		const none = new TokenKeeper(
			'o',
			store({ get: async () => Promise.reject(new ShellError('no-keychain', '')), set: vi.fn() })
		);
		expect(await none.get()).toBeNull();
		expect(none.memoryOnly).toBe(true);
		expect(await none.set('t')).toBe('memory');
		expect(await none.get()).toBe('t');

		let fail = true;
		const flaky = new TokenKeeper(
			'o',
			store({ get: async () => (fail ? Promise.reject(new Error('locked')) : 'later') })
		);
		expect(await flaky.get()).toBeNull();
		expect(errors).toHaveBeenCalledWith('Reading the session token from the keychain failed:', expect.any(Error));
		fail = false;
		expect(await flaky.get()).toBe('later');
	});

	it('keeps a token in memory when writing it fails, and clears it everywhere', async () => {
		const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
		const s = store({ set: async () => Promise.reject(new Error('denied')) });
		const keeper = new TokenKeeper('o', s);
		expect(await keeper.set('abc')).toBe('memory');
		expect(errors).toHaveBeenCalledWith('Saving the session token in the keychain failed:', expect.any(Error));
		expect(await keeper.get()).toBe('abc');
		await keeper.clear();
		expect(await keeper.get()).toBeNull();
		const normal = store();
		const kept = new TokenKeeper('o', normal);
		expect(await kept.set('abc')).toBe('keychain');
		await kept.clear();
		expect(normal.calls).toEqual(['set', 'clear']);
	});

	it('accepts tokens of printable ASCII up to 2048 characters', () => {
		expect(['a', '!~', 'x'.repeat(2048)].every(isToken)).toBe(true);
		expect(['', 'a b', 'é', 'x'.repeat(2049), 7].some(isToken)).toBe(false);
	});
});
