/** Market ids with the world's market-level table. */
import levelsText from './generated/market-levels';
import { marketIdAtWith, marketIdWith, type MarketLevels } from './item-ids';
import { lazyTable } from './lazy';

const levels = lazyTable<MarketLevels>(levelsText);

export function marketId(id: string): string {
	return marketIdWith(levels(), id);
}

export function marketIdAt(id: string, enchantment: number): string {
	return marketIdAtWith(levels(), id, enchantment);
}
