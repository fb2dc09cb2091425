/**
 * Draws a share card on a canvas 800 units wide at twice the resolution and gives it as a PNG. Names and
 * labels are drawn with fillText: text on a picture, never markup.
 */
import { formatGrouped, formatPercent } from '$lib/platform/formats/numbers';
import type { Card, CardStat, LootCard, MeterCard } from './card';

export const WIDTH = 800;
const SCALE = 2;
const PAD = 24;
export const FONT = 'system-ui, -apple-system, "Segoe UI", sans-serif';
const COLOURS = {
	background: '#0f1115',
	tray: '#181b22',
	card: '#20242d',
	text: '#f2f4f8',
	muted: '#9aa3b2',
	fame: '#f4c35a',
	fameCredits: '#7fb8ff',
	value: '#5ad19a',
	plain: '#f2f4f8',
	bar: '#3b82f6',
	me: '#2a3550'
};
export const SITE = 'tolvane-manager.example';

type Ctx = CanvasRenderingContext2D;
/** Icons by id; an id without one is drawn as an empty tile. */
export type Icons = ReadonlyMap<string, CanvasImageSource>;

/** Text cut with "…" to fit its room. */
function fit(ctx: Ctx, text: string, room: number): string {
	if (ctx.measureText(text).width <= room) return text;
	const chars = Array.from(text);
	while (chars.length && ctx.measureText(chars.join('') + '…').width > room) chars.pop();
	return chars.join('') + '…';
}

function text(
	ctx: Ctx,
	value: string,
	x: number,
	y: number,
	options: { size: number; weight?: number; colour?: string; room?: number; align?: CanvasTextAlign }
) {
	ctx.font = `${options.weight ?? 400} ${options.size}px ${FONT}`;
	ctx.fillStyle = options.colour ?? COLOURS.text;
	ctx.textAlign = options.align ?? 'left';
	ctx.fillText(options.room ? fit(ctx, value, options.room) : value, x, y);
}

function rounded(ctx: Ctx, x: number, y: number, w: number, h: number, r: number, colour: string) {
	ctx.fillStyle = colour;
	ctx.beginPath();
	ctx.roundRect(x, y, w, h, r);
	ctx.fill();
}

function statsHeight(stats: readonly CardStat[]) {
	return stats.length ? 84 : 0;
}

function drawStats(ctx: Ctx, stats: readonly CardStat[], y: number) {
	if (!stats.length) return;
	const w = WIDTH - 2 * PAD;
	rounded(ctx, PAD, y, w, 72, 10, COLOURS.card);
	const col = w / stats.length;
	stats.forEach((s, i) => {
		const x = PAD + i * col + 12;
		text(ctx, s.label, x, y + 20, { size: 12, colour: COLOURS.muted, room: col - 24 });
		text(ctx, s.value, x, y + 44, { size: 18, weight: 600, colour: COLOURS[s.tone], room: col - 24 });
		if (s.sub) text(ctx, s.sub, x, y + 62, { size: 11, colour: COLOURS.muted, room: col - 24 });
	});
}

const TILE = 64;

function lootHeight(card: LootCard) {
	return (
		card.players.reduce(
			(h, p) => h + 48 + Math.ceil((p.items.length + (p.moreItems ? 1 : 0)) / 10) * (TILE + 22) + 12,
			0
		) + (card.morePlayers ? 24 : 0)
	);
}

function drawLoot(ctx: Ctx, card: LootCard, top: number, more: (n: number) => string, icons: Icons) {
	let y = top;
	for (const p of card.players) {
		const rows = Math.ceil((p.items.length + (p.moreItems ? 1 : 0)) / 10);
		const h = 48 + rows * (TILE + 22);
		rounded(ctx, PAD, y, WIDTH - 2 * PAD, h, 10, p.isMe ? COLOURS.me : COLOURS.card);
		text(ctx, p.name, PAD + 12, y + 26, { size: 15, weight: 600, room: 360 });
		text(ctx, formatGrouped(Math.round(p.silver)), WIDTH - PAD - 150, y + 26, {
			size: 13,
			colour: COLOURS.muted,
			align: 'right'
		});
		text(ctx, formatGrouped(Math.round(p.total)), WIDTH - PAD - 12, y + 26, {
			size: 15,
			weight: 600,
			colour: COLOURS.value,
			align: 'right'
		});
		const tiles = [
			...p.items.map((i) => ({
				icon: i.iconId ? icons.get(i.iconId) : undefined,
				label: `×${formatGrouped(i.quantity)}`,
				under: i.value ? formatGrouped(Math.round(i.value)) : '—'
			})),
			...(p.moreItems ? [{ icon: undefined, label: `+${p.moreItems}`, under: '' }] : [])
		];
		tiles.forEach((tile, i) => {
			const x = PAD + 12 + (i % 10) * (TILE + 8);
			const ty = y + 40 + Math.floor(i / 10) * (TILE + 22);
			rounded(ctx, x, ty, TILE, TILE, 8, COLOURS.tray);
			if (tile.icon) ctx.drawImage(tile.icon, x + 2, ty + 2, TILE - 4, TILE - 4);
			text(ctx, tile.label, x + TILE - 6, ty + TILE - 8, { size: 11, weight: 600, align: 'right' });
			if (tile.under)
				text(ctx, tile.under, x + TILE / 2, ty + TILE + 14, {
					size: 10,
					colour: COLOURS.value,
					align: 'center',
					room: TILE + 6
				});
		});
		y += h + 12;
	}
	if (card.morePlayers) text(ctx, more(card.morePlayers), PAD, y + 14, { size: 12, colour: COLOURS.muted });
}

function meterHeight(card: MeterCard) {
	const head = card.columns ? 18 : 0;
	return card.sections.reduce((h, s) => h + 40 + head + s.rows.length * 30 + 12, 0) + (card.morePlayers ? 24 : 0);
}

function drawMeter(ctx: Ctx, card: MeterCard, top: number, more: (n: number) => string, icons: Icons) {
	let y = top;
	for (const section of card.sections) {
		const head = card.columns ? 18 : 0;
		const h = 40 + head + section.rows.length * 30;
		rounded(ctx, PAD, y, WIDTH - 2 * PAD, h, 10, COLOURS.card);
		text(ctx, `${section.label} · ${section.count}`, PAD + 12, y + 24, {
			size: 14,
			weight: 600,
			colour: section.tone === 'enemy' ? '#f87171' : COLOURS.text,
			room: 500
		});
		if (card.columns) {
			const muted = { size: 10, colour: COLOURS.muted, align: 'right' as const };
			text(ctx, card.columns.damage, PAD + 330, y + 46, { ...muted, room: 110 });
			text(ctx, card.columns.dps, PAD + 400, y + 46, { ...muted, room: 60 });
			text(ctx, card.columns.healing, PAD + 470, y + 46, { ...muted, room: 60 });
			if (section.kd) text(ctx, card.columns.kd, PAD + 530, y + 46, { ...muted, room: 56 });
		}
		section.rows.forEach((r, i) => {
			const ry = y + 36 + head + i * 30;
			if (r.isMe) rounded(ctx, PAD + 4, ry, WIDTH - 2 * PAD - 8, 28, 6, COLOURS.me);
			const weapon = r.iconId ? icons.get(r.iconId) : undefined;
			rounded(ctx, PAD + 10, ry + 2, 24, 24, 4, COLOURS.tray);
			if (weapon) ctx.drawImage(weapon, PAD + 10, ry + 2, 24, 24);
			text(ctx, r.name, PAD + 42, ry + 19, { size: 13, weight: r.isMe ? 600 : 400, room: 180 });
			text(ctx, formatGrouped(Math.round(r.damage)), PAD + 330, ry + 19, { size: 13, align: 'right' });
			text(ctx, formatGrouped(Math.round(r.dps)), PAD + 400, ry + 19, {
				size: 12,
				colour: COLOURS.muted,
				align: 'right'
			});
			text(
				ctx,
				`${card.columns?.signed && r.healing > 0 ? '+' : ''}${formatGrouped(Math.round(r.healing))}`,
				PAD + 470,
				ry + 19,
				{ size: 12, colour: COLOURS.muted, align: 'right' }
			);
			if (section.kd)
				text(ctx, `${r.kills} / ${r.deaths}`, PAD + 530, ry + 19, { size: 12, colour: COLOURS.muted, align: 'right' });
			rounded(ctx, PAD + 550, ry + 11, 140, 6, 3, COLOURS.tray);
			if (r.bar > 0) rounded(ctx, PAD + 550, ry + 11, Math.max(6, 140 * r.bar), 6, 3, COLOURS.bar);
			text(ctx, formatPercent(r.share * 100, 0), WIDTH - PAD - 12, ry + 19, {
				size: 12,
				colour: COLOURS.muted,
				align: 'right'
			});
		});
		y += h + 12;
	}
	if (card.morePlayers) text(ctx, more(card.morePlayers), PAD, y + 14, { size: 12, colour: COLOURS.muted });
}

/** The card drawn and encoded as a PNG. `more` words the "more players" line. */
export async function renderCard(card: Card, more: (n: number) => string, icons: Icons = new Map()): Promise<Blob> {
	const head = 86;
	const body = card.layout === 'loot' ? lootHeight(card) : meterHeight(card);
	const height = head + statsHeight(card.stats) + body + 40;
	const canvas = document.createElement('canvas');
	canvas.width = WIDTH * SCALE;
	canvas.height = height * SCALE;
	const ctx = canvas.getContext('2d');
	if (!ctx) throw new Error('No 2D canvas');
	ctx.scale(SCALE, SCALE);
	ctx.fillStyle = COLOURS.background;
	ctx.fillRect(0, 0, WIDTH, height);
	rounded(ctx, 10, 10, WIDTH - 20, height - 20, 16, COLOURS.tray);
	text(ctx, card.title, PAD, 48, { size: 24, weight: 600, room: WIDTH - 2 * PAD });
	text(ctx, card.subtitle, PAD, 72, { size: 13, colour: COLOURS.muted, room: WIDTH - 2 * PAD });
	drawStats(ctx, card.stats, head);
	const top = head + statsHeight(card.stats);
	if (card.layout === 'loot') drawLoot(ctx, card, top, more, icons);
	else drawMeter(ctx, card, top, more, icons);
	text(ctx, SITE, WIDTH - PAD, height - 18, { size: 10, colour: COLOURS.muted, align: 'right' });
	return new Promise((resolve, reject) =>
		canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('The picture could not be encoded'))), 'image/png')
	);
}
