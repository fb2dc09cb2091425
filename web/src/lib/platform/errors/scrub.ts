/**
 * What leaves the page in a crash report is scrubbed first: ids in addresses, queries, e-mail addresses,
 * the user's name in home-folder paths, console arguments that are not text, and the user of the event.
 */
const ID_SEGMENT = /^[A-Za-z0-9_-]{16,}$/;
const DUMMY_BASE = 'http://scrub.invalid';
const LOOPBACK = new Set(['localhost', '127.0.0.1', '[::1]']);

export interface ReportEndpoint {
	dsn: string;
	origin: string;
}

/** A report endpoint "https://KEY@host/PROJECT"; none for an empty text, an error for any other form. */
export function parseReportEndpoint(text: string, options: { release: boolean }): ReportEndpoint | null {
	if (text === '') return null;
	const fail = () => {
		throw new Error(
			`A crash report endpoint has the form https://KEY@HOST/PROJECT (KEY 16 to 64 hexadecimal digits, PROJECT digits, no query): "${text}"`
		);
	};
	let url: URL;
	try {
		url = new URL(text);
	} catch {
		return fail();
	}
	const localHttp = url.protocol === 'http:' && LOOPBACK.has(url.hostname) && !options.release;
	if (url.protocol !== 'https:' && !localHttp) fail();
	if (!/^[0-9a-fA-F]{16,64}$/.test(url.username) || url.password !== '') fail();
	if (!/^\/\d+$/.test(url.pathname) || url.search !== '' || url.hash !== '' || text.includes('#') || text.includes('?'))
		fail();
	return { dsn: text, origin: url.origin };
}

export const releaseName = (version: string) => `tq-manager@${version}`;
export const environmentOf = (channel: string) => (channel === 'beta' ? 'beta' : 'production');

/** An address without its query and fragment, and with long id-like segments as ":id". */
export function scrubUrl(value: unknown): string {
	const text = String(value);
	let url: URL;
	try {
		url = new URL(text, DUMMY_BASE);
	} catch {
		return text.replace(EMAIL, '[email]');
	}
	const path = url.pathname
		.split('/')
		.map((segment) => (ID_SEGMENT.test(segment) ? ':id' : segment))
		.join('/');
	const absolute = !text.startsWith('/') && /^[a-zA-Z][a-zA-Z0-9+.-]*:/.test(text);
	return absolute ? `${url.protocol}//${url.host}${path}` : path;
}

/** Addresses of the web, of the shell's commands and of the page's own scheme (whatever the shell named it). */
function addressPattern(): RegExp {
	const own = typeof location === 'undefined' ? '' : location.protocol.replace(/:$/, '');
	const schemes = ['https?', 'ipc'];
	if (/^[a-z][a-z0-9+.-]*$/i.test(own) && !/^https?$/.test(own)) schemes.push(own.replace(/[+.]/g, '\\$&'));
	return new RegExp(`\\b(?:${schemes.join('|')}):\\/\\/[^\\s"'\`<>)\\]]+`, 'g');
}
const EMAIL = /[^\s@"'`<>()[\]]+@[^\s@"'`<>()[\]]+\.[A-Za-z]{2,}/g;
// The user's name inside home-folder paths: /home/NAME, /Users/NAME, C:\Users\NAME (and C:/Users/NAME). A
// name may hold blanks when a separator follows it ("C:\Users\Jane Doe\...").
const HOME_PATHS = [
	/(\/home\/)(?:[^/"'`\n]+(?=\/)|[^/\s"'`]+)/g,
	/(\/Users\/)(?:[^/"'`\n]+(?=\/)|[^/\s"'`]+)/g,
	/([A-Za-z]:[\\/]+Users[\\/]+)(?:[^\\/"'`\n]+(?=[\\/])|[^\\/\s"'`]+)/gi
];

export function scrubText<T>(value: T): T | string {
	if (typeof value !== 'string') return value;
	let text = value.replace(addressPattern(), (address) => scrubUrl(address));
	text = text.replace(EMAIL, '[email]');
	for (const pattern of HOME_PATHS) text = text.replace(pattern, '$1[user]');
	return text;
}

export interface Breadcrumb {
	category?: string;
	level?: string;
	message?: string;
	data?: Record<string, unknown>;
	[key: string]: unknown;
}

/** Console crumbs below warning are dropped; addresses and arguments are scrubbed from the rest. */
export function scrubBreadcrumb<B extends Breadcrumb>(crumb: B): B | null {
	if (crumb.category === 'console' && crumb.level !== 'warning' && crumb.level !== 'error') return null;
	const out = { ...crumb };
	if (crumb.data) {
		const data = { ...crumb.data };
		for (const key of ['url', 'from', 'to']) if (typeof data[key] === 'string') data[key] = scrubUrl(data[key]);
		delete data.arguments;
		out.data = data;
	}
	if (typeof crumb.message === 'string') out.message = scrubText(crumb.message) as string;
	return out;
}

const EXTENSION_FRAME = /^(?:chrome-extension|moz-extension|safari-extension|safari-web-extension):/;

export interface ReportEvent {
	message?: string;
	user?: unknown;
	server_name?: unknown;
	request?: { url?: string; [key: string]: unknown };
	extra?: Record<string, unknown>;
	exception?: { values?: { value?: string; stacktrace?: { frames?: { filename?: string }[] } }[] };
	breadcrumbs?: Breadcrumb[];
	[key: string]: unknown;
}

/** The event as it may leave; null for one raised entirely inside a browser extension. */
export function scrubEvent<E extends ReportEvent>(event: E): E | null {
	const frames = (event.exception?.values ?? []).flatMap((v) => v.stacktrace?.frames ?? []);
	if (frames.length && frames.every((f) => typeof f.filename === 'string' && EXTENSION_FRAME.test(f.filename)))
		return null;
	const out: E = { ...event };
	delete out.user;
	delete out.server_name;
	if (typeof event.message === 'string') out.message = scrubText(event.message) as string;
	if (event.exception?.values) {
		out.exception = {
			...event.exception,
			values: event.exception.values.map((v) =>
				typeof v.value === 'string' ? { ...v, value: scrubText(v.value) as string } : v
			)
		};
	}
	if (event.request) out.request = { url: scrubUrl(event.request.url ?? '') };
	if (event.extra && 'arguments' in event.extra) {
		const extra = { ...event.extra };
		if (Array.isArray(extra.arguments))
			extra.arguments = extra.arguments.filter((a) => typeof a === 'string').map((a) => scrubText(a));
		else delete extra.arguments;
		out.extra = extra;
	}
	if (event.breadcrumbs)
		out.breadcrumbs = event.breadcrumbs.map(scrubBreadcrumb).filter((c): c is Breadcrumb => c !== null);
	return out;
}

/**
 * The stored choice: reports are sent only when the user turned them on, so nothing leaves before they
 * have said yes.
 */
export function choiceEnabled(stored: unknown): boolean {
	return !!stored && typeof stored === 'object' && (stored as { enabled?: unknown }).enabled === true;
}
