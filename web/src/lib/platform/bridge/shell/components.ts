/** The small shell components: opener, deep links, notifications, message dialog and start at login. */
import { invoke, listen } from './core';
import { EVENTS } from './protocol';

/** Opens an address in the system browser (subject to the shell's URL scopes). */
export function openUrl(url: string) {
	return invoke('plugin:opener|open_url', { url });
}

/** The deep links the program was started or woken with. */
export function currentDeepLinks() {
	return invoke<string[] | null>('plugin:deep-link|get_current');
}

export function onDeepLinkUrls(handler: (urls: string[]) => void) {
	return listen<string[]>(EVENTS.deepLink, (urls) => handler(Array.isArray(urls) ? urls : []));
}

export function notificationPermissionGranted() {
	return invoke<boolean>('plugin:notification|is_permission_granted');
}

export function requestNotificationPermission() {
	return invoke<'granted' | 'denied' | 'default'>('plugin:notification|request_permission');
}

export function notify(title: string, body: string) {
	return invoke('plugin:notification|notify', { options: { title, body } });
}

/** A message box; resolves to the label of the button pressed ("Ok", "Cancel"). */
export function messageDialog(
	message: string,
	options: { kind: 'info' | 'warning' | 'error'; buttons: 'Ok' | 'OkCancel' }
) {
	return invoke<string>('plugin:dialog|message', { message, ...options });
}

export const autostart = {
	isEnabled: () => invoke<unknown>('plugin:autostart|is_enabled'),
	enable: () => invoke('plugin:autostart|enable'),
	disable: () => invoke('plugin:autostart|disable')
};
