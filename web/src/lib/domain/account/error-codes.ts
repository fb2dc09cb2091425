/** What the sign-in steps show for a failure: one code per kind of failure, with its message key. */
import { CloudError } from '$lib/domain/account/client';

export type AccountErrorCode =
	| 'offline'
	| 'rate-limited'
	| 'invalid-email'
	| 'invalid-code'
	| 'code-expired'
	| 'too-many-attempts'
	| 'flow-expired'
	| 'social-failed'
	| 'signed-out'
	| 'server-error'
	| 'refused'
	| 'unexpected'
	| 'captcha-required'
	| 'captcha-failed'
	| 'captcha-unavailable';

const SERVER_CODES: Record<string, AccountErrorCode> = {
	INVALID_OTP: 'invalid-code',
	OTP_EXPIRED: 'code-expired',
	TOO_MANY_ATTEMPTS: 'too-many-attempts',
	INVALID_EMAIL: 'invalid-email'
};

export function accountErrorCode(error: unknown): AccountErrorCode {
	if (!(error instanceof CloudError)) {
		console.error('An account request failed:', error);
		return 'unexpected';
	}
	if (error.status === 0) return 'offline';
	if (error.code === 'captcha-required' || error.code === 'captcha-failed' || error.code === 'captcha-unavailable')
		return error.code;
	if (error.status === 429) return 'rate-limited';
	if (error.status === 401) return 'signed-out';
	if (error.status >= 500) return 'server-error';
	return SERVER_CODES[error.code] ?? 'refused';
}

/** The message key of a code, under the "account" messages. */
export const accountErrorKey = (code: AccountErrorCode) => `account.errors.${code}`;

/** "a@b.c": something, one at sign, something, a dot, something; no blanks. */
export const isEmailAddress = (text: string) => /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(text);
