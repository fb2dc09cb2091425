/** The live settings: device-local ones kept under one device key, account-synced ones one setting each. */

export type LiveTarget = 'me' | 'party' | 'guild' | 'alliance';
export type TargetPage = 'dps' | 'pvp' | 'dungeons' | 'loot' | 'gathering';
export const TARGET_PAGES: readonly TargetPage[] = ['dps', 'pvp', 'dungeons', 'loot', 'gathering'];
export const LIVE_TARGETS: readonly LiveTarget[] = ['me', 'party', 'guild', 'alliance'];

export const LIVE_SETTINGS_KEY = 'tq-manager:live-settings';

export interface LocalLiveSettings {
	autoStart: boolean;
	device: string | null;
	record: boolean;
	privateMode: boolean;
	followZoneOnMap: boolean;
	hideOtherNames: boolean;
	overlayEnabled: boolean;
	overlayPort: number;
}

export const LOCAL_DEFAULTS: LocalLiveSettings = {
	autoStart: true,
	device: null,
	record: false,
	privateMode: true,
	followZoneOnMap: true,
	hideOtherNames: false,
	overlayEnabled: false,
	overlayPort: 4777
};

const LOCAL_KEYS = Object.keys(LOCAL_DEFAULTS) as (keyof LocalLiveSettings)[];

export function isLocalKey(key: string): key is keyof LocalLiveSettings {
	return (LOCAL_KEYS as string[]).includes(key);
}

/** Keys of the account's settings resource (written as templates: they are setting keys, not message keys). */
const syncedKey = (name: string) => `live.${name}`;

const bool = (value: unknown, fallback: boolean) => (typeof value === 'boolean' ? value : fallback);

export function normaliseLocal(raw: unknown): LocalLiveSettings {
	const v = raw !== null && typeof raw === 'object' ? (raw as Record<string, unknown>) : {};
	const port = v.overlayPort;
	return {
		autoStart: bool(v.autoStart, LOCAL_DEFAULTS.autoStart),
		device: typeof v.device === 'string' && v.device !== '' ? v.device : null,
		record: bool(v.record, LOCAL_DEFAULTS.record),
		privateMode: bool(v.privateMode, LOCAL_DEFAULTS.privateMode),
		followZoneOnMap: bool(v.followZoneOnMap, LOCAL_DEFAULTS.followZoneOnMap),
		hideOtherNames: bool(v.hideOtherNames, LOCAL_DEFAULTS.hideOtherNames),
		overlayEnabled: bool(v.overlayEnabled, LOCAL_DEFAULTS.overlayEnabled),
		overlayPort:
			Number.isInteger(port) && (port as number) >= 1024 && (port as number) <= 65535 ? (port as number) : 4777
	};
}

export type Targets = Record<TargetPage, LiveTarget>;

export function normaliseTarget(value: unknown): LiveTarget {
	return (LIVE_TARGETS as unknown[]).includes(value) ? (value as LiveTarget) : 'party';
}

export interface SaveFilters {
	minMinutes: 0 | 1 | 5 | 10 | 15;
	skipSilverOnly: boolean;
	skipFameOnly: boolean;
}

export interface SyncedLiveSettings {
	trackedCharacter: string;
	keepMeterAcrossZones: boolean;
	pvpManualEnd: boolean;
	targets: Targets;
	prices: { days: 7 | 14 | 21 };
	hideDuels: boolean;
	mergeInstances: boolean;
	hideCoinsOnly: boolean;
	showSessionRuns: boolean;
	saveFilters: SaveFilters;
}

export interface SyncedDefinition<T> {
	key: string;
	fallback: T;
	/** The accepted value, or null when the value is refused (the fallback then holds). */
	normalise(value: unknown): T | null;
}

const boolSetting = (key: string, fallback: boolean): SyncedDefinition<boolean> => ({
	key,
	fallback,
	normalise: (value) => (typeof value === 'boolean' ? value : null)
});

const everyParty = (): Targets => Object.fromEntries(TARGET_PAGES.map((p) => [p, 'party'])) as Targets;

export const SYNCED_DEFINITIONS: { [K in keyof SyncedLiveSettings]: SyncedDefinition<SyncedLiveSettings[K]> } = {
	trackedCharacter: {
		key: syncedKey('tracked-character'),
		fallback: '',
		normalise: (v) => (typeof v === 'string' ? v : null)
	},
	keepMeterAcrossZones: boolSetting(syncedKey('keep-meter-across-zones'), true),
	pvpManualEnd: boolSetting(syncedKey('pvp-manual-end'), false),
	targets: {
		key: syncedKey('targets'),
		fallback: everyParty(),
		normalise: (v) => {
			if (v === null || typeof v !== 'object' || Array.isArray(v)) return null;
			const raw = v as Record<string, unknown>;
			return Object.fromEntries(TARGET_PAGES.map((p) => [p, normaliseTarget(raw[p])])) as Targets;
		}
	},
	prices: {
		key: syncedKey('prices'),
		fallback: { days: 7 },
		normalise: (v) => {
			const days = v !== null && typeof v === 'object' ? (v as { days?: unknown }).days : undefined;
			return { days: days === 14 || days === 21 ? days : 7 };
		}
	},
	hideDuels: boolSetting(syncedKey('hide-duels'), true),
	mergeInstances: boolSetting(syncedKey('merge-instances'), true),
	hideCoinsOnly: boolSetting(syncedKey('hide-coins-only'), false),
	showSessionRuns: boolSetting(syncedKey('show-session-runs'), false),
	saveFilters: {
		key: syncedKey('save-filters'),
		fallback: { minMinutes: 0, skipSilverOnly: true, skipFameOnly: true },
		normalise: (v) => {
			const raw = v !== null && typeof v === 'object' ? (v as Record<string, unknown>) : {};
			const minutes = raw.minMinutes;
			return {
				minMinutes: ([0, 1, 5, 10, 15] as unknown[]).includes(minutes) ? (minutes as SaveFilters['minMinutes']) : 0,
				skipSilverOnly: bool(raw.skipSilverOnly, true),
				skipFameOnly: bool(raw.skipFameOnly, true)
			};
		}
	}
};

export const SYNCED_NAMES = Object.keys(SYNCED_DEFINITIONS) as (keyof SyncedLiveSettings)[];

export function isSyncedName(key: string): key is keyof SyncedLiveSettings {
	return (SYNCED_NAMES as string[]).includes(key);
}

/** A synced value through its normaliser: a refused value takes the fallback. */
export function normaliseSynced<K extends keyof SyncedLiveSettings>(name: K, value: unknown): SyncedLiveSettings[K] {
	const definition = SYNCED_DEFINITIONS[name];
	return (definition.normalise(value) ?? definition.fallback) as SyncedLiveSettings[K];
}

export function syncedDefaults(): SyncedLiveSettings {
	return Object.fromEntries(
		SYNCED_NAMES.map((n) => [n, SYNCED_DEFINITIONS[n].fallback])
	) as unknown as SyncedLiveSettings;
}

export type LiveSettings = LocalLiveSettings & SyncedLiveSettings;

/**
 * How the store reaches the account's settings resource. The account services provide the real one; until
 * they are connected the store keeps the values in memory with the same normalisation.
 */
export interface SyncedSettingsPort {
	load(): Promise<Partial<Record<keyof SyncedLiveSettings, unknown>>>;
	set(name: keyof SyncedLiveSettings, key: string, value: unknown): Promise<void> | void;
	/** Calls back with changes from elsewhere (another tab, the account); returns the unsubscribe. */
	onExternalChange?(listener: (name: keyof SyncedLiveSettings, value: unknown) => void): () => void;
}

export function memorySyncedSettings(): SyncedSettingsPort {
	const values = new Map<string, unknown>();
	return {
		async load() {
			return Object.fromEntries(values) as Partial<Record<keyof SyncedLiveSettings, unknown>>;
		},
		set(name, _key, value) {
			values.set(name, value);
		}
	};
}
