/**
 * A farm list as a launched batch: the used entries with the row fields that differ from the defaults,
 * their prices and figures, and the settings that differ; and a launched batch loaded back into the list.
 */
import { launchRecord, type LaunchedCraft, type LaunchInput, type RowFiguresOfLaunch } from '$lib/domain/production';
import * as v from 'valibot';
import { farmPricesSchema, overDefaults, readFarmSettings } from '$lib/domain/farming/sets';
import {
	foodsOf,
	animalKey,
	animalRowDefaults,
	animalsOf,
	animalView,
	cropRowDefaults,
	cropView,
	FARM_DEFAULTS,
	isFarmGroup,
	isSeedGroup,
	plotSizeOf,
	seedsOf,
	type FarmEntry,
	type FarmGroup,
	type FarmState,
	type RowContext
} from '$lib/domain/farming/plan';
import { objectOrEmpty } from '$lib/platform/schemas';

/** Fields of a launched row that are left out when they hold these values. */
export const FARM_ROW_DEFAULTS: Record<string, unknown> = {
	cityBonus: true,
	useFocus: false,
	craftFocus: false,
	dailyBonus: 0
};
const entryKey = (group: FarmGroup, id: string) => `${group}:${id}`;

export interface FarmLaunchParts {
	input: Omit<LaunchInput, 'id' | 'characterId' | 'name' | 'now'>;
	options: Parameters<typeof launchRecord>[1];
}

/**
 * What the launch record is made from. A row is keyed "group:id" (the same young animal can be kept for its
 * produce or raised for meat); its quantity is plots for crops and the row's count for animals. The focus
 * switch travels as `useFocus`: a launched row's `focus` is its focus figure.
 */
export function farmLaunchParts(
	state: FarmState,
	entries: readonly FarmEntry[],
	context: RowContext = {}
): FarmLaunchParts {
	const rows: LaunchInput['rows'][number][] = [];
	const figures = new Map<string, RowFiguresOfLaunch>();
	const keys = new Map<string, string[]>();
	const crops: Record<string, unknown> = {};
	const animals: Record<string, unknown> = {};
	for (const e of entries) {
		if (!e.use) continue;
		const key = entryKey(e.group, e.id);
		if (isSeedGroup(e.group)) {
			const seed = seedsOf(e.group).find((s) => s.seedId === e.id);
			if (!seed) continue;
			const v = cropView(state, seed, context);
			rows.push({
				id: key,
				group: e.group,
				item: e.id,
				qty: v.row.qty / plotSizeOf(e.group),
				cityBonus: v.row.cityBonus,
				useFocus: v.row.focus
			});
			crops[key] = v.row.price;
			keys.set(key, [key]);
			if (!v.missing)
				figures.set(key, {
					profit: v.figures.totalProfit,
					cost: v.figures.totalSeedCost,
					focus: v.figures.totalFocus,
					units: v.figures.plants
				});
			continue;
		}
		const animal = animalsOf(e.group).find((a) => a.babyId === e.id);
		if (!animal) continue;
		const v = animalView(state, animal, context);
		rows.push({
			id: key,
			group: e.group,
			item: e.id,
			qty: v.row.count,
			cityBonus: v.row.cityBonus,
			useFocus: v.row.focus,
			craftFocus: v.row.craftFocus,
			dailyBonus: v.row.dailyBonus
		});
		animals[key] = v.row.price;
		const mount = e.group === 'pasture' || e.group === 'kennel';
		keys.set(key, [
			key,
			...animal.mats.map((m) => m.id),
			...(mount ? foodsOf(animal.foodCategory).map((f) => f.id) : [])
		]);
		if (!v.missing)
			figures.set(key, {
				profit: v.figures.totalProfit,
				cost: v.figures.totalCost,
				focus: v.figures.totalFocus,
				units: v.units
			});
	}
	const { worm, ...settings } = state.settings;
	const { worm: wormDefaults, ...settingDefaults } = FARM_DEFAULTS;
	return {
		input: {
			kind: 'farming',
			rows,
			prices: { crops, animals, matPrices: state.matPrices, foodPrices: state.foodPrices },
			settings: { ...settings, ...(JSON.stringify(worm) === JSON.stringify(wormDefaults) ? {} : { worm }) }
		},
		options: {
			rowDefaults: FARM_ROW_DEFAULTS,
			settingDefaults: settingDefaults as Record<string, unknown>,
			priceKeys: (row) => keys.get(row.id) ?? [],
			figuresOf: (row) => figures.get(row.id) ?? null
		}
	};
}

/** The list and rows a launched batch was made from: its rows become used entries with their fields and prices. */
export function loadLaunchedFarm(
	current: FarmState,
	launch: Pick<LaunchedCraft, 'rows' | 'prices' | 'settings'>,
	now: number
): { state: FarmState; entries: FarmEntry[] } {
	const crops = { ...current.crops };
	const animals = { ...current.animals };
	const entries: FarmEntry[] = [];
	const priceOf = (map: string, key: string) => objectOrEmpty(launch.prices[map]?.[key]);
	for (const row of launch.rows) {
		const group = row.group;
		const id = row.item;
		if (!isFarmGroup(group) || typeof id !== 'string') continue;
		const qty = Math.max(0, Number.isFinite(row.qty) ? row.qty : 0);
		if (isSeedGroup(group)) {
			const seed = seedsOf(group).find((s) => s.seedId === id);
			if (!seed) continue;
			crops[id] = overDefaults(cropRowDefaults(seed), {
				...row,
				focus: row.useFocus,
				price: priceOf('crops', row.id),
				qty: Math.round(qty * plotSizeOf(group))
			});
		} else {
			const animal = animalsOf(group).find((a) => a.babyId === id);
			if (!animal) continue;
			const next = overDefaults(animalRowDefaults(animal), {
				...row,
				focus: row.useFocus,
				price: priceOf('animals', row.id),
				count: Math.round(qty)
			});
			animals[animalKey(group, id)] = { ...next, dailyBonus: Math.min(20, Math.round(next.dailyBonus)) };
		}
		entries.push({ group, id, use: true, updatedAt: now });
	}
	return {
		state: {
			...current,
			crops,
			animals,
			settings: readFarmSettings({ ...FARM_DEFAULTS, ...launch.settings }),
			matPrices: { ...current.matPrices, ...v.parse(farmPricesSchema, launch.prices.matPrices) },
			foodPrices: { ...current.foodPrices, ...v.parse(farmPricesSchema, launch.prices.foodPrices) }
		},
		entries
	};
}
