/** The shown page's path without its locale prefix, as the navigation views compare it. */
import { page } from '$app/state';
import { stripLocalePrefix } from '$lib/platform/i18n/locales';
import type { NavItem } from '$lib/platform/navigation/catalogue';

export function currentPath(): string {
	return stripLocalePrefix(page.url.pathname);
}

export function isCurrent(item: NavItem): boolean {
	return currentPath().replace(/\/+$/, '') === '/' + item.to;
}
