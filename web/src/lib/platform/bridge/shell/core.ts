/**
 * Calls, channels and events over the shell's message passing. Every call gets exactly one reply, matched by
 * id, or gives up after its time limit; channels deliver their messages in index order whatever order they
 * arrive in.
 */
import {
	CHANNEL_REFERENCE_PREFIX,
	type CallEnvelope,
	type ChannelMessage,
	type EventMessage,
	type ReplyMessage,
	type ShellGlobal,
	type ShellMessage
} from './protocol';
import { ShellError } from '../shell-error';

function shellGlobal(): ShellGlobal | undefined {
	return typeof window === 'undefined' ? undefined : window.__TQ_SHELL__;
}

/** True inside the desktop program (the shell's global marker is set). */
export function hasShell(): boolean {
	return !!shellGlobal();
}

/** The label of the window this page runs in. */
export function currentWindowLabel(): string {
	return shellGlobal()?.window ?? 'main';
}

type Pending = {
	resolve: (value: unknown) => void;
	reject: (error: unknown) => void;
	timer: ReturnType<typeof setTimeout> | undefined;
};

/** How long a call waits for its reply before the page gives up on it. */
const CALL_TIME_LIMIT_MS = 60_000;
/**
 * Calls whose native side has a longer bound of its own wait longer: the HTTP client gives up on a request
 * after 120 s.
 */
const SLOW_CALL_TIME_LIMIT_MS = 150_000;
const SLOW_CALLS = new Set(['plugin:http|fetch', 'auth_email_sign_in', 'check_tqdp_upload']);
/**
 * Calls that wait on the user (a message box, the save dialog, the keyring's unlock prompt) wait as long as
 * the user takes.
 */
const USER_WAITS = new Set([
	'plugin:dialog|message',
	'save_text_file',
	'save_png_file',
	'auth_token_get',
	'auth_token_set',
	'auth_token_clear'
]);

/** The time limit of a command's calls in milliseconds, or null when it waits on the user. */
function callTimeLimit(command: string): number | null {
	if (USER_WAITS.has(command)) return null;
	return SLOW_CALLS.has(command) ? SLOW_CALL_TIME_LIMIT_MS : CALL_TIME_LIMIT_MS;
}

/** The failure of a call that got no reply in time, in the form of the native side's failures. */
function noReply(command: string, limitMs: number): ShellError {
	const seconds = Math.round(limitMs / 1000);
	return new ShellError('no-reply', `The desktop program did not answer ${command} within ${seconds} s.`);
}

let nextCallId = 1;
const pendingCalls = new Map<number, Pending>();
const channels = new Map<number, Channel<unknown>>();
const eventListeners = new Map<string, Set<(payload: unknown) => void>>();
let installedOn: ShellGlobal | undefined;

function attach(): ShellGlobal {
	const shell = shellGlobal();
	if (!shell) throw new Error('The desktop shell is not available.');
	if (installedOn !== shell) {
		installedOn = shell;
		shell.receive = receive;
		const waiting = shell.pending?.splice(0) ?? [];
		for (const text of waiting) receive(text);
	}
	return shell;
}

// Attach at once so that messages the shell queued before the page started are handled.
if (shellGlobal()) attach();

function rethrowOutside(error: unknown) {
	setTimeout(() => {
		throw error;
	}, 0);
}

/** Entry point for every message of the shell. Unknown or malformed messages are ignored. */
export function receive(text: string) {
	let message: ShellMessage;
	try {
		message = JSON.parse(text) as ShellMessage;
	} catch {
		return;
	}
	if (!message || typeof message !== 'object') return;
	if (message.kind === 'reply') onReply(message);
	else if (message.kind === 'channel') channels.get(message.channel)?.deliver(message);
	else if (message.kind === 'event') onEvent(message);
}

function onReply(message: ReplyMessage) {
	const pending = pendingCalls.get(message.id);
	if (!pending) return;
	pendingCalls.delete(message.id);
	clearTimeout(pending.timer);
	if (message.ok) pending.resolve(message.payload ?? null);
	else pending.reject(ShellError.fromReply(message.error));
}

function onEvent(message: EventMessage) {
	const listeners = eventListeners.get(message.event);
	if (!listeners) return;
	for (const listener of [...listeners]) {
		try {
			listener(message.payload);
		} catch (error) {
			rethrowOutside(error);
		}
	}
}

function send(envelope: Omit<CallEnvelope, 'id'>): Promise<unknown> {
	let shell: ShellGlobal;
	try {
		shell = attach();
	} catch (error) {
		return Promise.reject(error);
	}
	const id = nextCallId++;
	const limit = callTimeLimit(envelope.command);
	return new Promise((resolve, reject) => {
		// A reply that comes after the limit finds no call waiting and is dropped.
		const timer =
			limit === null
				? undefined
				: setTimeout(() => {
						if (pendingCalls.delete(id)) reject(noReply(envelope.command, limit));
					}, limit);
		pendingCalls.set(id, { resolve, reject, timer });
		try {
			shell.post(JSON.stringify({ id, ...envelope }));
		} catch (error) {
			pendingCalls.delete(id);
			clearTimeout(timer);
			reject(error);
		}
	});
}

/**
 * Calls a command with named JSON arguments and resolves to its JSON result. A failed command rejects with
 * a `ShellError` carrying its code and message as the program sent them.
 */
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
	return send({ command, args }) as Promise<T>;
}

function toBase64(bytes: Uint8Array): string {
	let binary = '';
	const step = 0x8000;
	for (let i = 0; i < bytes.length; i += step) {
		binary += String.fromCharCode(...bytes.subarray(i, i + step));
	}
	return btoa(binary);
}

export function fromBase64(text: string): Uint8Array<ArrayBuffer> {
	const binary = atob(text);
	const bytes = new Uint8Array(new ArrayBuffer(binary.length));
	for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
	return bytes;
}

/** Calls a command whose input is a raw byte body with request headers instead of named arguments. */
export function invokeRaw<T = unknown>(
	command: string,
	body: Uint8Array | ArrayBuffer,
	headers: Record<string, string> = {}
): Promise<T> {
	const bytes = body instanceof Uint8Array ? body : new Uint8Array(body);
	return send({ command, raw: { body: toBase64(bytes), headers } }) as Promise<T>;
}

/** Listens to a shell event; resolves to the function that stops listening. */
export async function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void> {
	let listeners = eventListeners.get(event);
	const first = !listeners;
	if (!listeners) {
		listeners = new Set();
		eventListeners.set(event, listeners);
	}
	const listener = handler as (payload: unknown) => void;
	listeners.add(listener);
	if (first) {
		try {
			await invoke('plugin:event|listen', { event, window: currentWindowLabel() });
		} catch (error) {
			listeners.delete(listener);
			if (listeners.size === 0) eventListeners.delete(event);
			throw error;
		}
	}
	return () => {
		const set = eventListeners.get(event);
		if (!set || !set.delete(listener)) return;
		if (set.size === 0) {
			eventListeners.delete(event);
			invoke('plugin:event|unlisten', { event, window: currentWindowLabel() }).catch(() => {});
		}
	};
}

let nextChannelId = 1;

/**
 * An ordered message channel created by the page and passed to a command as an argument. The shell sends
 * {channel, index, payload}; a message that arrives early waits for its predecessors, and an end marker
 * closes the channel once every earlier message has been delivered.
 */
export class Channel<T = unknown> {
	readonly id: number;
	onmessage: (message: T) => void;
	#next = 0;
	#waiting = new Map<number, ChannelMessage>();
	#endAt: number | null = null;
	#closed = false;

	constructor(onmessage: (message: T) => void = () => {}) {
		this.id = nextChannelId++;
		this.onmessage = onmessage;
		channels.set(this.id, this as Channel<unknown>);
	}

	get closed(): boolean {
		return this.#closed;
	}

	/** Serialised as a reference inside call arguments. */
	toJSON(): string {
		return `${CHANNEL_REFERENCE_PREFIX}${this.id}`;
	}

	/** Hands one shell message to the channel (called by the message dispatcher). */
	deliver(message: ChannelMessage) {
		if (this.#closed || !Number.isInteger(message.index) || message.index < this.#next) return;
		if (message.end) {
			this.#endAt = this.#endAt === null ? message.index : Math.min(this.#endAt, message.index);
		} else {
			this.#waiting.set(message.index, message);
		}
		this.#drain();
	}

	/** Stops delivery and forgets the channel. */
	close() {
		this.#closed = true;
		this.#waiting.clear();
		channels.delete(this.id);
	}

	#drain() {
		while (!this.#closed) {
			if (this.#endAt !== null && this.#next >= this.#endAt) {
				this.close();
				return;
			}
			const message = this.#waiting.get(this.#next);
			if (!message) return;
			this.#waiting.delete(this.#next);
			this.#next++;
			try {
				this.onmessage(message.payload as T);
			} catch (error) {
				rethrowOutside(error);
			}
		}
	}
}

/** Test hook: forgets every pending call, channel and listener. */
export function resetShellState() {
	for (const pending of pendingCalls.values()) clearTimeout(pending.timer);
	pendingCalls.clear();
	channels.clear();
	eventListeners.clear();
	installedOn = undefined;
}
