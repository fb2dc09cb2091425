/** The current window: the operations the page may ask of it and its events. */
import { currentWindowLabel, invoke, listen } from './core';
import { EVENTS } from './protocol';

function call<T = unknown>(operation: string, args: Record<string, unknown> = {}) {
	return invoke<T>(`plugin:window|${operation}`, { label: currentWindowLabel(), ...args });
}

export const currentWindow = {
	get label() {
		return currentWindowLabel();
	},
	minimize: () => call('minimize'),
	toggleMaximize: () => call('toggle_maximize'),
	/** A close request: a page listening to close requests decides what happens. */
	close: () => call('close'),
	destroy: () => call('destroy'),
	show: () => call('show'),
	isMaximized: () => call<boolean>('is_maximized'),
	setTheme: (value: 'light' | 'dark' | null) => call('set_theme', { value }),
	onResized: (handler: () => void) => listen(EVENTS.resized, handler),
	/**
	 * While a page listens, the shell does not close the window on a close request but tells the page,
	 * which then destroys the window itself.
	 */
	onCloseRequested: (handler: () => void) => listen(EVENTS.closeRequested, handler)
};
