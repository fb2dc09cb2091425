/**
 * A failure answered by the desktop program: the error code of a command or a shell component with its
 * message, or, for the failures that are sentences of their own ("Command Stop_capture not found", the
 * argument texts), no code and the sentence. The native side declares its codes in one table;
 * docs/shell-protocol.md lists them.
 */

/** The `error` member of a failed reply. */
export interface WireError {
	code: string | null;
	message: string;
}

export class ShellError extends Error {
	override readonly name = 'ShellError';
	readonly code: string | null;

	constructor(code: string | null, message: string) {
		super(message);
		this.code = code;
	}

	/** A reply's error as it came; anything else there is an "unknown-error" with nothing to say. */
	static fromReply(error: unknown): ShellError {
		if (error === null || typeof error !== 'object') return new ShellError('unknown-error', '');
		const { code, message } = error as Partial<WireError>;
		return new ShellError(typeof code === 'string' ? code : null, typeof message === 'string' ? message : '');
	}

	/** The failure as one text, the way the native log writes it: "code: message", the code alone, or the sentence. */
	get text(): string {
		if (this.code === null) return this.message;
		return this.message === '' ? this.code : `${this.code}: ${this.message}`;
	}

	override toString(): string {
		return this.text;
	}
}

/** What a failure says: a shell failure as its one text, another error by its message, any other value as text. */
export function failureText(error: unknown): string {
	if (error instanceof ShellError) return error.text;
	if (error instanceof Error) return error.message;
	return error === undefined || error === null ? '' : String(error);
}
