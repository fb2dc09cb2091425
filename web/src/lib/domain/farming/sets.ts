/**
 * What a saved farming set holds and how it is loaded: each listed entry with its row fields, its market
 * and its profit per plot and week (what the islands page reads of a linked set), and the settings.
 */
import type { SetContent } from '$lib/domain/planner/set-controller';
import {
	animalKey,
	animalRowDefaults,
	animalsOf,
	animalView,
	cropRowDefaults,
	cropView,
	FARM_DEFAULTS,
	FARM_GROUPS,
	isFarmGroup,
	isSeedGroup,
	plotSizeOf,
	seedsOf,
	type AnimalRow,
	type CountMode,
	type CropRow,
	type FarmEntry,
	type FarmGroup,
	type FarmSettings,
	type FarmState,
	type RowContext
} from './plan';
import * as v from 'valibot';
import { finiteNumber, isPlainObject, lenientObject, mapOfValid, plainObject } from '$lib/platform/schemas';

export interface FarmSetItem {
	kind: 'crop' | 'animal';
	group: FarmGroup;
	id: string;
	use: boolean;
	/** Plots planned: seeds / 9 for crops, units / plot size for animals. */
	plots: number;
	focus: boolean;
	/** Profit of one plot a week; null when a price is missing. */
	perWeek: number | null;
	/** The row's prices by field, as numbers. */
	prices: Record<string, number>;
	row: CropRow | AnimalRow;
}

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const numbersOf = (record: object) =>
	Object.fromEntries(Object.entries(record).filter(([, v]) => finite(v))) as Record<string, number>;

export function farmSetItems(state: FarmState, entries: readonly FarmEntry[], context: RowContext = {}): FarmSetItem[] {
	return entries.flatMap((e): FarmSetItem[] => {
		if (isSeedGroup(e.group)) {
			const seed = seedsOf(e.group).find((s) => s.seedId === e.id);
			if (!seed) return [];
			const v = cropView(state, seed, context);
			const plots = v.row.qty / plotSizeOf(e.group);
			return [
				{
					kind: 'crop',
					group: e.group,
					id: e.id,
					use: e.use,
					plots,
					focus: v.row.focus,
					perWeek: v.missing || !(plots > 0) ? null : v.figures.perWeek / plots,
					prices: numbersOf(v.row.price),
					row: v.row
				}
			];
		}
		const animal = animalsOf(e.group).find((a) => a.babyId === e.id);
		if (!animal) return [];
		const v = animalView(state, animal, context);
		const plots = v.units / plotSizeOf(e.group);
		return [
			{
				kind: 'animal',
				group: e.group,
				id: e.id,
				use: e.use,
				plots,
				focus: v.row.focus,
				perWeek: v.missing || !(plots > 0) ? null : v.figures.perWeek / plots,
				prices: numbersOf(v.row.price),
				row: v.row
			}
		];
	});
}

export function farmSetContent(state: FarmState, entries: readonly FarmEntry[], context: RowContext = {}): SetContent {
	const s = state.settings;
	return {
		recipes: farmSetItems(state, entries, context),
		settings: {
			premium: s.premium,
			avgDays: s.avgDays,
			ignoreAnimalCost: s.ignoreAnimalCost,
			useGamePrice: s.useGamePrice,
			countMode: s.countMode,
			wormPrice: s.worm.price,
			worm: s.worm,
			matPrices: state.matPrices,
			foodPrices: state.foodPrices
		}
	};
}

const COUNT_MODES: readonly CountMode[] = ['plots', 'seeds', 'animals'];
const nonNegative = v.pipe(finiteNumber, v.minValue(0));

/** A value for each group, each one falling back on its own; a record that is not one reads as empty. */
const perGroup = <T>(item: v.GenericSchema<unknown, T>, fallback: Record<FarmGroup, T>) => {
	const entries = Object.fromEntries(FARM_GROUPS.map((g) => [g, v.fallback(item, fallback[g])]));
	return lenientObject(entries as Record<FarmGroup, (typeof entries)[string]>, plainObject);
};

/** Prices by id: the entries that are numbers, finite and not negative; anything but a record reads as none. */
export const farmPricesSchema = v.fallback(mapOfValid(nonNegative), () => ({}));

const farmSettingsSchema = v.pipe(
	lenientObject(
		{
			premium: v.fallback(v.boolean(), FARM_DEFAULTS.premium),
			ignoreAnimalCost: v.fallback(v.boolean(), FARM_DEFAULTS.ignoreAnimalCost),
			avgDays: v.fallback(v.pipe(finiteNumber, v.minValue(1), v.transform(Math.round)), FARM_DEFAULTS.avgDays),
			useGamePrice: perGroup(v.boolean(), FARM_DEFAULTS.useGamePrice),
			countMode: perGroup(v.picklist(COUNT_MODES), FARM_DEFAULTS.countMode),
			worm: lenientObject(
				{
					price: v.fallback(v.optional(nonNegative), undefined),
					type: v.fallback(v.string(), FARM_DEFAULTS.worm.type),
					city: v.fallback(v.string(), FARM_DEFAULTS.worm.city)
				},
				plainObject
			),
			// The worm's price on its own, as older sets have it; the record's price comes first.
			wormPrice: v.fallback(v.optional(nonNegative), undefined)
		},
		plainObject
	),
	v.transform(({ worm: { price, type, city }, wormPrice, ...settings }): FarmSettings => ({
		...settings,
		worm: { price: price ?? wormPrice ?? FARM_DEFAULTS.worm.price, type, city }
	}))
);

/** Settings of a set over the defaults, field by field. */
export const readFarmSettings = (value: unknown): FarmSettings => v.parse(farmSettingsSchema, value);

/** A row of a set over the row's defaults: only fields of the right type are taken. */
export function overDefaults<T extends object>(defaults: T, stored: unknown): T {
	if (!isPlainObject(stored)) return defaults;
	const out: Record<string, unknown> = { ...(defaults as Record<string, unknown>) };
	for (const [k, d] of Object.entries(defaults)) {
		const v = stored[k];
		if (k === 'price') out.price = overDefaults(d as object, v);
		else if (typeof v === typeof d && (typeof v !== 'number' || (Number.isFinite(v) && v >= 0))) out[k] = v;
	}
	return out as T;
}

/** The planner's state and list entries once a set is loaded; items it cannot read are left out. */
export function loadFarmSet(
	current: FarmState,
	content: Pick<SetContent, 'recipes' | 'settings'>,
	now: number
): { state: FarmState; entries: FarmEntry[] } {
	const crops = { ...current.crops };
	const animals = { ...current.animals };
	const entries: FarmEntry[] = [];
	const seen = new Set<string>();
	for (const raw of content.recipes) {
		if (
			!isPlainObject(raw) ||
			!isFarmGroup(raw.group) ||
			typeof raw.id !== 'string' ||
			seen.has(`${raw.group}:${raw.id}`)
		)
			continue;
		const group = raw.group;
		if (isSeedGroup(group)) {
			const seed = seedsOf(group).find((s) => s.seedId === raw.id);
			if (!seed) continue;
			crops[seed.seedId] = overDefaults(cropRowDefaults(seed), raw.row);
		} else {
			const animal = animalsOf(group).find((a) => a.babyId === raw.id);
			if (!animal) continue;
			animals[animalKey(group, animal.babyId)] = overDefaults(animalRowDefaults(animal), raw.row);
		}
		seen.add(`${group}:${raw.id}`);
		entries.push({ group, id: raw.id, use: raw.use !== false, updatedAt: now });
	}
	const settings = content.settings ?? {};
	return {
		state: {
			...current,
			crops,
			animals,
			settings: readFarmSettings(settings),
			matPrices: { ...current.matPrices, ...v.parse(farmPricesSchema, settings.matPrices) },
			foodPrices: { ...current.foodPrices, ...v.parse(farmPricesSchema, settings.foodPrices) }
		},
		entries
	};
}
