/**
 * The envelopes that travel between the page and the native desktop shell. docs/shell-protocol.md at the
 * root of the repository describes the contract for the native side.
 *
 * Page to shell: `window.__TQ_SHELL__.post(text)` with the JSON text of a `CallEnvelope`; the shell's `post`
 * hands it to the shell's own script world, so the page never touches `window.webkit` itself.
 * Shell to page: `window.__TQ_SHELL__.receive(text)` with the JSON text of a `ShellMessage`; the shell
 * passes the text as a string argument, so no payload is ever spliced into script source.
 */
import type { WireError } from '../shell-error';

export const SHELL_PROTOCOL = 1;

/** How a channel created by the page is named inside a call's arguments. */
export const CHANNEL_REFERENCE_PREFIX = 'tq-channel:';

export interface CallEnvelope {
	id: number;
	command: string;
	/** Named JSON arguments (lower camel case keys). */
	args?: Record<string, unknown>;
	/** A raw-body call carries its bytes as standard base64 and its request headers instead of `args`. */
	raw?: { body: string; headers: Record<string, string> };
}

export interface ReplyMessage {
	kind: 'reply';
	id: number;
	ok: boolean;
	payload?: unknown;
	/** The failure when `ok` is false: its code (null for a sentence of its own) and its message. */
	error?: WireError;
}

export interface ChannelMessage {
	kind: 'channel';
	channel: number;
	index: number;
	payload?: unknown;
	/** Closes the channel once every message with a lower index has been delivered. */
	end?: boolean;
}

export interface EventMessage {
	kind: 'event';
	event: string;
	payload?: unknown;
}

export type ShellMessage = ReplyMessage | ChannelMessage | EventMessage;

/** The global the shell installs before any page script runs. Its presence marks the desktop program. */
export interface ShellGlobal {
	protocol: number;
	/** Label of the window this page is shown in ("main"). */
	window: string;
	post(text: string): void;
	/** Set by the page; messages that arrive earlier wait in `pending`. */
	receive?: (text: string) => void;
	pending?: string[];
}

declare global {
	interface Window {
		__TQ_SHELL__?: ShellGlobal;
	}
}

/** Well-known event names. */
export const EVENTS = {
	resized: 'window://resized',
	closeRequested: 'window://close-requested',
	deepLink: 'deep-link://new-url'
} as const;
