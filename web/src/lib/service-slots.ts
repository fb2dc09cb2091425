/**
 * Fills the frame's places with the page's services. Each entry loads its module on first use, so the
 * services cost the first paint nothing.
 */
import { bootCrashReporter, reportRouterError } from '$lib/errors/crash-reports';
import { ACCOUNT_API_ORIGIN } from '$lib/service-config';
import { shellSlots } from '$lib/shell/slots';

shellSlots.installPageErrorLog = async (sink) => {
	const { installPageErrorLog } = await import('$lib/errors/page-error-log');
	installPageErrorLog({ target: window, console, send: (level, line) => sink(level, line) });
};

// The crash reporter's boot must run before the first route; its client loads only with consent.
shellSlots.bootCrashReporter = bootCrashReporter;
shellSlots.reportRouterError = reportRouterError;

// Usage events and analytics: only inside the desktop shell, and only when the user turned them on.
shellSlots.recordUsage = (event, data) => {
	import('$lib/telemetry')
		.then((m) => m.recordUsage(event, data))
		.catch(() => {});
};
if (typeof window !== 'undefined') {
	setTimeout(() => shellSlots.recordUsage?.('app_open', {}), 3000);
}

// First-run setup and, once after an update, what is new.
shellSlots.setupDialog = () => import('$lib/onboarding/SetupDialog.svelte');
shellSlots.whatsNewDialog = () => import('$lib/onboarding/WhatsNewDialog.svelte');
shellSlots.checkWhatsNew = () => import('$lib/onboarding').then((m) => m.checkWhatsNew());

// Sign-in ends and sign-in links, only when the build names the account API.
if (ACCOUNT_API_ORIGIN) {
	shellSlots.account = () => import('$lib/account');
	// The banner's module brings the account data source, which starts with it.
	shellSlots.statusBanner = () => import('$lib/cloud/ServerStatusBanner.svelte');
	shellSlots.accountControl = () => import('$lib/account/AccountControl.svelte');
}

// The market tools' work behind every page: price alerts, and the header's live summary, daily bonus and bell.
shellSlots.startPriceAlerts = () => import('$lib/tools/prices/alerts-store.svelte').then((m) => m.priceAlerts.init());
shellSlots.liveHeader = () => import('$lib/header/LiveHeader.svelte');
shellSlots.dailyBonus = () => import('$lib/header/DailyBonus.svelte');
shellSlots.notificationBell = () => import('$lib/header/NotificationBell.svelte');
