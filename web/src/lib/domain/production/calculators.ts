/** The toolbox's small calculators: gold price figures, return rates, repair cost and item values. */
import { catalogueTable } from '$lib/domain/game-data/catalogue';
import { itemIdFor } from '$lib/domain/game-data/item-ids';
import { marketIdAt } from '$lib/domain/game-data/market-ids';
import { ceilUnits, num, returnRateFor, SILVER_FACTOR } from '$lib/domain/production';

export interface GoldPoint {
	at: number;
	price: number;
}

const YEAR_2000 = Date.UTC(2000, 0, 1);

/** A timestamp read as UTC (a "Z" appended when it names no zone); times before 2000 count 0. */
export function readUtc(text: unknown): number {
	if (typeof text !== 'string' || !text) return 0;
	const zoned = /(Z|[+-]\d\d:?\d\d)$/i.test(text) ? text : `${text}Z`;
	const at = Date.parse(zoned);
	return Number.isFinite(at) && at >= YEAR_2000 ? at : 0;
}

/** The answer of the gold endpoint as points: dated, positive, in time order. */
export function goldPoints(rows: readonly unknown[]): GoldPoint[] {
	const out: GoldPoint[] = [];
	for (const row of rows) {
		if (!row || typeof row !== 'object') continue;
		const r = row as { timestamp?: unknown; price?: unknown };
		const at = readUtc(r.timestamp);
		const price = num(r.price);
		if (at > 0 && price > 0) out.push({ at, price });
	}
	return out.sort((a, b) => a.at - b.at);
}

const DAY_MS = 86_400_000;

/** The change over 24 hours: from the last point at or before a day before the last one. */
export function goldChange(points: readonly GoldPoint[]): { pct: number; direction: 'up' | 'down' | 'flat' } | null {
	const last = points.at(-1);
	if (!last) return null;
	let earlier: GoldPoint | undefined;
	for (const p of points) if (p.at <= last.at - DAY_MS) earlier = p;
	if (!earlier || !(earlier.price > 0)) return null;
	const pct = ((last.price - earlier.price) / earlier.price) * 100;
	return { pct, direction: pct > 1 ? 'up' : pct < -1 ? 'down' : 'flat' };
}

export const PREMIUM_GOLD = 3750;

export const goldToSilver = (gold: number, price: number) =>
	num(gold) > 0 && price > 0 ? Math.round(gold * price) : null;
export const silverToGold = (silver: number, price: number) =>
	Math.floor(num(silver)) > 0 && price > 0 ? Math.round((Math.floor(silver) / price) * 100) / 100 : null;

export type Place = 'royal' | 'bonusCity' | 'hideout';

/** Both return rates of the panel, with what 100 resources really consume at each. */
export function returnRates(input: { refining: boolean; bonus: number; place: Place; quality: number; level: number }) {
	const rate = (useFocus: boolean) =>
		returnRateFor({
			useFocus,
			bonus: input.bonus,
			refining: input.refining,
			hideout: input.place === 'hideout',
			royalBonus: input.place === 'bonusCity',
			quality: input.quality,
			level: input.level
		});
	const used = (r: number) => Math.round((100 - r) * 10) / 10;
	const without = rate(false);
	const withFocus = rate(true);
	return { without, withFocus, usedWithout: used(without), usedWith: used(withFocus) };
}

/** The item value of an item at an enchantment from the catalogue; 0 when absent. */
export function itemValueAt(baseId: string, tier: number, enchant: number): number {
	const id = itemIdFor(baseId, tier);
	const table = catalogueTable();
	return num((table[marketIdAt(id, enchant)] ?? (enchant === 0 ? table[id] : undefined))?.itemValue);
}

/** The highest enchantment an item has at a tier (0 when it has none). */
export function maxEnchantAt(baseId: string, tier: number): number {
	const id = itemIdFor(baseId, tier);
	let max = 0;
	for (let e = 1; e <= 4; e++) if (catalogueTable()[marketIdAt(id, e)]) max = e;
	return max;
}

export const REPAIR_FACTOR = 16.5;

const upUnits = (x: number) => Math.max(0, ceilUnits(Number.isFinite(x) ? x : 0));

/** Repair of one piece: value × min(100, missing) % × 16.5 × multiplier rounded up, then the fee rounded up. */
export function repairCost(itemValue: number, missingPct: number, feePct: number, multiplier = SILVER_FACTOR): number {
	const fraction = Math.min(100, Math.max(0, num(missingPct))) / 100;
	const base = upUnits(Math.max(0, num(itemValue)) * fraction * REPAIR_FACTOR * Math.max(0, num(multiplier)));
	return upUnits(base * (1 + Math.max(0, num(feePct)) / 100));
}
