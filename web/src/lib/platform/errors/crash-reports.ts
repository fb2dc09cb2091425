/** The page's one crash reporter, wired to the desktop shell, the stored choice and the build's endpoint. */
import { isDesktop, setNativeErrorReports } from '$lib/platform/bridge';
import { crashReportDsn, DEV_TOOLS_BUILD } from '$lib/platform/build-settings';
import { createCrashReporter, idleCallback, ROUTER_MECHANISM } from './crash-reporter';

/** Whether crash reports can be sent at all; the settings page shows its switch only then. */
export const crashReporterAvailable = (): boolean => crashReportDsn() !== '' && !DEV_TOOLS_BUILD && isDesktop;

export const crashReporter = createCrashReporter({
	available: crashReporterAvailable,
	target: typeof window === 'undefined' ? new EventTarget() : window,
	console,
	loadReporter: () => import('./reporter'),
	loadChoice: () => import('./error-reports-choice.svelte').then((m) => m.errorReportsChoice.load()),
	setNative: setNativeErrorReports,
	whenIdle: idleCallback
});

export const bootCrashReporter = () => crashReporter.boot();
export const applyErrorReportsChoice = (enabled: boolean) => crashReporter.applyErrorReportsChoice(enabled);
export const reportRouterError = (error: unknown) =>
	crashReporter.reportError(error, { mechanism: { type: ROUTER_MECHANISM, handled: false } });
