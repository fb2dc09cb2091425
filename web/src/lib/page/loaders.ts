/**
 * The two route loaders: a page loads its message namespaces; a tool page loads them too and imports its
 * tool code once the frame is on screen.
 */
import { loadNamespaces, localeStore } from '$lib/i18n/translate.svelte';
import { ROUTES, type RouteName } from './routes';

export interface RouteParams {
	params: { lang?: string };
}

/** The pending import of a tool: its module's default export is the tool component. */
export type ToolImport<T = unknown> = Promise<{ default: T }>;

export interface ToolPageData<T = unknown> {
	layout: 'tool';
	tool: ToolImport<T>;
}

async function loadRouteMessages(route: RouteName, lang: string | undefined) {
	const namespaces = ROUTES[route].namespaces;
	if (namespaces.length === 0) return;
	await loadNamespaces(localeStore.forRoute(lang), namespaces).catch(() => {});
}

/** Loader of a page route: messages only, empty page data. */
export function pageLoader(route: RouteName) {
	return async ({ params }: RouteParams): Promise<Record<never, never>> => {
		await loadRouteMessages(route, params.lang);
		return {};
	};
}

/**
 * Resolves once the page has painted for the first time (at once after that). A browser that does not
 * record paints gets a frame and a tick instead.
 */
function afterFirstPaint(): Promise<void> {
	if (typeof window === 'undefined' || performance.getEntriesByName('first-contentful-paint').length > 0) return Promise.resolve();
	return new Promise((resolve) => {
		if (!PerformanceObserver.supportedEntryTypes?.includes('paint')) {
			requestAnimationFrame(() => setTimeout(resolve, 0));
			return;
		}
		const done = () => {
			clearTimeout(timer);
			observer.disconnect();
			resolve();
		};
		const timer = setTimeout(done, FIRST_PAINT_LIMIT_MS);
		const observer = new PerformanceObserver((list) => {
			if (list.getEntriesByName('first-contentful-paint').length > 0) done();
		});
		observer.observe({ type: 'paint', buffered: true });
	});
}

const FIRST_PAINT_LIMIT_MS = 1000;

/**
 * Loader of a tool route: the messages load, and the tool import starts once the frame has painted. Started
 * at once, the tool's many chunks were fetched and compiled before the frame's first paint, which then
 * waited for all of them.
 */
export function toolLoader<T>(route: RouteName, importTool: () => ToolImport<T>) {
	return async ({ params }: RouteParams): Promise<ToolPageData<T>> => {
		const tool = afterFirstPaint().then(importTool);
		// The tool frame reports a failed import; an unhandled rejection here would only add noise.
		tool.catch(() => {});
		await loadRouteMessages(route, params.lang);
		return { layout: 'tool', tool };
	};
}
