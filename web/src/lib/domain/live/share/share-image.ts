/**
 * Making and delivering one share picture: the card's icons (desktop only), the drawing, then the
 * clipboard or the save dialog. The renderer is loaded on first use; warming loads it with the fonts and
 * the icons of a card ahead of the click.
 */
import { isDesktop, savePngFile } from '$lib/platform/bridge';
import { ITEM_RENDER_ORIGIN } from '$lib/platform/build-settings';
import { trackEvent } from '$lib/platform/telemetry';
import { imageFileName, type Card } from './card';
import { copyToClipboard, deliverImage, type DeliveryResult } from './deliver';
import { IconCache } from './icons';

export const WARM_EVERY_MS = 10000;

export const shareIcons = new IconCache({
	fetch: isDesktop
		? async (url, init) =>
				(await import('$lib/platform/bridge/shell/http')).shellFetch(url, {
					headers: init.headers,
					signal: init.signal,
					maxRedirections: 0
				})
		: null,
	decode: (png) => createImageBitmap(png),
	origin: ITEM_RENDER_ORIGIN
});

const renderer = () => import('./render');

export function cardIcons(card: Card): string[] {
	if (card.layout === 'loot')
		return card.players.flatMap((p) => p.items.map((i) => i.iconId)).filter((id): id is string => !!id);
	return card.sections.flatMap((s) => s.rows.map((r) => r.iconId)).filter((id): id is string => !!id);
}

let warmedAt = -Infinity;

/** Loads the renderer, the fonts and the card's icons, at most once per 10 s. */
export async function warmShare(build: () => Card | Promise<Card>, now = Date.now()): Promise<void> {
	if (now - warmedAt < WARM_EVERY_MS) return;
	warmedAt = now;
	try {
		const [{ FONT }] = await Promise.all([renderer(), document.fonts?.ready]);
		await Promise.all([document.fonts?.load(`600 24px ${FONT}`), shareIcons.load(cardIcons(await build()))]);
	} catch (error) {
		console.error('Warming the share picture failed:', error);
	}
}

export async function shareImage(
	card: Card,
	kind: string,
	choice: string | null,
	more: (n: number) => string
): Promise<DeliveryResult> {
	return deliverImage(
		async () => {
			const { renderCard } = await renderer();
			return renderCard(card, more, await shareIcons.load(cardIcons(card)));
		},
		imageFileName(kind, choice, new Date()),
		card.layout,
		{
			copy: copyToClipboard,
			save: async (name, png) => (isDesktop ? savePngFile(name, new Uint8Array(await png.arrayBuffer())) : false),
			recordAnalytics: (event, data) => void trackEvent(event, data)
		}
	);
}
