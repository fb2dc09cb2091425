/** The device keys: preferences and small working data kept on this device. */
export const KEY_PREFIX = 'tq-manager:';

const NAMES = [
	'theme',
	'density',
	'ui-locale',
	'item-locale',
	'region',
	'nav-pages',
	'nav-favorites',
	'nav-folded',
	'sidebar-collapsed',
	'onboarding',
	'last-seen-version',
	'chip-icons-only',
	'production-panels',
	'live-panels',
	'crafting-view',
	'crafting-panels',
	'price-check-settings',
	'error-reports',
	'page-size',
	'live-settings',
	'tqdp-contribution',
	'live-session-active',
	'market-trades',
	'market-scans',
	'mail-sales',
	'last-account',
	'telemetry',
	'farm-site-notify',
	'farm-inbox-read',
	'islands-panels',
	'craft-listen',
	'flip-prices',
	'flip-prices-refreshed',
	'flip-prices-applied'
] as const;

export type StorageKey = `${typeof KEY_PREFIX}${(typeof NAMES)[number]}`;

/** The 34 full device keys. */
export const STORAGE_KEYS: readonly StorageKey[] = NAMES.map((name) => `${KEY_PREFIX}${name}` as StorageKey);

const deviceKeys = new Set<string>(STORAGE_KEYS);

const BACKUP = /^(.*):corrupt-(\d+)$/;

/** The key under which an unreadable value is kept aside. */
export function backupKeyOf(key: string, at: number): string {
	return `${key}:corrupt-${at}`;
}

/** Splits a backup key into its key and time; null for any other key. */
export function parseBackupKey(key: string): { key: string; at: number } | null {
	const match = BACKUP.exec(key);
	return match ? { key: match[1], at: Number(match[2]) } : null;
}

/** A device key, or the backup of one. */
export function isDeviceKey(key: string): boolean {
	return deviceKeys.has(parseBackupKey(key)?.key ?? key);
}
