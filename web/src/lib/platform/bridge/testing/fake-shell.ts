/**
 * A fake desktop shell that speaks the page's shell protocol: scripted answers per command, events and
 * channel messages sent to the page (in or out of order), and a record of every call. Used by the unit
 * tests and, bundled as a classic script, by the browser tests.
 */
import {
	CHANNEL_REFERENCE_PREFIX,
	SHELL_PROTOCOL,
	type CallEnvelope,
	type ShellGlobal,
	type ShellMessage
} from '../shell/protocol';
import type { WireError } from '../shell-error';

export interface RecordedCall {
	id: number;
	command: string;
	args: Record<string, unknown>;
	raw?: { body: string; headers: Record<string, string> };
}

/** An answer: a value, or a function of the call; a thrown error or rejection becomes a failure reply. */
export type Script = unknown | ((args: Record<string, unknown>, call: RecordedCall) => unknown);

export class ShellFailure {
	constructor(readonly error: WireError) {}
}

/**
 * Makes a scripted command fail with this code and message (`failWith('already-running', 'Capture is
 * already running.')`), or, with a null code, with a sentence of its own.
 */
export function failWith(code: string | null, message = ''): ShellFailure {
	return new ShellFailure({ code, message });
}

interface StoreFileState {
	path: string;
	data: Map<string, unknown>;
	saved: Map<string, unknown>;
}

/** What the fake local store keeps its values in: a map by default, a page's storage in the browser tests. */
export type LocalStoreBacking = Pick<Storage, 'getItem' | 'setItem' | 'removeItem' | 'key' | 'length'>;

export interface FakeShellOptions {
	window?: string;
	/** Answers are delivered after this many milliseconds (0: on the next task). */
	latencyMs?: number;
	/** Where the local store's values live (so that a browser test's reload finds them again). */
	localStore?: LocalStoreBacking;
}

const LOCAL_KEY = /^[A-Za-z0-9\-_/:.]{1,200}$/;
const LOCAL_PREFIX = /^[A-Za-z0-9\-_/:.]{0,200}$/;
const MAX_LOCAL_VALUE = 8 * 1024 * 1024;
const MAX_LOCAL_WRITE = 64 * 1024 * 1024;

function mapBacking(): LocalStoreBacking {
	const map = new Map<string, string>();
	return {
		get length() {
			return map.size;
		},
		key: (i: number) => [...map.keys()][i] ?? null,
		getItem: (key: string) => map.get(key) ?? null,
		setItem: (key: string, value: string) => void map.set(key, value),
		removeItem: (key: string) => void map.delete(key)
	};
}

export class FakeShell {
	readonly calls: RecordedCall[] = [];
	readonly scripts = new Map<string, Script>();
	readonly listened = new Set<string>();
	readonly files = new Map<string, StoreFileState>();
	/** Makes a store file's save fail (or hang, with a promise that never settles) when set. */
	saveBehaviour = new Map<string, 'fail' | 'hang'>();
	readonly global: ShellGlobal;
	/** The local store's values, as the program's database would hold them. */
	readonly localStore: LocalStoreBacking;
	/** What `list_set_aside_files` answers: the damaged files set aside at this start. */
	setAside: { file: string; original: string }[] = [];
	#latency: number;
	#rids: StoreFileState[] = [];
	#channelIndex = new Map<number, number>();

	constructor(options: FakeShellOptions = {}) {
		this.#latency = options.latencyMs ?? 0;
		this.localStore = options.localStore ?? mapBacking();
		this.global = {
			protocol: SHELL_PROTOCOL,
			window: options.window ?? 'main',
			post: (text) => this.#onPost(text)
		};
		this.#builtIns();
	}

	/** Installs the fake as the page's shell global. */
	install(target: { __TQ_SHELL__?: ShellGlobal } = globalThis as never): this {
		target.__TQ_SHELL__ = this.global;
		return this;
	}

	/** `failWith` for the scripts that reach the fake only through the page (the browser tests). */
	failWith(code: string | null, message = ''): ShellFailure {
		return failWith(code, message);
	}

	on(command: string, script: Script): this {
		this.scripts.set(command, script);
		return this;
	}

	callsOf(command: string): RecordedCall[] {
		return this.calls.filter((c) => c.command === command);
	}

	/** The channel id that a call's argument refers to. */
	channelOf(reference: unknown): number {
		const text = String(reference);
		if (!text.startsWith(CHANNEL_REFERENCE_PREFIX)) throw new Error(`Not a channel reference: ${text}`);
		return Number(text.slice(CHANNEL_REFERENCE_PREFIX.length));
	}

	/** Sends one channel message with an explicit index (so tests can deliver out of order). */
	sendAt(channel: number, index: number, payload: unknown) {
		this.#toPage({ kind: 'channel', channel, index, payload });
	}

	/** Sends the next channel message in order. */
	send(channel: number, payload: unknown) {
		const index = this.#channelIndex.get(channel) ?? 0;
		this.#channelIndex.set(channel, index + 1);
		this.sendAt(channel, index, payload);
	}

	end(channel: number, index = this.#channelIndex.get(channel) ?? 0) {
		this.#toPage({ kind: 'channel', channel, index, end: true });
	}

	emit(event: string, payload?: unknown) {
		this.#toPage({ kind: 'event', event, payload });
	}

	/** Waits until every answer scheduled so far has been delivered. */
	settle(): Promise<void> {
		return new Promise((resolve) => setTimeout(resolve, this.#latency + 1));
	}

	#toPage(message: ShellMessage) {
		const text = JSON.stringify(message);
		const shell = this.global;
		if (shell.receive) shell.receive(text);
		else (shell.pending ??= []).push(text);
	}

	#onPost(text: string) {
		const envelope = JSON.parse(text) as CallEnvelope;
		const call: RecordedCall = { id: envelope.id, command: envelope.command, args: envelope.args ?? {} };
		if (envelope.raw) call.raw = envelope.raw;
		this.calls.push(call);
		setTimeout(() => {
			this.#answer(call).catch((error) => console.error(`The fake shell could not answer ${call.command}:`, error));
		}, this.#latency);
	}

	async #answer(call: RecordedCall) {
		const succeed = (payload: unknown) => this.#toPage({ kind: 'reply', id: call.id, ok: true, payload });
		const fail = (error: WireError) => this.#toPage({ kind: 'reply', id: call.id, ok: false, error });
		if (!this.scripts.has(call.command)) {
			fail({ code: null, message: `Command ${call.command} not found` });
			return;
		}
		const script = this.scripts.get(call.command);
		try {
			const value = typeof script === 'function' ? await script(call.args, call) : script;
			if (value instanceof ShellFailure) fail(value.error);
			else succeed(value === undefined ? null : value);
		} catch (error) {
			// Any other thrown value stands for a failure that is a sentence of its own.
			fail(
				error instanceof ShellFailure
					? error.error
					: { code: null, message: error instanceof Error ? error.message : String(error) }
			);
		}
	}

	#file(rid: unknown): StoreFileState {
		const file = this.#rids[Number(rid)];
		if (!file) throw new Error('unknown store resource');
		return file;
	}

	#builtIns() {
		this.on('plugin:event|listen', (args: Record<string, unknown>) => void this.listened.add(String(args.event)));
		this.on('plugin:event|unlisten', (args: Record<string, unknown>) => void this.listened.delete(String(args.event)));
		this.on('plugin:store|load', (args: Record<string, unknown>) => {
			const path = String(args.path);
			let file = this.files.get(path);
			if (!file) {
				file = { path, data: new Map(), saved: new Map() };
				this.files.set(path, file);
			}
			this.#rids.push(file);
			return this.#rids.length - 1;
		});
		this.on('plugin:store|get', (args: Record<string, unknown>) => {
			const data = this.#file(args.rid).data;
			const key = String(args.key);
			return [data.has(key) ? data.get(key) : null, data.has(key)];
		});
		this.on(
			'plugin:store|set',
			(args: Record<string, unknown>) => void this.#file(args.rid).data.set(String(args.key), args.value)
		);
		this.on('plugin:store|delete', (args: Record<string, unknown>) =>
			this.#file(args.rid).data.delete(String(args.key))
		);
		this.on('plugin:store|keys', (args: Record<string, unknown>) => [...this.#file(args.rid).data.keys()]);
		this.on('plugin:store|save', (args: Record<string, unknown>) => {
			const file = this.#file(args.rid);
			const behaviour = this.saveBehaviour.get(file.path);
			if (behaviour === 'fail') throw failWith('io-error', 'disk full');
			if (behaviour === 'hang') return new Promise(() => {});
			file.saved = new Map(file.data);
			return null;
		});
		this.#localStoreCommands();
		for (const op of ['minimize', 'toggle_maximize', 'close', 'destroy', 'show', 'set_theme'])
			this.on(`plugin:window|${op}`, null);
		this.on('plugin:window|is_maximized', false);
		this.on('plugin:deep-link|get_current', null);
		this.on('plugin:notification|is_permission_granted', false);
		this.on('plugin:notification|request_permission', 'denied');
		this.on('plugin:notification|notify', null);
		this.on('plugin:opener|open_url', null);
		this.on('plugin:dialog|message', 'Ok');
		this.on('plugin:autostart|is_enabled', false);
		this.on('plugin:autostart|enable', null);
		this.on('plugin:autostart|disable', null);
		this.on('log_page_error', null);
		this.on('set_error_reports', null);
		this.on('set_private_mode', null);
	}

	/** The local store's commands, with the program's checks of keys, values and sizes. */
	#localStoreCommands() {
		const store = this.localStore;
		const keys = () => {
			const out: string[] = [];
			for (let i = 0; i < store.length; i++) {
				const key = store.key(i);
				if (key !== null && LOCAL_KEY.test(key)) out.push(key);
			}
			return out.sort();
		};
		const key = (value: unknown) => {
			if (typeof value !== 'string' || !LOCAL_KEY.test(value)) throw failWith('invalid-key');
			return value;
		};
		this.on('local_store_read', (args: Record<string, unknown>) => store.getItem(key(args.key)));
		this.on('local_store_read_prefix', (args: Record<string, unknown>) => {
			const prefix = args.prefix;
			if (typeof prefix !== 'string' || !LOCAL_PREFIX.test(prefix)) throw failWith('invalid-key');
			return keys()
				.filter((k) => k.startsWith(prefix))
				.map((k) => ({ key: k, value: store.getItem(k) }));
		});
		this.on('local_store_write', (args: Record<string, unknown>) => {
			const entries = Array.isArray(args.entries) ? (args.entries as { key?: unknown; value?: unknown }[]) : null;
			if (!entries) throw failWith('invalid-value');
			let total = 0;
			const checked = entries.map((entry) => {
				const k = key(entry?.key);
				if (typeof entry.value !== 'string') throw failWith('invalid-value');
				const bytes = new TextEncoder().encode(entry.value).length;
				if (bytes > MAX_LOCAL_VALUE) throw failWith('too-large');
				total += bytes;
				return [k, entry.value] as const;
			});
			if (total > MAX_LOCAL_WRITE) throw failWith('too-large');
			for (const [k, value] of checked) store.setItem(k, value);
			return null;
		});
		this.on('local_store_remove', (args: Record<string, unknown>) => {
			if (!Array.isArray(args.keys)) throw failWith('invalid-key');
			const list = args.keys.map(key);
			for (const k of list) store.removeItem(k);
			return null;
		});
		this.on('list_set_aside_files', () => this.setAside);
	}
}
