/**
 * How much a character carries before being slowed down: the base load plus what the bag, the mount and the
 * shoes add (each scaled by its item power), the whole raised by a pie.
 */
import { ITEM_POWER_BY_QUALITY } from './quality';

export type LoadKind = 'bags' | 'mounts' | 'shoes';
export type SlotKind = 'bag' | 'mount' | 'shoes' | 'food';

export interface LoadEntry {
	/** Load factor; the load in kilograms when the entry ignores the scaling. */
	raw: number;
	/** Item power by enchantment (one value when the item has no enchantments). */
	itemPower: readonly number[];
	ignoresScaling: boolean;
}

export interface SlotItem {
	baseId: string;
	tier: number;
	enchant: number;
	quality: number;
}

export interface LoadSlots {
	bag: SlotItem | null;
	mount: SlotItem | null;
	shoes: SlotItem | null;
	food: SlotItem | null;
}

export interface LoadFigures {
	baseKg: number;
	bagKg: number;
	mountKg: number;
	shoesKg: number;
	subtotalKg: number;
	foodPct: number;
	totalKg: number;
}

export const BASE_LOAD_KG = 50;

const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);
/** Item power of gear by tier: one value below tier 4, one per enchantment 0 to 4 from tier 4 up. */
const gearPower = (tier: number): number[] =>
	tier < 4 ? [300 + 100 * tier] : range(0, 4).map((e) => 300 + 100 * tier + 100 * e);

function family(
	table: Record<string, LoadEntry>,
	base: string,
	tiers: readonly number[],
	raw: (tier: number) => number,
	power = gearPower,
	ignoresScaling = false
) {
	for (const tier of tiers) table[`T${tier}_${base}`] = { raw: raw(tier), itemPower: power(tier), ignoresScaling };
}

function bags(): Record<string, LoadEntry> {
	const t: Record<string, LoadEntry> = {};
	family(t, 'BAG', range(2, 8), () => 1);
	family(t, 'BAG_INSIGHT', range(4, 8), () => 0.9);
	return t;
}

function mounts(): Record<string, LoadEntry> {
	const t: Record<string, LoadEntry> = {};
	const power = (tier: number) => [300 + 100 * tier];
	const byTier = (values: Record<number, number>) => (tier: number) => values[tier];
	family(t, 'MOUNT_HORSE', range(3, 8), () => 1.25, power);
	family(t, 'MOUNT_OX', range(3, 8), byTier({ 3: 24.6, 4: 21.9, 5: 19.46, 6: 17.94, 7: 16.92, 8: 16.18 }), power);
	family(t, 'MOUNT_ARMORED_HORSE', range(5, 8), () => -0.8, power);
	family(t, 'MOUNT_GIANTSTAG', range(4, 8), () => 2.1, power);
	family(t, 'MOUNT_MOABIRD', range(5, 8), () => 2.6, power);
	family(t, 'MOUNT_SWAMPDRAGON', range(6, 8), () => -1.1, power);
	family(t, 'MOUNT_DIREWOLF', [6, 7], () => -1.4, power);
	family(t, 'MOUNT_DIREBOAR', [7, 8], () => -0.6, power);
	family(t, 'MOUNT_MULE', [2, 3], () => 1.5, power);
	family(t, 'MOUNT_HORSE_UNDEAD', [5, 8], () => -0.4, power);
	family(t, 'MOUNT_MAMMOTH_TRANSPORT', [8], () => 22500, power, true);
	family(t, 'MOUNT_MAMMOTH_BATTLE', [8], () => 9000, power, true);
	return t;
}

function shoes(): Record<string, LoadEntry> {
	const t: Record<string, LoadEntry> = {};
	for (const material of ['CLOTH', 'LEATHER', 'PLATE']) {
		for (const style of ['SET1', 'SET2', 'SET3', 'ROYAL'])
			family(t, `SHOES_${material}_${style}`, range(2, 8), () => 0.3);
		for (const style of ['KEEPER', 'HELL', 'UNDEAD', 'MORGANA'])
			family(t, `SHOES_${material}_${style}`, range(4, 8), () => 0.3);
	}
	family(t, 'SHOES_LEATHER_AVALON', range(4, 8), () => 0.3);
	return t;
}

/** The load bonus of each pie as a fraction, by enchantment 0 to 3. */
export const FOOD_LOAD: Readonly<Record<string, readonly number[]>> = {
	T3_MEAL_PIE: [0.1, 0.15, 0.2, 0.25],
	T5_MEAL_PIE: [0.2, 0.25, 0.3, 0.35],
	T7_MEAL_PIE: [0.3, 0.35, 0.4, 0.45],
	T3_MEAL_PIE_FISH: [0.075, 0.113, 0.15, 0.188],
	T5_MEAL_PIE_FISH: [0.15, 0.188, 0.225, 0.263],
	T7_MEAL_PIE_FISH: [0.225, 0.263, 0.3, 0.338]
};

export const LOAD_TABLE: Readonly<Record<LoadKind, Readonly<Record<string, LoadEntry>>>> = {
	bags: bags(),
	mounts: mounts(),
	shoes: shoes()
};

/** "T", the tier, "_" and the base id. */
export const slotItemId = (item: Pick<SlotItem, 'baseId' | 'tier'>) => `T${item.tier}_${item.baseId}`;

/** The load multiplier of an item power: f(p) = 25.139 × 1.2196^(p / 100) − 25.28. */
export const loadScale = (itemPower: number) => 25.139 * 1.2196 ** (itemPower / 100) - 25.28;

const valueAt = (values: readonly number[], index: number): number => {
	if (!values.length) return 0;
	const i = Math.min(values.length - 1, Math.max(0, Math.round(Number.isFinite(index) ? index : 0)));
	return values[i];
};

/** Kilograms one bag, mount or shoes adds; 0 without an item or for an item its table lacks. */
export function slotLoad(kind: LoadKind, item: SlotItem | null): number {
	if (!item) return 0;
	const entry = LOAD_TABLE[kind][slotItemId(item)];
	if (!entry) return 0;
	if (entry.ignoresScaling) return entry.raw;
	// The mount counts at enchantment 0 whatever it is.
	const enchant = kind === 'mounts' ? 0 : item.enchant;
	const power = valueAt(entry.itemPower, enchant) + (ITEM_POWER_BY_QUALITY[Math.round(item.quality) - 1] ?? 0);
	return entry.raw * loadScale(power);
}

/** The food's load bonus as a fraction; 0 without food or for an unknown one. */
export function foodBonus(item: SlotItem | null): number {
	if (!item) return 0;
	const values = FOOD_LOAD[slotItemId(item)];
	return values ? valueAt(values, item.enchant) : 0;
}

export function loadOf(slots: LoadSlots): LoadFigures {
	const bagKg = slotLoad('bags', slots.bag);
	const mountKg = slotLoad('mounts', slots.mount);
	const shoesKg = slotLoad('shoes', slots.shoes);
	const subtotalKg = Math.max(0, BASE_LOAD_KG + bagKg + mountKg + shoesKg);
	const bonus = foodBonus(slots.food);
	return {
		baseKg: BASE_LOAD_KG,
		bagKg,
		mountKg,
		shoesKg,
		subtotalKg,
		foodPct: bonus * 100,
		totalKg: subtotalKg * (1 + bonus)
	};
}

export const capacityOf = (slots: LoadSlots) => loadOf(slots).totalKg;
export const mountOf = (slots: LoadSlots): string | null => (slots.mount ? slotItemId(slots.mount) : null);

const slotTable = (slot: Exclude<SlotKind, 'food'>): LoadKind =>
	slot === 'bag' ? 'bags' : slot === 'mount' ? 'mounts' : 'shoes';

/** The families of a slot's table with their tiers, for the item pickers. */
export function slotFamilies(slot: SlotKind): { baseId: string; tiers: number[] }[] {
	const ids = slot === 'food' ? Object.keys(FOOD_LOAD) : Object.keys(LOAD_TABLE[slotTable(slot)]);
	const byBase = new Map<string, number[]>();
	for (const id of ids) {
		const match = /^T(\d)_(.+)$/.exec(id)!;
		const tiers = byBase.get(match[2]) ?? [];
		tiers.push(Number(match[1]));
		byBase.set(match[2], tiers);
	}
	return [...byBase].map(([baseId, tiers]) => ({ baseId, tiers: tiers.sort((a, b) => a - b) }));
}

/** The highest enchantment a slot item can take: the entry's values less one (0 for mounts). */
export function slotMaxEnchant(slot: SlotKind, baseId: string, tier: number): number {
	if (slot === 'mount') return 0;
	const id = `T${tier}_${baseId}`;
	const values = slot === 'food' ? FOOD_LOAD[id] : LOAD_TABLE[slotTable(slot)][id]?.itemPower;
	return values ? values.length - 1 : 0;
}
