/**
 * Light, dark or system theme. The boot script already applied the saved choice before the first paint;
 * this store takes over from there. The key lives straight in local storage so that script can read it.
 */

export type ThemePreference = 'light' | 'dark' | 'system';
export type AppliedTheme = 'light' | 'dark';

export const THEME_KEY = 'tq-manager:theme';
const PREFERENCES: readonly ThemePreference[] = ['light', 'dark', 'system'];
const DARK_QUERY = '(prefers-color-scheme: dark)';

/** What the desktop window is told: the applied theme, or null to follow the system. */
export type NativeThemeSink = (theme: AppliedTheme | null) => void | Promise<void>;

export class Theme {
	preference = $state<ThemePreference>('system');
	current = $state<AppliedTheme>('dark');
	readonly isDark = $derived(this.current === 'dark');

	#native: NativeThemeSink | null = null;
	#media: MediaQueryList | null = null;

	/** Reads the saved preference and the theme the boot script applied; follows the system while "system". */
	boot(): void {
		const saved = readLocal(THEME_KEY);
		this.preference = PREFERENCES.includes(saved as ThemePreference) ? (saved as ThemePreference) : 'system';
		this.current = document.documentElement.classList.contains('dark') ? 'dark' : 'light';
		this.#media = window.matchMedia?.(DARK_QUERY) ?? null;
		this.#media?.addEventListener('change', () => {
			if (this.preference === 'system') this.#apply(this.#systemTheme());
		});
	}

	/** On the desktop the native window follows the page's theme. */
	connectNative(sink: NativeThemeSink): void {
		this.#native = sink;
		this.#apply(this.current);
	}

	setPreference(value: string): void {
		if (!PREFERENCES.includes(value as ThemePreference)) return;
		this.preference = value as ThemePreference;
		writeLocal(THEME_KEY, this.preference);
		this.#apply(this.preference === 'system' ? this.#systemTheme() : this.preference);
	}

	toggle(): void {
		this.setPreference(this.current === 'dark' ? 'light' : 'dark');
	}

	#systemTheme(): AppliedTheme {
		return this.#media && !this.#media.matches ? 'light' : 'dark';
	}

	#apply(theme: AppliedTheme) {
		this.current = theme;
		const root = document.documentElement;
		root.classList.toggle('dark', theme === 'dark');
		root.style.colorScheme = theme;
		if (this.#native) {
			try {
				Promise.resolve(this.#native(this.preference === 'system' ? null : theme)).catch(() => {});
			} catch {
				// The native theme is a nicety; the page's own theme is what counts.
			}
		}
	}
}

export const theme = new Theme();

export function readLocal(key: string): string | null {
	try {
		return localStorage.getItem(key);
	} catch {
		return null;
	}
}

export function writeLocal(key: string, value: string): void {
	try {
		localStorage.setItem(key, value);
	} catch {
		// Saving a look preference may fail (storage full or blocked); the choice holds for this page.
	}
}
