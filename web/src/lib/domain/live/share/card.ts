/**
 * Share cards: a page's figures turned into the model of a picture (loot or meter layout). Every name in a
 * card is plain text, cleaned of control characters and cut to its room; the renderer draws it as text.
 */
import { exportFileName } from '$lib/platform/formats/time';

export const TITLE_MAX = 40;
export const CARD_STATS = 5;
export const CARD_PLAYERS = 12;
export const CARD_ITEMS = 9;
export const METER_ROWS = 10;

const ICON_ID = /^[A-Za-z0-9_]{1,80}(@[0-4])?$/;

/** Control characters become blanks; trimmed, cut to the limit, "?" when nothing is left. */
export function cleanText(text: unknown, max = TITLE_MAX): string {
	const cleaned = Array.from(
		String(text ?? '')
			.replace(/\p{Cc}/gu, ' ')
			.trim()
	)
		.slice(0, max)
		.join('')
		.trim();
	return cleaned || '?';
}

export const iconIdOf = (id: unknown): string | null => (typeof id === 'string' && ICON_ID.test(id) ? id : null);

export type Tone = 'fame' | 'fameCredits' | 'value' | 'plain';

export interface CardStat {
	label: string;
	value: string;
	sub: string;
	tone: Tone;
}

export interface CardItem {
	iconId: string | null;
	name: string;
	quantity: number;
	value: number;
}

export interface CardPlayer {
	name: string;
	isMe: boolean;
	silver: number;
	value: number;
	total: number;
	items: CardItem[];
	moreItems: number;
}

export interface LootCard {
	layout: 'loot';
	title: string;
	subtitle: string;
	stats: CardStat[];
	players: CardPlayer[];
	morePlayers: number;
}

export interface LootInput {
	name: string;
	silver: number;
	items: { itemId: string | null; name: string; quantity: number; value: number | null }[];
}

/** The names a card shows, in its order: cleaned, or every player but the user numbered when names are hidden. */
function shownNames(
	players: readonly { raw: string; isMe: boolean }[],
	options: { hideOtherNames: boolean; otherName: (n: number) => string }
): string[] {
	let other = 0;
	return players.map((p) => (!p.isMe && options.hideOtherNames ? options.otherName(++other) : cleanText(p.raw)));
}

/** The loot card: players by total, each with the nine items of most value; others renamed when asked. */
export function lootCard(input: {
	title: string;
	subtitle: string;
	stats: CardStat[];
	players: readonly LootInput[];
	me: string;
	hideOtherNames: boolean;
	otherName: (n: number) => string;
}): LootCard {
	const me = input.me.trim().toLowerCase();
	const players = input.players
		.map((p) => {
			const items = p.items
				.map((i) => ({
					iconId: iconIdOf(i.itemId),
					name: cleanText(i.name, 80),
					quantity: i.quantity,
					value: i.value ?? 0
				}))
				.sort((a, b) => b.value - a.value || b.quantity - a.quantity || a.name.localeCompare(b.name));
			const value = items.reduce((s, i) => s + i.value, 0);
			return {
				raw: p.name,
				isMe: me !== '' && p.name.trim().toLowerCase() === me,
				silver: p.silver,
				value,
				total: p.silver + value,
				items
			};
		})
		.sort((a, b) => b.total - a.total);
	const names = shownNames(players, input);
	const named = players.map((p, i) => ({
		name: names[i],
		isMe: p.isMe,
		silver: p.silver,
		value: p.value,
		total: p.total,
		items: p.items.slice(0, CARD_ITEMS),
		moreItems: Math.max(0, p.items.length - CARD_ITEMS)
	}));
	return {
		layout: 'loot',
		title: cleanText(input.title),
		subtitle: cleanText(input.subtitle, 120),
		stats: input.stats.slice(0, CARD_STATS),
		players: named.slice(0, CARD_PLAYERS),
		morePlayers: Math.max(0, named.length - CARD_PLAYERS)
	};
}

export interface MeterCardRow {
	name: string;
	isMe: boolean;
	iconId: string | null;
	damage: number;
	healing: number;
	dps: number;
	kills: number;
	deaths: number;
	share: number;
	bar: number;
}

export interface MeterSection {
	label: string;
	tone: 'ally' | 'enemy' | 'neutral';
	kd: boolean;
	count: number;
	rows: MeterCardRow[];
	more: number;
}

/** The headings of a meter card's columns. */
export interface MeterColumns {
	damage: string;
	dps: string;
	healing: string;
	kd: string;
	/** The third column is a difference: gains carry a "+". */
	signed?: boolean;
}

export interface MeterCard {
	layout: 'meter';
	title: string;
	subtitle: string;
	stats: CardStat[];
	sections: MeterSection[];
	columns: MeterColumns | null;
	/** Sections left out of a long list, told in a line under the last. */
	morePlayers?: number;
}

export interface MeterInput {
	name: string;
	weapon: string | null;
	damage: number;
	healing: number;
	dps: number;
	kills?: number;
	deaths?: number;
}

/**
 * A meter section: the ten largest by damage, each with its share of the section and its bar. `totals` gives
 * the section's damage and size when `rows` is only its first part.
 */
export function meterSection(
	label: string,
	rows: readonly MeterInput[],
	options: { me: string; tone?: MeterSection['tone']; kd?: boolean; totals?: { damage: number; count: number } }
): MeterSection {
	const me = options.me.trim().toLowerCase();
	const total = options.totals?.damage ?? rows.reduce((s, r) => s + r.damage, 0);
	const size = Math.max(rows.length, options.totals?.count ?? 0);
	const top = Math.max(0, ...rows.map((r) => r.damage));
	const sorted = [...rows].sort((a, b) => b.damage - a.damage);
	return {
		label: cleanText(label),
		tone: options.tone ?? 'neutral',
		kd: options.kd ?? false,
		count: size,
		rows: sorted.slice(0, METER_ROWS).map((r) => ({
			name: cleanText(r.name),
			isMe: me !== '' && r.name.trim().toLowerCase() === me,
			iconId: iconIdOf(r.weapon),
			damage: r.damage,
			healing: r.healing,
			dps: r.dps,
			kills: r.kills ?? 0,
			deaths: r.deaths ?? 0,
			share: total > 0 ? r.damage / total : 0,
			bar: top > 0 ? r.damage / top : 0
		})),
		more: Math.max(0, size - METER_ROWS)
	};
}

export function meterCard(input: {
	title: string;
	subtitle: string;
	stats: CardStat[];
	sections: MeterSection[];
	columns?: MeterColumns;
}): MeterCard {
	return {
		layout: 'meter',
		title: cleanText(input.title),
		subtitle: cleanText(input.subtitle, 120),
		stats: input.stats.slice(0, CARD_STATS),
		sections: input.sections,
		columns: input.columns ?? null
	};
}

export interface ChestCardLine {
	itemId: string | null;
	name: string;
	looted: number;
	deposited: number;
	diff: number;
}

const chestRank = (line: ChestCardLine) => (line.diff < 0 ? 0 : line.diff > 0 ? 1 : 2);

/**
 * A chest comparison as a meter card: a section for each of the first twelve players in the comparison's
 * order (the others counted), red when something is missing, its lines with the most missing first, then the most extra. Each row reads looted, deposited and
 * the difference under the given headings; its bar is the share of the looted amount that reached the chest.
 */
export function chestCard(input: {
	title: string;
	subtitle: string;
	stats: CardStat[];
	players: readonly { player: string; missing: number; lines: readonly ChestCardLine[] }[];
	me: string;
	hideOtherNames: boolean;
	otherName: (n: number) => string;
	columns: { looted: string; deposited: string; diff: string };
}): MeterCard {
	const me = input.me.trim().toLowerCase();
	const players = input.players.map((p) => ({
		...p,
		raw: p.player,
		isMe: me !== '' && p.player.trim().toLowerCase() === me
	}));
	const names = shownNames(players, input);
	const sections = players.slice(0, CARD_PLAYERS).map((p, i): MeterSection => {
		const ordered = [...p.lines].sort(
			(a, b) => chestRank(a) - chestRank(b) || Math.abs(b.diff) - Math.abs(a.diff) || a.name.localeCompare(b.name)
		);
		return {
			label: names[i],
			tone: p.missing > 0 ? 'enemy' : 'neutral',
			kd: false,
			count: p.lines.length,
			rows: ordered.slice(0, METER_ROWS).map((l) => {
				const reached = l.looted > 0 ? Math.min(1, l.deposited / l.looted) : 1;
				return {
					name: cleanText(l.name, 80),
					isMe: p.isMe,
					iconId: iconIdOf(l.itemId),
					damage: l.looted,
					dps: l.deposited,
					healing: l.diff,
					kills: 0,
					deaths: 0,
					share: reached,
					bar: reached
				};
			}),
			more: Math.max(0, p.lines.length - METER_ROWS)
		};
	});
	const card = meterCard({
		title: input.title,
		subtitle: input.subtitle,
		stats: input.stats,
		sections,
		columns: {
			damage: input.columns.looted,
			dps: input.columns.deposited,
			healing: input.columns.diff,
			kd: '',
			signed: true
		}
	});
	return { ...card, morePlayers: Math.max(0, players.length - CARD_PLAYERS) };
}

export type Card = LootCard | MeterCard;

/** "tq-manager-" + kind (+ "-" + choice) + "-YYYY-MM-DD-HHMM.png", in local time. */
export function imageFileName(kind: string, choice: string | null, at: Date): string {
	return exportFileName(choice ? `${kind}-${choice}` : kind, 'png', at);
}

/** The figures a card's statistics line reads. */
export interface CardFigures {
	silver?: number;
	fame?: number;
	fameCredits?: number;
	token?: number;
	reputation?: number;
	lootValue?: number;
	pvpFame?: number;
	kills?: number;
	deaths?: number;
	gatherFame?: number;
	harvestValue?: number;
	lootItems?: number;
}

export type StatFigure =
	| 'silver'
	| 'fame'
	| 'fameCredits'
	| 'token'
	| 'reputation'
	| 'lootValue'
	| 'pvpFame'
	| 'killsDeaths'
	| 'gatherFame'
	| 'harvestValue'
	| 'lootItems';

/** The statistics line of each activity's card. */
export const CARD_STAT_FIGURES: Readonly<
	Record<'pve' | 'pvp' | 'gathering' | 'dungeons' | 'loot', readonly StatFigure[]>
> = {
	pve: ['silver', 'fame', 'fameCredits', 'token', 'reputation', 'lootValue'],
	pvp: ['pvpFame', 'killsDeaths', 'lootValue'],
	gathering: ['gatherFame', 'token', 'reputation', 'harvestValue'],
	dungeons: ['silver', 'fame', 'fameCredits', 'killsDeaths', 'token', 'reputation', 'lootValue'],
	loot: ['lootItems', 'lootValue']
};

const TONES: Partial<Record<StatFigure, Tone>> = {
	fame: 'fame',
	pvpFame: 'fame',
	gatherFame: 'fame',
	fameCredits: 'fameCredits',
	lootValue: 'value',
	harvestValue: 'value'
};
const UNSIGNED = new Set<StatFigure>(['lootItems', 'lootValue', 'harvestValue']);

/**
 * A card's statistics: "+" and the rounded figure (counts and values unsigned), "—" for nothing, with the
 * per-hour rate under it (and the figure's name for tokens and reputation); kills and deaths as "K / D".
 * The line keeps its first five figures.
 */
export function cardStats(
	activity: keyof typeof CARD_STAT_FIGURES,
	figures: CardFigures,
	durationS: number,
	words: { label: (figure: StatFigure) => string; perHour: (value: string) => string; format: (n: number) => string }
): CardStat[] {
	return CARD_STAT_FIGURES[activity].slice(0, CARD_STATS).map((figure): CardStat => {
		const label = words.label(figure);
		if (figure === 'killsDeaths') {
			const kills = Math.round(figures.kills ?? 0);
			const deaths = Math.round(figures.deaths ?? 0);
			return {
				label,
				value: kills || deaths ? `${words.format(kills)} / ${words.format(deaths)}` : '—',
				sub: '',
				tone: 'plain'
			};
		}
		const raw = figures[figure];
		const value = typeof raw === 'number' && Number.isFinite(raw) ? Math.round(raw) : 0;
		if (value === 0) return { label, value: '—', sub: '', tone: TONES[figure] ?? 'plain' };
		const rate = durationS >= 60 ? words.perHour(words.format(Math.round((value * 3600) / durationS))) : '';
		const named = figure === 'token' || figure === 'reputation' ? label : '';
		return {
			label,
			value: `${UNSIGNED.has(figure) ? '' : '+'}${words.format(value)}`,
			sub: [rate, named].filter(Boolean).join(' · '),
			tone: TONES[figure] ?? 'plain'
		};
	});
}
