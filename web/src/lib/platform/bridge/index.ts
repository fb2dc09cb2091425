/**
 * The page's one way to the native side. The same page build also runs as a web site: every operation
 * checks first whether it runs inside the desktop shell and otherwise does nothing, answers a harmless
 * default, or fails with a fixed sentence before any native call.
 */
import { Channel, hasShell, invoke, invokeRaw, currentWindowLabel } from './shell/core';
import type { FetchAnswer, ShellFetchInit } from './shell/http';

export { Channel, invoke, invokeRaw };
export { ShellError, failureText } from './shell-error';

/** True inside the desktop program; computed once when the page loads. */
export const isDesktop: boolean = hasShell();

export const isMacDesktop: boolean =
	isDesktop && typeof navigator !== 'undefined' && navigator.userAgent.includes('Mac');

// Native-facing modules load on first use, so the web site never loads them.
const windowModule = () => import('./shell/window').then((m) => m.currentWindow);
const componentsModule = () => import('./shell/components');
const httpModule = () => import('./shell/http');

const KEYCHAIN_ONLY = 'The keychain is only available in the desktop app.';
const SAVE_DIALOG_ONLY = 'The save dialog is only available in the desktop app.';
const CAPTURE_ONLY = 'Live capture is only available in the desktop app.';
const CAPTURE_ACCESS_ONLY = 'Capture access is only available in the desktop app.';

function desktopOnly(sentence: string) {
	if (!isDesktop) throw new Error(sentence);
}

// ---- window

export async function minimizeWindow(): Promise<void> {
	await (await windowModule()).minimize();
}

export async function toggleMaximizeWindow(): Promise<void> {
	await (await windowModule()).toggleMaximize();
}

/** A close request: `onMainWindowClose` intercepts it. */
export async function closeWindow(): Promise<void> {
	await (await windowModule()).close();
}

export async function showWindow(): Promise<void> {
	if (!isDesktop) return;
	await (await windowModule()).show();
}

export async function isWindowMaximized(): Promise<boolean> {
	if (!isDesktop) return false;
	return (await (await windowModule()).isMaximized()) === true;
}

/** Calls back with the maximized state after every resize; resolves to the function that stops it. */
export async function onMaximizeChanged(callback: (maximized: boolean) => void): Promise<() => void> {
	if (!isDesktop) return () => {};
	const win = await windowModule();
	return win.onResized(() => {
		win.isMaximized().then(
			(maximized) => callback(maximized === true),
			() => {}
		);
	});
}

/** "light" or "dark"; null returns the window to the system theme. */
export async function setNativeTheme(value: 'light' | 'dark' | null): Promise<void> {
	if (!isDesktop) return;
	await (await windowModule()).setTheme(value);
}

function nextFrame(): Promise<void> {
	return new Promise((resolve) => {
		if (typeof requestAnimationFrame !== 'function') return resolve();
		// A hidden page draws no frames: the close does not wait for one then.
		const fallback = setTimeout(resolve, 100);
		requestAnimationFrame(() => {
			clearTimeout(fallback);
			resolve();
		});
	});
}

/**
 * Intercepts the close request of window "main": the close waits for `flush` and the window is then
 * destroyed whatever the flush did.
 */
export async function onMainWindowClose(flush: () => Promise<unknown>): Promise<void> {
	if (!isDesktop || currentWindowLabel() !== 'main') return;
	const win = await windowModule();
	const close = async () => {
		try {
			await flush();
		} catch {
			// The window closes anyway.
		}
		// The frame that says the window is saving is drawn before the program saves its own part.
		await nextFrame();
		await win.destroy();
	};
	await win.onCloseRequested(() => {
		close().catch((error) => console.error('Closing the window failed:', error));
	});
}

/** True when the user answered "Ok"; a failed dialog counts as cancel. */
export async function confirmAction(message: string): Promise<boolean> {
	if (!isDesktop) return typeof window !== 'undefined' && window.confirm(message);
	try {
		const { messageDialog } = await componentsModule();
		return (await messageDialog(message, { kind: 'warning', buttons: 'OkCancel' })) === 'Ok';
	} catch {
		return false;
	}
}

// ---- HTTP

const FETCH_OPTIONS = {
	headers: { Accept: 'application/json' },
	maxRedirections: 0,
	connectTimeout: 8000
} satisfies ShellFetchInit;

async function pageFetch(url: string, signal?: AbortSignal | null): Promise<Response> {
	if (isDesktop) {
		const { shellFetch } = await httpModule();
		return shellFetch(url, { ...FETCH_OPTIONS, signal });
	}
	return fetch(url, { headers: FETCH_OPTIONS.headers, redirect: 'manual', signal: signal ?? undefined });
}

/** The parsed JSON body; any answer outside 2xx throws "API " and the status code. */
export async function tolvaneFetch<T = unknown>(url: string, signal?: AbortSignal | null): Promise<T> {
	const response = await pageFetch(url, signal);
	if (!response.ok) throw new Error(`API ${response.status}`);
	return (await response.json()) as T;
}

/** The market-data service's answer as it came; its caller handles the status. */
export function tqdpFetch(url: string, signal?: AbortSignal | null): Promise<Response> {
	return pageFetch(url, signal);
}

export function fetchReleaseJson<T = unknown>(url: string, signal?: AbortSignal | null): Promise<T> {
	return tolvaneFetch<T>(url, signal);
}

// ---- opener, links, context menu

export async function openInBrowser(url: string): Promise<void> {
	if (!isDesktop) {
		window.open(url, '_blank', 'noopener,noreferrer');
		return;
	}
	await (await componentsModule()).openUrl(url);
}

let externalLinksInstalled = false;

/** Links that open a new tab to a web address go to the system browser instead. */
export function openExternalLinksInBrowser(): void {
	if (!isDesktop || externalLinksInstalled) return;
	externalLinksInstalled = true;
	document.addEventListener('click', (event) => {
		const target = event.target as Element | null;
		const link = target?.closest?.('a');
		if (!link || link.target !== '_blank') return;
		const href = link.href;
		if (!href.startsWith('http:') && !href.startsWith('https:')) return;
		event.preventDefault();
		openInBrowser(href).catch((error) => console.error('Opening the link failed:', error));
	});
}

let contextMenuDisabled = false;

/** The browser's context menu stays only inside text inputs and editable elements. */
export function disableNativeContextMenu(): void {
	if (!isDesktop || contextMenuDisabled) return;
	contextMenuDisabled = true;
	document.addEventListener('contextmenu', (event) => {
		const target = event.target as HTMLElement | null;
		if (target?.closest?.('input, textarea, [contenteditable]:not([contenteditable="false"])')) return;
		if (target?.isContentEditable) return;
		event.preventDefault();
	});
}

/**
 * Hands every deep link to the handler at most once: those of the start-up query and those of later
 * events. Resolves to the function that stops listening.
 */
export async function onDeepLink(handler: (url: string) => void): Promise<() => void> {
	if (!isDesktop) return () => {};
	const { currentDeepLinks, onDeepLinkUrls } = await componentsModule();
	const seen = new Set<string>();
	const deliver = (urls: readonly string[] | null | undefined) => {
		for (const url of urls ?? []) {
			if (typeof url !== 'string' || seen.has(url)) continue;
			seen.add(url);
			handler(url);
		}
	};
	const stop = await onDeepLinkUrls(deliver);
	deliver(await currentDeepLinks());
	return stop;
}

// ---- notifications and start at login

export async function desktopNotificationsAllowed(ask = false): Promise<boolean> {
	if (!isDesktop) return false;
	try {
		const components = await componentsModule();
		if (await components.notificationPermissionGranted()) return true;
		if (!ask) return false;
		return (await components.requestNotificationPermission()) === 'granted';
	} catch {
		return false;
	}
}

export async function sendDesktopNotification(title: string, body: string): Promise<void> {
	if (!isDesktop) return;
	await (await componentsModule()).notify(title, body);
}

export async function isLaunchAtStartupEnabled(): Promise<boolean> {
	if (!isDesktop) return false;
	return (await (await componentsModule()).autostart.isEnabled()) === true;
}

/** Rejects when the component fails. */
export async function setLaunchAtStartup(enabled: boolean): Promise<void> {
	if (!isDesktop) return;
	const { autostart } = await componentsModule();
	await (enabled ? autostart.enable() : autostart.disable());
}

// ---- own commands

export async function logPageError(level: string, message: string): Promise<void> {
	if (!isDesktop) return;
	await invoke('log_page_error', { level, message });
}

export async function setNativeErrorReports(enabled: boolean): Promise<void> {
	if (!isDesktop) return;
	await invoke('set_error_reports', { enabled });
}

export async function authTokenGet(origin: string): Promise<string | null> {
	desktopOnly(KEYCHAIN_ONLY);
	return invoke<string | null>('auth_token_get', { origin });
}

export async function authTokenSet(origin: string, token: string): Promise<void> {
	desktopOnly(KEYCHAIN_ONLY);
	await invoke('auth_token_set', { origin, token });
}

export async function authTokenClear(origin: string): Promise<void> {
	desktopOnly(KEYCHAIN_ONLY);
	await invoke('auth_token_clear', { origin });
}

/**
 * Verifies an e-mail sign-in code from the native side, which keeps the session token before it answers:
 * a reload while the verification runs then finds the token, although the answer itself is lost.
 * `kept` tells whether the token of a successful answer is already in the keychain.
 */
export async function emailSignIn(email: string, otp: string): Promise<{ response: Response; kept: boolean }> {
	desktopOnly(KEYCHAIN_ONLY);
	const [{ responseOf }, answer] = await Promise.all([
		httpModule(),
		invoke<Omit<FetchAnswer, 'url'> & { kept: boolean }>('auth_email_sign_in', { email, otp })
	]);
	return { response: responseOf(answer, ''), kept: answer.kept === true };
}

/** True when saved, false when the user cancelled the dialog. */
export async function saveTextFile(fileName: string, text: string): Promise<boolean> {
	desktopOnly(SAVE_DIALOG_ONLY);
	return invoke<boolean>('save_text_file', { fileName, text });
}

/** The image travels as the raw request body, its name in the "file-name" header. */
export async function savePngFile(fileName: string, bytes: Uint8Array | ArrayBuffer): Promise<boolean> {
	desktopOnly(SAVE_DIALOG_ONLY);
	return invokeRaw<boolean>('save_png_file', bytes, { 'file-name': fileName });
}

export async function installCaptureAccess(): Promise<void> {
	desktopOnly(CAPTURE_ACCESS_ONLY);
	await invoke('install_capture_access');
}

/** The running program's capture helper: the file a capture grant must name. */
export async function captureHelperPath(): Promise<string> {
	desktopOnly(CAPTURE_ACCESS_ONLY);
	return invoke<string>('capture_helper_path');
}

export async function captureSpecBoard<T = unknown>(): Promise<T | null> {
	desktopOnly(CAPTURE_ONLY);
	return invoke<T | null>('capture_spec_board');
}

export async function captureJournal<T = unknown>(): Promise<T | null> {
	desktopOnly(CAPTURE_ONLY);
	return invoke<T | null>('capture_journal');
}
