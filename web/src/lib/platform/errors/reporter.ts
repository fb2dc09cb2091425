/**
 * The reporting client, loaded only when a first report is to be sent with the user's consent. Reports
 * carry no default personal information and pass the scrubbing first; at most 50 leave per page load.
 */
import {
	BrowserClient,
	breadcrumbsIntegration,
	captureConsoleIntegration,
	consoleIntegration,
	dedupeIntegration,
	defaultStackParser,
	getCurrentScope,
	linkedErrorsIntegration,
	makeFetchTransport,
	type ErrorEvent
} from '@sentry/browser';
import { crashReportDsn, PAGE_VERSION, RELEASE_CHANNEL } from '$lib/platform/build-settings';
import type { Hint, Reporter } from './crash-reporter';
import {
	environmentOf,
	parseReportEndpoint,
	releaseName,
	scrubBreadcrumb,
	scrubEvent,
	type ReportEvent
} from './scrub';

export const MAX_REPORTS = 50;
const MAX_BREADCRUMBS = 30;

export function startReporter(): Reporter {
	const endpoint = parseReportEndpoint(crashReportDsn(), { release: false });
	if (!endpoint) throw new Error('No crash report endpoint is set');
	let accepted = 0;
	const client = new BrowserClient({
		dsn: endpoint.dsn,
		release: releaseName(PAGE_VERSION),
		environment: environmentOf(RELEASE_CHANNEL),
		// No default personal information: no user, cookies, headers, bodies or query parameters.
		dataCollection: { userInfo: false, cookies: false, httpHeaders: false, httpBodies: [], urlQueryParams: false },
		maxBreadcrumbs: MAX_BREADCRUMBS,
		transport: makeFetchTransport,
		stackParser: defaultStackParser,
		integrations: [
			dedupeIntegration(),
			linkedErrorsIntegration({ limit: 5 }),
			captureConsoleIntegration({ levels: ['error'] }),
			consoleIntegration(),
			breadcrumbsIntegration({ dom: false, xhr: false, sentry: false, fetch: true, history: true })
		],
		beforeBreadcrumb: (crumb) => scrubBreadcrumb(crumb as never),
		beforeSend: (event: ErrorEvent) => {
			if (accepted >= MAX_REPORTS) return null;
			const scrubbed = scrubEvent({ ...(event as unknown as ReportEvent), request: { url: location.href } });
			if (scrubbed) accepted += 1;
			return scrubbed as unknown as ErrorEvent | null;
		}
	});
	const scope = getCurrentScope();
	scope.setClient(client);
	scope.setTag('target', 'desktop');
	client.init();
	return {
		capture: (error: unknown, hint?: Hint) =>
			void scope.captureException(error, hint ? ({ mechanism: hint.mechanism } as never) : undefined),
		captureConsole: (args: unknown[]) => {
			const context = { level: 'error' as const, extra: { arguments: args } };
			const error = args.find((a) => a instanceof Error);
			if (error) {
				scope.captureException(error, {
					captureContext: context,
					mechanism: { type: 'auto.core.capture_console', handled: true }
				} as never);
			} else {
				scope.captureMessage(args.filter((a) => typeof a === 'string').join(' '), { captureContext: context } as never);
			}
		},
		close: async () => {
			scope.setClient(undefined);
			await client.close();
		}
	};
}
