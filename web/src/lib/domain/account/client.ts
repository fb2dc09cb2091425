/**
 * The one HTTP client of the maker's account API: its error type, time limits, row versions carried in
 * ETags, and the retries of rate-limited requests. Hooks tell the account's data source when the server is
 * away, the session has ended or the account changed.
 */
import { failureText } from '$lib/platform/bridge/shell-error';
import { objectOrEmpty } from '$lib/platform/schemas';

export class CloudError extends Error {
	override readonly name = 'CloudError';
	constructor(
		readonly status: number,
		readonly code: string,
		message: string,
		readonly retryAfterMs: number | null = null,
		readonly details: Record<string, unknown> = {}
	) {
		super(message);
	}
}

export type Reader<T> = (body: unknown) => T | null | undefined;
export interface Kept<T> {
	value: T;
	etag: string | null;
}
export interface Row {
	version: number;
	[key: string]: unknown;
}
export interface ListPage<T> {
	items: T[];
	next: string | null;
}

export type AuthMode = { mode: 'cookie' } | { mode: 'bearer'; token: () => Promise<string | null> | string | null };
export type Auth = AuthMode | { mode: 'deferred'; resolve: () => Promise<AuthMode> };

export interface CloudHooks {
	onUnreachable?(error: CloudError): void;
	onUnauthorized?(error: CloudError): void;
	onAccountChanged?(error: CloudError): void;
	accountId?(): string | null;
}

export interface CallOptions<T> {
	body?: unknown;
	headers?: Record<string, string>;
	reader?: Reader<T>;
	timeoutMs?: number;
	hooks?: boolean;
	kept?: Kept<T>;
	/** The reader's value is a row: a numeric ETag becomes its version. */
	row?: boolean;
	/** How often a rate-limited request is tried again (3 by default). */
	retries?: number;
	onEtag?: (etag: string | null) => void;
	onStatus?: (status: number) => void;
	/** Sees the successful answer before its body is read (for its headers). */
	onResponse?: (response: Response) => void;
}

export const DEFAULT_TIMEOUT_MS = 20000;
const HEALTH_TIMEOUT_MS = 5000;
const RATE_LIMIT_RETRIES = 3;
const RATE_LIMIT_DEFAULT_WAIT_MS = 5000;
const RATE_LIMIT_MAX_WAIT_MS = 60000;
const NO_ACCOUNT_HEADER = new Set(['/health', '/auth/get-session']);

type Fetch = (url: string, init: RequestInit) => Promise<Response>;

export function isSafeVersion(value: unknown): value is number {
	return Number.isSafeInteger(value) && (value as number) >= 1;
}

/** The version an ETag carries: a number, optionally weak ("W/") and optionally quoted. */
export function etagVersion(etag: string | null): number | null {
	if (!etag) return null;
	const match = /^(?:W\/)?"?(\d+)"?$/.exec(etag.trim());
	const version = match ? Number(match[1]) : NaN;
	return isSafeVersion(version) ? version : null;
}

export function retryAfterMs(header: string | null, now = Date.now()): number | null {
	if (header === null || header.trim() === '') return null;
	const seconds = Number(header);
	if (Number.isFinite(seconds)) return Math.max(0, seconds * 1000);
	const date = Date.parse(header);
	return Number.isFinite(date) ? Math.max(0, date - now) : null;
}

async function readJson(response: Response): Promise<unknown> {
	try {
		const text = await response.text();
		return text === '' ? undefined : JSON.parse(text);
	} catch {
		return undefined;
	}
}

/** The error of a non-success answer. */
export async function errorOf(response: Response): Promise<CloudError> {
	const body = await readJson(response);
	const fields = { ...objectOrEmpty(body) };
	const nonEmpty = (v: unknown) => (typeof v === 'string' && v !== '' ? v : null);
	const code = nonEmpty(fields.error) ?? nonEmpty(fields.code) ?? 'http-error';
	const message = nonEmpty(fields.message) ?? `HTTP ${response.status}`;
	delete fields.error;
	delete fields.code;
	delete fields.message;
	return new CloudError(response.status, code, message, retryAfterMs(response.headers.get('Retry-After')), fields);
}

export const isServerDown = (error: unknown) =>
	error instanceof CloudError && (error.status === 0 || (error.status >= 500 && error.code !== 'query-timeout'));
export const isIngestBudget = (error: unknown) => error instanceof CloudError && error.code === 'ingest-budget';
export const isVersionConflict = (error: unknown) => error instanceof CloudError && error.code === 'version-conflict';
export const isAccountChanged = (error: unknown) => error instanceof CloudError && error.code === 'account-changed';

/** The server's current row that a version conflict carries, or null. */
export function conflictRow(error: unknown): unknown {
	if (!(error instanceof CloudError)) return null;
	return error.details.current ?? null;
}

/** When the ingest-budget pause ends: the server's date or number, else the wait it gave, else an hour. */
export function ingestBudgetEnd(error: CloudError, now = Date.now()): number {
	const at = error.details.retryAt;
	if (typeof at === 'number' && Number.isFinite(at)) return at;
	if (typeof at === 'string') {
		const parsed = Date.parse(at);
		if (Number.isFinite(parsed)) return parsed;
	}
	return now + (error.retryAfterMs ?? 3600000);
}

type Query = Record<string, string | number | boolean | null | undefined>;

/** "?a=1&b=x" from the members that have a value; nothing at all when none has. */
export function queryString(params: Query = {}): string {
	const search = new URLSearchParams();
	for (const [key, value] of Object.entries(params))
		if (value !== null && value !== undefined) search.set(key, String(value));
	const text = search.toString();
	return text ? `?${text}` : '';
}

export function periodSummaryQuery(
	params: { from?: string | number | null; to?: string | number | null } & Query
): string {
	if (params.to == null) throw new Error('A period summary needs to');
	return queryString(params);
}

/** Every item of a paged list, following `next` until it ends or repeats (at most 1000 pages). */
export async function listAllPages<T>(
	fetchPage: (params: Query) => Promise<ListPage<T>>,
	params: Query = {}
): Promise<T[]> {
	const items: T[] = [];
	const used = new Set<string>();
	let cursor: string | null = null;
	for (let page = 0; page < 1000; page++) {
		const answer: ListPage<T> = await fetchPage(cursor === null ? params : { ...params, cursor });
		items.push(...answer.items);
		if (!answer.next || used.has(answer.next)) break;
		used.add(answer.next);
		cursor = answer.next;
	}
	return items;
}

export class CloudClient {
	readonly origin: string;
	readonly #auth: Auth;
	#resolved: Promise<AuthMode> | null = null;
	readonly #timeoutMs: number;
	readonly #hooks: CloudHooks;
	readonly #fetch: Fetch;
	readonly #sleep: (ms: number) => Promise<void>;

	constructor(options: {
		origin: string;
		auth: Auth;
		timeoutMs?: number;
		hooks?: CloudHooks;
		fetch?: Fetch;
		sleep?: (ms: number) => Promise<void>;
	}) {
		this.origin = new URL(options.origin).origin;
		const mode = (options.auth as { mode: string }).mode;
		if (mode !== 'cookie' && mode !== 'bearer' && mode !== 'deferred') throw new Error(`Unknown auth mode: ${mode}`);
		this.#auth = options.auth;
		this.#timeoutMs = options.timeoutMs ?? DEFAULT_TIMEOUT_MS;
		this.#hooks = options.hooks ?? {};
		this.#fetch = options.fetch ?? ((url, init) => fetch(url, init));
		this.#sleep = options.sleep ?? ((ms) => new Promise((r) => setTimeout(r, ms)));
	}

	async health(): Promise<boolean> {
		try {
			const answer = await this.call<unknown>('GET', '/health', {
				timeoutMs: HEALTH_TIMEOUT_MS,
				hooks: false,
				reader: (b) => b ?? null
			});
			return !!answer && (answer as { ok?: unknown }).ok === true;
		} catch {
			return false;
		}
	}

	/** The signed-in account, or null. */
	async session(): Promise<{ id: string } | null> {
		const answer = await this.call<unknown>('GET', '/auth/get-session', {
			reader: (b) => (b === undefined ? null : { value: b })
		});
		const body = (answer as { value: unknown }).value;
		if (!body || typeof body !== 'object') return null;
		const user = (body as { user?: { id?: unknown } }).user ?? body;
		const id = (user as { id?: unknown }).id;
		return typeof id === 'string' && id !== '' ? { id } : null;
	}

	get<T>(path: string, reader: Reader<T>): Promise<T> {
		return this.call('GET', path, { reader });
	}

	async revalidate<T>(path: string, reader: Reader<T>, kept?: Kept<T>): Promise<Kept<T>> {
		let etag: string | null = null;
		const value = await this.call('GET', path, { reader, kept, onEtag: (e) => (etag = e) });
		return { value, etag: etag ?? kept?.etag ?? null };
	}

	async put<R extends Row>(
		path: string,
		body: unknown,
		version: number | 'create' | null,
		reader: Reader<R>
	): Promise<{ row: R; created: boolean }> {
		const headers: Record<string, string> = {};
		if (version === 'create') headers['If-None-Match'] = '*';
		else if (version !== null) headers['If-Match'] = `"${version}"`;
		let status = 0;
		const row = await this.call('PUT', path, { body, headers, reader, row: true, onStatus: (s) => (status = s) });
		return { row, created: status === 201 };
	}

	patch<R extends Row>(path: string, body: unknown, version: number | null, reader: Reader<R>): Promise<R> {
		return this.call('PATCH', path, {
			body,
			headers: version === null ? {} : { 'If-Match': `"${version}"` },
			reader,
			row: true
		});
	}

	async remove(path: string, version: number | null = null): Promise<void> {
		await this.call('DELETE', path, { headers: version === null ? {} : { 'If-Match': `"${version}"` } });
	}

	/** One request with its rate-limit retries; the hooks hear of the final failure. */
	async call<T>(method: string, path: string, options: CallOptions<T> = {}): Promise<T> {
		for (let retry = 0; ; retry++) {
			try {
				return await this.#once(method, path, options);
			} catch (error) {
				if (
					error instanceof CloudError &&
					error.code === 'rate-limited' &&
					retry < (options.retries ?? RATE_LIMIT_RETRIES)
				) {
					await this.#sleep(Math.min(error.retryAfterMs ?? RATE_LIMIT_DEFAULT_WAIT_MS, RATE_LIMIT_MAX_WAIT_MS));
					continue;
				}
				if (error instanceof CloudError && options.hooks !== false) this.#tell(error);
				throw error;
			}
		}
	}

	#tell(error: CloudError) {
		try {
			if (isServerDown(error)) this.#hooks.onUnreachable?.(error);
			else if (error.status === 401) this.#hooks.onUnauthorized?.(error);
			else if (error.code === 'account-changed') this.#hooks.onAccountChanged?.(error);
		} catch (hookError) {
			console.error('An account API hook failed:', hookError);
		}
	}

	#mode(): Promise<AuthMode> {
		if (this.#auth.mode !== 'deferred') return Promise.resolve(this.#auth);
		this.#resolved ??= this.#auth.resolve();
		return this.#resolved;
	}

	async #once<T>(method: string, path: string, options: CallOptions<T>): Promise<T> {
		let auth: AuthMode;
		let token: string | null = null;
		try {
			auth = await this.#mode();
			if (auth.mode === 'bearer') token = await auth.token();
		} catch (error) {
			this.#resolved = null;
			throw new CloudError(0, 'token', failureText(error));
		}
		const headers: Record<string, string> = { Accept: 'application/json' };
		if (options.body !== undefined) headers['Content-Type'] = 'application/json';
		if (token) headers.Authorization = `Bearer ${token}`;
		const account = this.#hooks.accountId?.() ?? null;
		if (account && !NO_ACCOUNT_HEADER.has(path)) headers['X-Account-Id'] = account;
		Object.assign(headers, options.headers);
		if (options.kept?.etag) headers['If-None-Match'] = options.kept.etag;

		const limit = options.timeoutMs ?? this.#timeoutMs;
		const controller = new AbortController();
		let timedOut = false;
		const timer = setTimeout(() => {
			timedOut = true;
			controller.abort();
		}, limit);
		let response: Response;
		try {
			response = await this.#fetch(this.origin + path, {
				method,
				headers,
				body: options.body === undefined ? undefined : JSON.stringify(options.body),
				credentials: auth.mode === 'cookie' ? 'include' : 'omit',
				signal: controller.signal
			});
		} catch (error) {
			clearTimeout(timer);
			if (timedOut) throw new CloudError(0, 'timeout', `No answer after ${limit} ms`);
			throw new CloudError(0, 'network', error instanceof Error ? error.message : String(error));
		}
		try {
			options.onStatus?.(response.status);
			const etag = response.headers.get('ETag');
			if (response.status === 304 && options.kept) {
				options.onEtag?.(etag ?? options.kept.etag);
				return options.kept.value;
			}
			if (!response.ok) throw await errorOf(response);
			options.onEtag?.(etag);
			options.onResponse?.(response);
			if (!options.reader) {
				await response.body?.cancel().catch(() => {});
				return undefined as T;
			}
			const body = response.status === 204 ? undefined : await readJson(response);
			const value = response.status === 204 ? null : options.reader(body);
			if (value === null || value === undefined)
				throw new CloudError(response.status, 'bad-answer', `Unexpected answer to ${method} ${path}`);
			const version = options.row ? etagVersion(etag) : null;
			if (version !== null && value && typeof value === 'object') (value as unknown as Row).version = version;
			return value;
		} catch (error) {
			if (timedOut) throw new CloudError(0, 'timeout', `No answer after ${limit} ms`);
			throw error;
		} finally {
			clearTimeout(timer);
		}
	}
}
