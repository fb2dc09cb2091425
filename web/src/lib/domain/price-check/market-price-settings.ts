/**
 * The market-price settings of the production planners, one synced setting each: the qualities a sale
 * counts, the cities whose averages make the estimation, and how the daily sell of an item is counted.
 * The planners and the settings page read and write them here.
 */
import * as v from 'valibot';
import { readOrNull } from '$lib/platform/schemas';
import { DEFAULT_SALE_QUALITIES, ROYAL_CITY_NAMES } from '$lib/domain/markets/prices';
import { BLACK_MARKET, CITY_IDS_WITHOUT_BLACK_MARKET, MARKET_PLACES, QUALITIES } from '$lib/domain/markets/places';

export { DEFAULT_SALE_QUALITIES };
export const DEFAULT_ESTIMATION = [...ROYAL_CITY_NAMES];
/** Qualities 1 to 5, each once, ascending; null when none is left. */
export function normalizeQualities(value: unknown): number[] | null {
	if (!Array.isArray(value)) return null;
	const kept = (QUALITIES as readonly number[]).filter((q) => value.includes(q));
	return kept.length ? kept : null;
}

const ESTIMATION_NAMES: string[] = MARKET_PLACES.filter((p) => p.id !== BLACK_MARKET).map((p) => p.name);

/** City names other than the black market, in the places' order; an empty choice falls back (null). */
export function normalizeEstimation(value: unknown): string[] | null {
	if (!Array.isArray(value)) return null;
	const kept = ESTIMATION_NAMES.filter((name) => value.includes(name));
	return kept.length ? kept : null;
}

/** How the daily sell of an item is counted; missing or unknown parts take their defaults. */
const dailySellSchema = v.object({
	method: v.fallback(v.picklist(['market', 'sellCity']), 'sellCity'),
	/** City ids summed with the method "market"; a list without one counts them all. */
	cities: v.fallback(
		v.pipe(
			v.array(v.unknown()),
			v.transform((list): string[] => CITY_IDS_WITHOUT_BLACK_MARKET.filter((id) => list.includes(id))),
			v.check((cities) => cities.length > 0)
		),
		(): string[] => [...CITY_IDS_WITHOUT_BLACK_MARKET]
	),
	qualities: v.fallback(
		v.pipe(
			v.array(v.unknown()),
			v.transform((list) => normalizeQualities(list) ?? [...DEFAULT_SALE_QUALITIES])
		),
		() => [...DEFAULT_SALE_QUALITIES]
	)
});
export type DailySell = v.InferOutput<typeof dailySellSchema>;
export type DailySellMethod = DailySell['method'];

export const DEFAULT_DAILY_SELL: DailySell = v.parse(dailySellSchema, {});

export const normalizeDailySell = (value: unknown): DailySell | null => readOrNull(dailySellSchema, value);

/** The list with the item added or removed; the result keeps the order of `order`. */
export function toggled<T>(list: readonly T[], item: T, order: readonly T[]): T[] {
	const next = new Set(list);
	if (next.has(item)) next.delete(item);
	else next.add(item);
	return order.filter((x) => next.has(x));
}

export async function marketPriceSettings() {
	const { createSetting } = await import('$lib/domain/account/shared-collections.svelte');
	return {
		saleQualities: createSetting<number[]>('sale-qualities', {
			fallback: [...DEFAULT_SALE_QUALITIES],
			normalize: normalizeQualities
		}),
		estimation: createSetting<string[]>('estimation', { fallback: DEFAULT_ESTIMATION, normalize: normalizeEstimation }),
		dailySell: createSetting<DailySell>('daily-sell', { fallback: DEFAULT_DAILY_SELL, normalize: normalizeDailySell })
	};
}

export interface PricePreferences {
	qualities?: readonly number[];
	cities?: readonly string[];
	ready?: Promise<void>;
}

/**
 * Hands the sale qualities and estimation cities to the shared price computations once the settings are read,
 * and again on every change; until then those keep their defaults. `ready` settles when the first reading is
 * in, also when it failed.
 */
export function followPricePreferences(set: (next: PricePreferences) => void): Promise<void> {
	const first = (async () => {
		const settings = await marketPriceSettings();
		await Promise.all([settings.saleQualities.load(), settings.estimation.load()]);
		const apply = () => set({ qualities: settings.saleQualities.value, cities: settings.estimation.value });
		apply();
		settings.saleQualities.onChange(apply);
		settings.estimation.onChange(apply);
	})();
	set({ ready: first.catch(() => {}) });
	return first;
}
