/**
 * Re-pricing the farming set linked to a farm site: the set's items priced again at today's markets (with
 * the island's city bonus), so the islands page shows what the site earns now.
 */
import type { FarmSite } from '$lib/tools/islands/farm-sites';
import type { LinkedSet } from '$lib/tools/islands/linked-sets';
import type { SetContent } from '$lib/tools/production-shared/set-controller';
import { cityBonusRule, cityOfHome } from './island';
import { FARM_DEFAULTS, isFarmGroup, isSeedGroup, plotSizeOf, type FarmGroup, type FarmState } from './plan';
import { priceIdsOf, withMarketPrices, type MarketPrice } from './pricing';
import { farmSetItems, loadFarmSet } from './sets';

/** Syncs the prices of the ids and answers the market's price lookup; throws when the prices cannot be read. */
export type SyncMarket = (ids: string[], avgDays: number) => Promise<MarketPrice>;

const blank: FarmState = { crops: {}, animals: {}, settings: FARM_DEFAULTS, matPrices: {}, foodPrices: {} };

/** The site's city bonus rule: what its island's city boosts; a site without a known city boosts nothing. */
export function siteBonusRule(site: Pick<FarmSite, 'island'>) {
	return cityBonusRule(cityOfHome(site.island?.home) ?? cityOfHome(site.island?.homeName));
}

/**
 * The set priced again. Its saved farming set, while it exists, gives each row its markets (cities and
 * price types); without it the rows take the default markets and the prices the link kept.
 */
export async function recheckLinkedSet(set: LinkedSet, site: Pick<FarmSite, 'island'> | null, syncMarket: SyncMarket, now: number, saved?: Pick<SetContent, 'recipes' | 'settings'> | null): Promise<LinkedSet> {
	const kept = set.items.map((item) => {
		const group = item.group as FarmGroup;
		const units = isFarmGroup(group) ? item.plots * plotSizeOf(group) : 0;
		return { group, id: item.id, use: true, row: isSeedGroup(group) ? { qty: units, focus: item.focus, price: item.prices } : { count: units, focus: item.focus, price: item.prices } };
	});
	const { state, entries } = loadFarmSet(blank, saved ?? { recipes: kept, settings: { premium: set.premium, wormPrice: set.wormPrice } }, now);
	const groups = [...new Set(entries.map((e) => e.group))];
	const market = await syncMarket(priceIdsOf(groups), state.settings.avgDays);
	const priced = farmSetItems(withMarketPrices(state, groups, market), entries, { cityBonus: site ? siteBonusRule(site) : null });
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
