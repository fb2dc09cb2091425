/**
 * Fills the frame's places with the page's services. Each entry loads its module on first use, so the
 * services cost the first paint nothing.
 */
import { bootCrashReporter, reportRouterError } from '$lib/platform/errors/crash-reports';
import { ACCOUNT_API_ORIGIN } from '$lib/platform/build-settings';
import { shellSlots } from '$lib/platform/slots';

shellSlots.installPageErrorLog = async (sink) => {
	const { installPageErrorLog } = await import('$lib/platform/errors/page-error-log');
	installPageErrorLog({ target: window, console, send: (level, line) => sink(level, line) });
};

// The crash reporter's boot must run before the first route; its client loads only with consent.
shellSlots.bootCrashReporter = bootCrashReporter;
shellSlots.reportRouterError = reportRouterError;

// Usage events and analytics: only inside the desktop shell, and only when the user turned them on.
shellSlots.recordUsage = (event, data) => {
	import('$lib/platform/telemetry').then((m) => m.recordUsage(event, data)).catch(() => {});
};
if (typeof window !== 'undefined') {
	setTimeout(() => shellSlots.recordUsage?.('app_open', {}), 3000);
}

// First-run setup and, once after an update, what is new.
shellSlots.setupDialog = () => import('$lib/app/onboarding/SetupDialog.svelte');
shellSlots.whatsNewDialog = () => import('$lib/app/onboarding/WhatsNewDialog.svelte');
shellSlots.checkWhatsNew = () => import('$lib/app/onboarding').then((m) => m.checkWhatsNew());

// Sign-in ends and sign-in links, only when the build names the account API.
if (ACCOUNT_API_ORIGIN) {
	shellSlots.account = () => import('$lib/domain/account');
	// The banner's module brings the account data source, which starts with it.
	shellSlots.statusBanner = () => import('$lib/widgets/account/ServerStatusBanner.svelte');
	shellSlots.accountControl = () => import('$lib/widgets/account/AccountControl.svelte');
}

// The market tools' work behind every page: price alerts, and the header's live summary, daily bonus and bell.
shellSlots.startPriceAlerts = () =>
	import('$lib/domain/price-check/alerts-store.svelte').then((m) => m.priceAlerts.init());
shellSlots.liveHeader = () => import('$lib/app/header/LiveHeader.svelte');
shellSlots.dailyBonus = () => import('$lib/app/header/DailyBonus.svelte');
shellSlots.notificationBell = () => import('$lib/app/header/NotificationBell.svelte');
