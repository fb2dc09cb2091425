/**
 * Re-pricing the farming set linked to a farm site: the set's items priced again at today's markets (with
 * the island's city bonus), so the islands page shows what the site earns now.
 */
import type { FarmSite } from '$lib/domain/islands/farm-sites';
import type { LinkedSet } from '$lib/domain/islands/linked-sets';
import type { SetContent } from '$lib/domain/planner/set-controller';
import { cityBonusRule, cityOfHome } from './island';
import {
	animalsOf,
	animalView,
	cropView,
	FARM_DEFAULTS,
	isFarmGroup,
	isSeedGroup,
	plotSizeOf,
	seedsOf,
	type FarmGroup,
	type FarmState
} from './plan';
import { priceIdsOf, withMarketPrices, type MarketPrice } from './pricing';
import { farmSetItems, loadFarmSet, readFarmSettings } from './sets';

/** Syncs the prices of the ids and answers the market's price lookup; throws when the prices cannot be read. */
export type SyncMarket = (ids: string[], avgDays: number) => Promise<MarketPrice>;

const blank: FarmState = { crops: {}, animals: {}, settings: FARM_DEFAULTS, matPrices: {}, foodPrices: {} };

/**
 * The linked set as a farming set at the prices the link kept (as last rechecked). Its saved farming set,
 * while it exists, gives the settings and each row's markets.
 */
function keptContent(
	set: LinkedSet,
	saved?: Pick<SetContent, 'recipes' | 'settings'> | null
): Pick<SetContent, 'recipes' | 'settings'> {
	const savedRows = new Map(
		(saved?.recipes ?? []).flatMap((r) => {
			const v = r as { group?: unknown; id?: unknown; row?: unknown } | null;
			return v && typeof v.group === 'string' && typeof v.id === 'string' && v.row && typeof v.row === 'object'
				? [[`${v.group}:${v.id}`, v.row as Record<string, unknown>] as const]
				: [];
		})
	);
	const countMode = readFarmSettings(saved?.settings).countMode;
	const recipes = set.items.map((item) => {
		const group = item.group as FarmGroup;
		const units = isFarmGroup(group) ? item.plots * plotSizeOf(group) : 0;
		// An animal row counts plots or animals as its set says.
		const count = isFarmGroup(group) && countMode[group] === 'plots' ? item.plots : units;
		const own = savedRows.get(`${item.group}:${item.id}`);
		const price = { ...((own?.price as object | undefined) ?? {}), ...item.prices };
		return {
			group,
			id: item.id,
			use: true,
			row: isSeedGroup(group)
				? { ...own, qty: units, focus: item.focus, price }
				: { ...own, count, focus: item.focus, price }
		};
	});
	return { recipes, settings: saved?.settings ?? { premium: set.premium, wormPrice: set.wormPrice } };
}

/** The site's city bonus rule: what its island's city boosts; a site without a known city boosts nothing. */
export function siteBonusRule(site: Pick<FarmSite, 'island'>) {
	return cityBonusRule(cityOfHome(site.island?.home) ?? cityOfHome(site.island?.homeName));
}

/**
 * The set priced again. Its saved farming set, while it exists, gives each row its markets (cities and
 * price types); without it the rows take the default markets and the prices the link kept.
 */
export async function recheckLinkedSet(
	set: LinkedSet,
	site: Pick<FarmSite, 'island'> | null,
	syncMarket: SyncMarket,
	now: number,
	saved?: Pick<SetContent, 'recipes' | 'settings'> | null
): Promise<LinkedSet> {
	const { state, entries } = loadFarmSet(blank, saved ?? keptContent(set), now);
	const groups = [...new Set(entries.map((e) => e.group))];
	const market = await syncMarket(priceIdsOf(groups), state.settings.avgDays);
	const priced = farmSetItems(withMarketPrices(state, groups, market), entries, {
		cityBonus: site ? siteBonusRule(site) : null
	});
	const byKey = new Map(priced.map((p) => [`${p.group}:${p.id}`, p]));
	return {
		...set,
		checkedAt: now,
		items: set.items.map((item) => {
			const p = byKey.get(`${item.group}:${item.id}`);
			return p ? { ...item, perWeek: p.perWeek, prices: p.prices } : { ...item, perWeek: null };
		})
	};
}

/** What one crop or animal of a linked set returns a harvest: its profit, the silver put in and its profit a day. */
export interface HarvestReturn {
	group: FarmGroup;
	id: string;
	plots: number;
	/** Null when a price is missing. */
	profit: number | null;
	/** Seeds bought for the plots; for animals the young, their feed and materials. */
	committed: number | null;
	perDay: number | null;
}

/**
 * The harvest return of each item of a linked set, from the prices the link kept (as last rechecked) and the
 * island's city bonus: a harvest's profit over its plots and the silver it commits, as the farming planner
 * figures the same rows, and the profit a day from the set's weekly profit.
 */
export function harvestReturns(
	set: LinkedSet,
	site: Pick<FarmSite, 'island'> | null,
	saved?: Pick<SetContent, 'recipes' | 'settings'> | null
): HarvestReturn[] {
	const { state, entries } = loadFarmSet(blank, keptContent(set, saved), 0);
	const context = { cityBonus: site ? siteBonusRule(site) : null };
	return entries.flatMap((e): HarvestReturn[] => {
		const item = set.items.find((i) => i.group === e.group && i.id === e.id);
		const plots = item?.plots ?? 0;
		// A day's profit is the set's own weekly figure, the one its linked profit adds up.
		const perDay = item?.perWeek == null ? null : (item.perWeek * plots) / 7;
		const unpriced = { group: e.group, id: e.id, plots, profit: null, committed: null, perDay: null };
		if (isSeedGroup(e.group)) {
			const seed = seedsOf(e.group).find((s) => s.seedId === e.id);
			if (!seed) return [];
			const v = cropView(state, seed, context);
			return [
				v.missing
					? unpriced
					: {
							group: e.group,
							id: e.id,
							plots,
							profit: v.figures.totalProfit,
							committed: v.figures.totalSeedCost,
							perDay
						}
			];
		}
		const animal = animalsOf(e.group).find((a) => a.babyId === e.id);
		if (!animal) return [];
		const v = animalView(state, animal, context);
		return [
			v.missing
				? unpriced
				: { group: e.group, id: e.id, plots, profit: v.figures.totalProfit, committed: v.figures.totalCost, perDay }
		];
	});
}

/** Profit over the silver committed, as a percentage, over the priced returns; null when nothing is committed. */
export function returnPercent(returns: readonly HarvestReturn[]): number | null {
	let profit = 0;
	let committed = 0;
	for (const r of returns) {
		if (r.profit === null || r.committed === null) continue;
		profit += r.profit;
		committed += r.committed;
	}
	return committed > 0 ? (profit / committed) * 100 : null;
}
