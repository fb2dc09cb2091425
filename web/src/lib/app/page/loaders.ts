/**
 * The two route loaders: a page loads its message namespaces; a tool page also imports its tool code,
 * once the frame has painted. On the first load the tool's chunks would otherwise be compiled ahead of
 * the frame's render; on later navigations (and hover preloads) the import starts at once.
 */
import { loadNamespaces, localeStore } from '$lib/platform/i18n/translate.svelte';
import { afterFirstPaint, holdUntilFirstRoute } from '$lib/app/shell/first-paint';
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

/** Loader of a tool route: the messages load, and the tool import starts after the first paint. */
export function toolLoader<T>(route: RouteName, importTool: () => ToolImport<T>) {
	return async ({ params }: RouteParams): Promise<ToolPageData<T>> => {
		const tool = afterFirstPaint(importTool);
		holdUntilFirstRoute(tool);
		// The tool frame reports a failed import; an unhandled rejection here would only add noise.
		tool.catch(() => {});
		await loadRouteMessages(route, params.lang);
		return { layout: 'tool', tool };
	};
}
