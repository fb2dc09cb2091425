/**
 * Places of the frame that later features fill: the account, the crash reporter, the page error log,
 * usage events, price alerts, what's new, first-run setup and the header and footer widgets fed by the
 * live capture. Each feature registers its part here when it is built; an empty place leaves its spot in
 * the frame empty and its start-up step skipped.
 */
import type { Component } from 'svelte';

export interface AccountHooks {
	/** Ends a sign-in begun before a reload. */
	init(): Promise<void>;
	handleDeepLink(url: string): void | Promise<void>;
}

export interface CaptureStatusSource {
	readonly supported: boolean;
	readonly capturing: boolean;
	readonly error: { message: string; detail?: string | null } | null;
	readonly lastPacketAt: number | null;
	readonly device: string | null;
	readonly packets: number;
	readonly privateMode: boolean;
	readonly tqdpSent: number;
	/** The capture's own clock, when it keeps one: the footer then reads the same time as the live pages. */
	readonly now?: number;
	/** Starts the background work that runs behind every page. */
	startBackgroundWork?(): void;
}

type Lazy<T> = () => Promise<{ default: T }>;

export interface ShellSlots {
	account?: Lazy<AccountHooks>;
	bootCrashReporter?: () => void;
	/** Sends router errors other than 404 to the crash reporter. */
	reportRouterError?: (error: unknown) => void;
	installPageErrorLog?: (sink: (level: string, message: string) => unknown) => Promise<void>;
	recordUsage?: (event: string, data: Record<string, unknown>) => void;
	startPriceAlerts?: () => Promise<void>;
	checkWhatsNew?: () => Promise<void>;
	captureStatus?: CaptureStatusSource;
	/** Components shown in the header and outside the frame. */
	liveHeader?: Lazy<Component>;
	dailyBonus?: Lazy<Component>;
	notificationBell?: Lazy<Component>;
	accountControl?: Lazy<Component>;
	/** Shown in the status place above the page: whether changes are being saved. */
	statusBanner?: Lazy<Component>;
	setupDialog?: Lazy<Component>;
	whatsNewDialog?: Lazy<Component>;
}

export const shellSlots: ShellSlots = {};
