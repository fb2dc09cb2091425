/**
 * Artifacts from fragments: a meld turns fragments of one tier into a random artifact of a pool (each as
 * likely), a shop trade buys a chosen artifact outright. Prices each possible artifact net of the sales tax
 * and the setup fee, and sums a meld up as its expected, worst and best draw.
 */
import type { ArtifactTables } from '$lib/domain/game-data/artifacts';
import { SETUP_FEE, salesTaxPct } from './fees';

export type Aspect = 'all' | 'red' | 'green' | 'blue';
export const ASPECTS: readonly Aspect[] = ['all', 'red', 'green', 'blue'];

export type { ArtifactTables, MeldEntry, ShopEntry } from '$lib/domain/game-data/artifacts';

export const FRAGMENT_FAMILY_ORDER = ['RUNE', 'SOUL', 'RELIC', 'SHARD_AVALONIAN', 'SHARD_CRYSTAL', 'SHARD_FIRE_DRAGON'];

export interface PoolEntry {
	id: string;
	fragments: number;
}

export interface ArtifactRow {
	id: string;
	fragments: number;
	fragmentPrice: number | null;
	sellPrice: number | null;
	cost: number | null;
	taxPct: number;
	tax: number | null;
	netSale: number | null;
	profit: number | null;
	marginPct: number | null;
}

export interface ArtifactSummary {
	poolSize: number;
	pricedCount: number;
	fragmentPrice: number | null;
	fragments: number | null;
	cost: number | null;
	expectedNet: number | null;
	expectedProfit: number | null;
	minProfit: number | null;
	maxProfit: number | null;
	marginPct: number | null;
}

/** A price that is not a positive number counts as none. */
export const priceOrNone = (value: unknown): number | null =>
	typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : null;

export const fragmentId = (family: string, tier: number) => `T${tier}_${family}`;

/** The fragment families in display order (the known ones first, then any other by name), each with its tiers. */
export function fragmentFamilies(tables: ArtifactTables): { family: string; tiers: number[] }[] {
	const tiers = new Map<string, Set<number>>();
	for (const id of Object.keys(tables.meld)) {
		const match = /^T(\d)_(.+)$/.exec(id);
		if (!match) continue;
		const set = tiers.get(match[2]) ?? new Set();
		set.add(Number(match[1]));
		tiers.set(match[2], set);
	}
	for (const [family, entry] of Object.entries(tables.shop)) {
		const set = tiers.get(family) ?? new Set();
		for (const t of entry.tiers) set.add(t);
		tiers.set(family, set);
	}
	const rank = (f: string) => {
		const i = FRAGMENT_FAMILY_ORDER.indexOf(f);
		return i < 0 ? FRAGMENT_FAMILY_ORDER.length : i;
	};
	return [...tiers]
		.sort(([a], [b]) => rank(a) - rank(b) || (a < b ? -1 : a > b ? 1 : 0))
		.map(([family, set]) => ({ family, tiers: [...set].sort((a, b) => a - b) }));
}

export const isShopFamily = (tables: ArtifactTables, family: string) => Object.hasOwn(tables.shop, family);

/** The artifacts a fragment id can give, each with the fragments it costs. */
export function poolOf(tables: ArtifactTables, family: string, tier: number, aspect: Aspect): PoolEntry[] {
	const shop = Object.hasOwn(tables.shop, family) ? tables.shop[family] : null;
	if (shop) {
		if (!shop.tiers.includes(tier)) return [];
		return shop.artifacts.map((base) => ({ id: `T${tier}_${base}`, fragments: shop.fragments }));
	}
	const id = fragmentId(family, tier);
	const meld = Object.hasOwn(tables.meld, id) ? tables.meld[id] : null;
	if (!meld) return [];
	if (aspect === 'all') {
		return [...meld.red, ...meld.green, ...meld.blue].sort().map((a) => ({ id: a, fragments: meld.anyFragments }));
	}
	return (meld[aspect] ?? []).map((a) => ({ id: a, fragments: meld.aspectFragments }));
}

/** Tax percent of a sale: the sales tax (4 with premium, 8 without) plus the setup fee. */
export const artifactTaxPct = (premium: boolean) => salesTaxPct(premium) + SETUP_FEE;

export function artifactRow(
	id: string,
	fragments: number,
	fragmentPrice: number | null,
	sellPrice: number | null,
	premium: boolean
): ArtifactRow {
	const taxPct = artifactTaxPct(premium);
	const cost = fragmentPrice === null ? null : fragments * fragmentPrice;
	const tax = sellPrice === null ? null : (sellPrice * taxPct) / 100;
	const netSale = sellPrice === null || tax === null ? null : sellPrice - tax;
	const profit = netSale === null || cost === null ? null : netSale - cost;
	const marginPct = profit === null ? null : cost! + tax! === 0 ? 0 : (profit / (cost! + tax!)) * 100;
	return { id, fragments, fragmentPrice, sellPrice, cost, taxPct, tax, netSale, profit, marginPct };
}

export type ArtifactPriceOf = (itemId: string) => number | null | undefined;

/** One row per artifact of the pool, most profitable first (rows without a profit last), then by id. */
export function artifactRows(
	tables: ArtifactTables,
	family: string,
	tier: number,
	aspect: Aspect,
	priceOf: ArtifactPriceOf,
	premium: boolean
): ArtifactRow[] {
	const fragmentPrice = priceOrNone(priceOf(fragmentId(family, tier)));
	return poolOf(tables, family, tier, aspect)
		.map((p) => artifactRow(p.id, p.fragments, fragmentPrice, priceOrNone(priceOf(p.id)), premium))
		.sort((a, b) => {
			if (a.profit !== b.profit) {
				if (a.profit === null) return 1;
				if (b.profit === null) return -1;
				return b.profit - a.profit;
			}
			return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
		});
}

const mean = (values: number[]) => values.reduce((a, b) => a + b, 0) / values.length;

/** The figures of a meld or a trade over its rows (only the chosen artifact's row when one is named). */
export function artifactSummary(rows: readonly ArtifactRow[], chosen?: string | null): ArtifactSummary {
	const used = chosen ? rows.filter((r) => r.id === chosen) : rows;
	const priced = used.filter((r) => r.netSale !== null && r.tax !== null);
	const first = used[0] ?? null;
	const cost = first?.cost ?? null;
	const expectedNet = priced.length ? mean(priced.map((r) => r.netSale!)) : null;
	const expectedTax = priced.length ? mean(priced.map((r) => r.tax!)) : null;
	const base = {
		poolSize: used.length,
		pricedCount: priced.length,
		fragmentPrice: first?.fragmentPrice ?? null,
		fragments: first?.fragments ?? null,
		cost,
		expectedNet
	};
	if (cost === null || expectedNet === null || expectedTax === null) {
		return { ...base, expectedProfit: null, minProfit: null, maxProfit: null, marginPct: null };
	}
	const nets = priced.map((r) => r.netSale!);
	const expectedProfit = expectedNet - cost;
	const denominator = cost + expectedTax;
	return {
		...base,
		expectedProfit,
		minProfit: Math.min(...nets) - cost,
		maxProfit: Math.max(...nets) - cost,
		marginPct: denominator === 0 ? 0 : (expectedProfit / denominator) * 100
	};
}
