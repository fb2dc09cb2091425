/**
 * Market prices laid over the farming rows: each price record takes the market's price for its own city
 * and type when that price is positive, and keeps its own otherwise.
 */
import { WORM_ITEM_ID } from '$lib/domain/production';
import {
	animalKey,
	animalKindOf,
	foodsOf,
	animalRowDefaults,
	animalsOf,
	cropRowDefaults,
	isSeedGroup,
	MOUNT_MATERIAL_BUY_TYPE,
	seedsOf,
	type FarmGroup,
	type FarmState
} from './plan';

/** The market's price of an item in a city for a price type; 0 or less when it has none. */
export type MarketPrice = (id: string, city: string, type: string) => number;

const isMount = (group: FarmGroup) => group === 'pasture' || group === 'kennel';

/** Every item id whose price the rows of the groups read: seeds, products, worms, young, feed, materials and mount foods. */
export function priceIdsOf(groups: readonly FarmGroup[]): string[] {
	const ids = new Set<string>([WORM_ITEM_ID]);
	for (const g of groups) {
		if (isSeedGroup(g)) for (const s of seedsOf(g)) ids.add(s.seedId).add(s.productId);
		else
			for (const a of animalsOf(g)) {
				ids.add(a.babyId).add(a.productId).add(a.favoriteFeedId);
				for (const m of a.mats) ids.add(m.id);
				if (isMount(g)) for (const f of foodsOf(a.foodCategory)) ids.add(f.id);
			}
	}
	return [...ids];
}

export function withMarketPrices(state: FarmState, groups: readonly FarmGroup[], market: MarketPrice): FarmState {
	const take = (id: string, city: string, type: string, current: number) => {
		const p = market(id, city, type);
		return p > 0 ? p : current;
	};
	const crops = { ...state.crops };
	const animals = { ...state.animals };
	const matPrices = { ...state.matPrices };
	const foodPrices = { ...state.foodPrices };
	for (const g of groups) {
		if (isSeedGroup(g)) {
			for (const s of seedsOf(g)) {
				const row = crops[s.seedId] ?? cropRowDefaults(s);
				const p = row.price;
				crops[s.seedId] = {
					...row,
					price: {
						...p,
						seed: take(s.seedId, p.buyCity, p.buyType, p.seed),
						product: take(s.productId, p.sellCity, p.sellType, p.product),
						seedSell: take(s.seedId, p.seedSellCity, p.seedSellType, p.seedSell)
					}
				};
			}
			continue;
		}
		for (const a of animalsOf(g)) {
			const key = animalKey(animalKindOf(a), a.babyId);
			const row = animals[key] ?? animalRowDefaults(a);
			const p = row.price;
			animals[key] = {
				...row,
				price: {
					...p,
					baby: take(a.babyId, p.buyCity, p.buyType, p.baby),
					product: take(a.productId, p.sellCity, p.sellType, p.product),
					babySell: take(a.babyId, p.babySellCity, p.babySellType, p.babySell),
					feed: take(p.feedId, p.feedCity, p.feedType, p.feed)
				}
			};
			for (const m of a.mats) matPrices[m.id] = take(m.id, p.sellCity, MOUNT_MATERIAL_BUY_TYPE, matPrices[m.id] ?? 0);
			if (isMount(g))
				for (const f of foodsOf(a.foodCategory))
					foodPrices[f.id] = take(f.id, p.feedCity, p.feedType, foodPrices[f.id] ?? 0);
		}
	}
	const w = state.settings.worm;
	return {
		...state,
		crops,
		animals,
		matPrices,
		foodPrices,
		settings: { ...state.settings, worm: { ...w, price: take(WORM_ITEM_ID, w.city, w.type, w.price) } }
	};
}
