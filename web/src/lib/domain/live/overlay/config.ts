/**
 * The stream overlay's configuration: which blocks it shows in which order, their figures and its look.
 * Whatever is stored is read through `normaliseOverlayConfig`, so a hand-edited or older value can never
 * give the overlay a field it cannot draw.
 */
import { objectOrEmpty } from '$lib/platform/schemas';

/** The key of the account setting (a setting key, not a message key). */
export const OVERLAY_SETTING_KEY = `live.overlay`;

export const SECTIONS = ['stats', 'loot', 'meter'] as const;
export type SectionName = (typeof SECTIONS)[number];

export const STAT_FIELDS = [
	'duration',
	'silver',
	'silverPerHour',
	'fame',
	'famePerHour',
	'fameCredits',
	'fameCreditsPerHour',
	'lootValue',
	'lootPerHour',
	'gearValue',
	'kd'
] as const;
export type StatField = (typeof STAT_FIELDS)[number];

export const METRICS = ['dps', 'damage', 'heal'] as const;
export type Metric = (typeof METRICS)[number];
export const MIN_TIERS = [1, 4, 5, 6, 7, 8] as const;
export type MinTier = (typeof MIN_TIERS)[number];
export const MAX_MANUAL_GEAR = 100_000_000_000;
export const MAX_LOOT_VALUE = 100_000_000;

export interface OverlayLook {
	layout: 'vertical' | 'horizontal';
	scale: number;
	backgroundOpacity: number;
	radius: number;
	showBadge: boolean;
}

export interface OverlayConfig {
	sections: SectionName[];
	meter: {
		enabled: boolean;
		metric: Metric;
		players: number;
		showPercent: boolean;
		showWeapon: boolean;
		highlightMe: boolean;
	};
	stats: { enabled: boolean; fields: StatField[]; manualGear: number };
	loot: { enabled: boolean; count: number; minTier: MinTier; minValue: number; showIcons: boolean; showValue: boolean };
	look: OverlayLook;
}

export function defaultOverlayConfig(): OverlayConfig {
	return {
		sections: [...SECTIONS],
		meter: { enabled: false, metric: 'dps', players: 5, showPercent: true, showWeapon: true, highlightMe: true },
		stats: { enabled: true, fields: ['duration', 'silverPerHour', 'famePerHour', 'lootValue'], manualGear: 0 },
		loot: { enabled: true, count: 5, minTier: 4, minValue: 20000, showIcons: true, showValue: true },
		look: { layout: 'vertical', scale: 1, backgroundOpacity: 0.78, radius: 10, showBadge: true }
	};
}

const objectOf = objectOrEmpty;
const bool = (value: unknown, fallback: boolean) => (typeof value === 'boolean' ? value : fallback);
const oneOf = <T>(choices: readonly T[], value: unknown, fallback: T): T =>
	(choices as readonly unknown[]).includes(value) ? (value as T) : fallback;
/** A whole number clamped to the range; anything else (a fraction too) takes the default. */
const whole = (value: unknown, min: number, max: number, fallback: number) =>
	typeof value === 'number' && Number.isInteger(value) ? Math.min(max, Math.max(min, value)) : fallback;
/** Any finite number clamped to the range. */
const finite = (value: unknown, min: number, max: number, fallback: number) =>
	typeof value === 'number' && Number.isFinite(value) ? Math.min(max, Math.max(min, value)) : fallback;

function sectionsOf(value: unknown): SectionName[] {
	const out: SectionName[] = [];
	for (const name of Array.isArray(value) ? value : [])
		if ((SECTIONS as readonly unknown[]).includes(name) && !out.includes(name)) out.push(name);
	for (const name of SECTIONS) if (!out.includes(name)) out.push(name);
	return out;
}

function fieldsOf(value: unknown, fallback: StatField[]): StatField[] {
	if (!Array.isArray(value)) return [...fallback];
	const out: StatField[] = [];
	for (const raw of value) {
		// Kills and deaths were once two figures; they are one "K / D" figure now.
		const id = raw === 'kills' || raw === 'deaths' ? 'kd' : raw;
		if ((STAT_FIELDS as readonly unknown[]).includes(id) && !out.includes(id)) out.push(id);
	}
	return out;
}

export function normaliseOverlayConfig(raw: unknown): OverlayConfig {
	const d = defaultOverlayConfig();
	const v = objectOf(raw);
	const meter = objectOf(v.meter);
	const stats = objectOf(v.stats);
	const loot = objectOf(v.loot);
	const look = objectOf(v.look);
	return {
		sections: sectionsOf(v.sections),
		meter: {
			enabled: bool(meter.enabled, d.meter.enabled),
			metric: oneOf(METRICS, meter.metric, d.meter.metric),
			players: whole(meter.players, 1, 10, d.meter.players),
			showPercent: bool(meter.showPercent, d.meter.showPercent),
			showWeapon: bool(meter.showWeapon, d.meter.showWeapon),
			highlightMe: bool(meter.highlightMe, d.meter.highlightMe)
		},
		stats: {
			enabled: bool(stats.enabled, d.stats.enabled),
			fields: fieldsOf(stats.fields, d.stats.fields),
			manualGear: whole(stats.manualGear, 0, MAX_MANUAL_GEAR, d.stats.manualGear)
		},
		loot: {
			enabled: bool(loot.enabled, d.loot.enabled),
			count: whole(loot.count, 1, 10, d.loot.count),
			minTier: oneOf(MIN_TIERS, loot.minTier, d.loot.minTier),
			minValue: whole(loot.minValue, 0, MAX_LOOT_VALUE, d.loot.minValue),
			showIcons: bool(loot.showIcons, d.loot.showIcons),
			showValue: bool(loot.showValue, d.loot.showValue)
		},
		look: {
			layout: oneOf(['vertical', 'horizontal'] as const, look.layout, d.look.layout),
			scale: finite(look.scale, 0.7, 1.6, d.look.scale),
			backgroundOpacity: finite(look.backgroundOpacity, 0, 1, d.look.backgroundOpacity),
			radius: whole(look.radius, 0, 18, d.look.radius),
			showBadge: bool(look.showBadge, d.look.showBadge)
		}
	};
}

/** The manual gear value as stored: rounded, a value that is not finite counting 0, within its range. */
export function manualGearValue(value: number): number {
	return Number.isFinite(value) ? Math.min(MAX_MANUAL_GEAR, Math.max(0, Math.round(value))) : 0;
}

export function sameConfig(a: OverlayConfig, b: OverlayConfig): boolean {
	return JSON.stringify(a) === JSON.stringify(b);
}

const BASE_SIZE = { vertical: { width: 352, height: 760 }, horizontal: { width: 928, height: 440 } } as const;

/** The size of the OBS browser source for a look, in CSS pixels. */
export function sourceSize(look: Pick<OverlayLook, 'layout' | 'scale'>): { width: number; height: number } {
	const base = BASE_SIZE[look.layout] ?? BASE_SIZE.vertical;
	return { width: Math.ceil(base.width * look.scale), height: Math.ceil(base.height * look.scale) };
}

/** How much the preview frame is shrunk to fit its area; ratios that are not finite and positive are ignored. */
export function fitFactor(options: {
	layout: OverlayLook['layout'];
	areaWidth: number;
	areaHeight: number;
	wide: boolean;
}): number {
	const largest = sourceSize({ layout: options.layout, scale: 1.6 });
	const ratios = [(options.areaWidth - 24) / largest.width];
	if (options.wide) ratios.push((options.areaHeight - 24) / largest.height);
	return Math.min(1, ...ratios.filter((r) => Number.isFinite(r) && r > 0));
}
