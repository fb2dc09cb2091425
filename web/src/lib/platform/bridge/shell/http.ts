/**
 * The shell's HTTP client as a fetch. The native side only sends requests whose address matches its URL
 * allow-list; anything else fails without reaching the network.
 */
import { fromBase64, invoke } from './core';

export interface ShellFetchInit {
	method?: string;
	headers?: Record<string, string>;
	body?: string;
	signal?: AbortSignal | null;
	maxRedirections?: number;
	connectTimeout?: number;
}

export interface FetchAnswer {
	status: number;
	statusText: string;
	url: string;
	headers: [string, string][];
	/** The body as standard base64. */
	body: string;
}

let nextRequestId = 1;

function cancelled(): Error {
	return new Error('Request cancelled');
}

/** The native side's HTTP answer as the fetch API's response. */
export function responseOf(answer: Omit<FetchAnswer, 'url'> & { url?: string }, url: string): Response {
	const body = fromBase64(answer.body ?? '');
	const nullBody = answer.status === 204 || answer.status === 205 || answer.status === 304;
	const response = new Response(nullBody ? null : body, {
		status: answer.status,
		statusText: answer.statusText,
		headers: answer.headers
	});
	Object.defineProperty(response, 'url', { value: answer.url || url });
	return response;
}

export async function shellFetch(url: string, init: ShellFetchInit = {}): Promise<Response> {
	const { signal } = init;
	if (signal?.aborted) throw cancelled();
	const rid = nextRequestId++;
	const request = invoke<FetchAnswer>('plugin:http|fetch', {
		rid,
		method: init.method ?? 'GET',
		url,
		headers: Object.entries(init.headers ?? {}),
		body: init.body ?? null,
		maxRedirections: init.maxRedirections ?? 0,
		connectTimeout: init.connectTimeout ?? null
	});
	let onAbort: (() => void) | undefined;
	const aborted = new Promise<never>((_, reject) => {
		onAbort = () => {
			invoke('plugin:http|fetch_cancel', { rid }).catch(() => {});
			reject(cancelled());
		};
		signal?.addEventListener('abort', onAbort, { once: true });
	});
	try {
		return responseOf(await Promise.race([request, aborted]), url);
	} finally {
		if (onAbort) signal?.removeEventListener('abort', onAbort);
	}
}
