/** The live settings: device-local ones kept under one device key, account-synced ones one setting each. */
import * as v from 'valibot';
import { lenientObject, plainObject, readOrNull } from '$lib/platform/schemas';

export type LiveTarget = 'me' | 'party' | 'guild' | 'alliance';
export type TargetPage = 'dps' | 'pvp' | 'dungeons' | 'loot' | 'gathering';
export const TARGET_PAGES: readonly TargetPage[] = ['dps', 'pvp', 'dungeons', 'loot', 'gathering'];
export const LIVE_TARGETS: readonly LiveTarget[] = ['me', 'party', 'guild', 'alliance'];

export const LIVE_SETTINGS_KEY = 'tq-manager:live-settings';

/** The device-local live settings as kept: each one that does not read takes its default. */
const localSettingsSchema = lenientObject({
	autoStart: v.fallback(v.boolean(), true),
	device: v.fallback(v.nullable(v.pipe(v.string(), v.nonEmpty())), null),
	record: v.fallback(v.boolean(), false),
	privateMode: v.fallback(v.boolean(), true),
	followZoneOnMap: v.fallback(v.boolean(), true),
	hideOtherNames: v.fallback(v.boolean(), false),
	overlayEnabled: v.fallback(v.boolean(), false),
	overlayPort: v.fallback(v.pipe(v.number(), v.integer(), v.minValue(1024), v.maxValue(65535)), 4777)
});
export type LocalLiveSettings = v.InferOutput<typeof localSettingsSchema>;

export const LOCAL_DEFAULTS: LocalLiveSettings = v.parse(localSettingsSchema, {});

const LOCAL_KEYS = Object.keys(LOCAL_DEFAULTS) as (keyof LocalLiveSettings)[];

export function isLocalKey(key: string): key is keyof LocalLiveSettings {
	return (LOCAL_KEYS as string[]).includes(key);
}

/** Keys of the account's settings resource (written as templates: they are setting keys, not message keys). */
const syncedKey = (name: string) => `live.${name}`;

export const normaliseLocal = (raw: unknown): LocalLiveSettings => v.parse(localSettingsSchema, raw);

export type Targets = Record<TargetPage, LiveTarget>;

export function normaliseTarget(value: unknown): LiveTarget {
	return (LIVE_TARGETS as unknown[]).includes(value) ? (value as LiveTarget) : 'party';
}

const saveFiltersSchema = lenientObject({
	minMinutes: v.fallback(v.picklist([0, 1, 5, 10, 15]), 0),
	skipSilverOnly: v.fallback(v.boolean(), true),
	skipFameOnly: v.fallback(v.boolean(), true)
});
export type SaveFilters = v.InferOutput<typeof saveFiltersSchema>;

const pricesSchema = lenientObject({ days: v.fallback(v.picklist([7, 14, 21]), 7) });

/** The targets of the pages: a map is needed, and a page without a known target follows the party. */
const targetsSchema = v.pipe(
	plainObject,
	v.object(
		Object.fromEntries(TARGET_PAGES.map((p) => [p, v.fallback(v.picklist(LIVE_TARGETS), 'party')])) as Record<
			TargetPage,
			v.SchemaWithFallback<v.PicklistSchema<readonly LiveTarget[], undefined>, 'party'>
		>
	)
);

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
		normalise: (value) => readOrNull(targetsSchema, value)
	},
	prices: {
		key: syncedKey('prices'),
		fallback: { days: 7 },
		normalise: (value) => v.parse(pricesSchema, value)
	},
	hideDuels: boolSetting(syncedKey('hide-duels'), true),
	mergeInstances: boolSetting(syncedKey('merge-instances'), true),
	hideCoinsOnly: boolSetting(syncedKey('hide-coins-only'), false),
	showSessionRuns: boolSetting(syncedKey('show-session-runs'), false),
	saveFilters: {
		key: syncedKey('save-filters'),
		fallback: { minMinutes: 0, skipSilverOnly: true, skipFameOnly: true },
		normalise: (value) => v.parse(saveFiltersSchema, value)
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
