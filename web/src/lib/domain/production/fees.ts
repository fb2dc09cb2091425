/** Market fees: the sales tax, the setup fee of orders, the buy-order fee and the crafting station's fee. */
import { clamp, num } from './numbers';

export const SALES_TAX_PREMIUM = 4;
export const SALES_TAX = 8;
export const SETUP_FEE = 2.5;
export const BUY_ORDER_FEE = 2.5;
export const STATION_FEE_MAX = 1000;
/** The server's factor on the silver of rerolls, repairs and transmutations. */
export const SILVER_FACTOR = 1.156;
/** Nutrition a station craft consumes, per unit of item value. */
export const NUTRITION_FACTOR = 0.1125;

export const PRICE_TYPES = ['Sell Order', 'Buy Order', 'Estimation', 'Avg'] as const;
export type PriceType = (typeof PRICE_TYPES)[number];

export const salesTaxPct = (premium: boolean) => (premium ? SALES_TAX_PREMIUM : SALES_TAX);

export function buyMultiplier(buyType: string | undefined): number {
	return buyType === 'Buy Order' ? 1 + BUY_ORDER_FEE / 100 : 1;
}

export function buyFeePct(buyType: string | undefined): number {
	return buyType === 'Buy Order' ? BUY_ORDER_FEE : 0;
}

/** Percent taken from a sale: the sales tax unless sold off-market, plus the setup fee unless sold instantly. */
export function itemTaxPct(salesTax: number, sellType: string | undefined, offMarket = false): number {
	return (offMarket ? 0 : Math.max(0, num(salesTax))) + (sellType === 'Buy Order' ? 0 : SETUP_FEE);
}

export function clampStationFee(fee: unknown): number {
	return clamp(num(fee), 0, STATION_FEE_MAX);
}

/** The station (plot) fee of crafts: item value × nutrition factor × fee / 100, per craft. */
export function stationFeeFor(itemValue: number, stationFee: unknown, crafts = 1): number {
	return (num(crafts) * num(itemValue) * NUTRITION_FACTOR * clampStationFee(stationFee)) / 100;
}
