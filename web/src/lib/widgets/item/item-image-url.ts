/** Addresses of item pictures on the game's item render service. */
import { marketId } from '$lib/domain/game-data/market-ids';
import { ITEM_RENDER_ORIGIN } from '$lib/platform/build-settings';

/** The picture of an item shown at `shown` pixels: asked at twice that size, at least 64. */
export function itemImageUrl(id: string, shown = 48, origin: string = ITEM_RENDER_ORIGIN): string {
	const size = Math.max(64, Math.round(shown * 2));
	return `${origin}/v1/item/${encodeURIComponent(marketId(id))}.png?size=${size}`;
}

/** The framed slot picture of an item at a quality (1 to 5). */
export function itemSlotUrl(id: string, quality = 1, origin: string = ITEM_RENDER_ORIGIN): string {
	const q = Math.min(5, Math.max(1, Math.round(quality) || 1));
	return `${origin}/v1/item/${encodeURIComponent(marketId(id))}.png?quality=${q}&size=128`;
}
