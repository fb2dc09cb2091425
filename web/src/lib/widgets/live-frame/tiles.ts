/**
 * The figure tiles above every live page: what the session brought so far, each with its rate per hour.
 * Labels are catalogue keys; the component translates them.
 */
import type { StatName } from '$lib/ui/stat-icon';
import { formatGrouped, formatList } from '$lib/platform/formats/numbers';
import { formatDuration } from '$lib/platform/formats/time';
import { dungeonKind } from '$lib/domain/live/dungeons/zones';
import { perHour, type SessionStats } from '$lib/domain/live/sessions/stats';
import { asRecord, lastCalls, listOf, type Pickup, type Snapshot } from '$lib/domain/live/snapshot';
import { normaliseName } from '$lib/domain/live/viewer';

export type FrameTileId =
	'zone' | 'duration' | 'silver' | 'fame' | 'fameCredits' | 'reputation' | 'token' | 'totalValue';
/** A frame tile, or the id of one of the page's own tiles. */
export type TileId = FrameTileId | (string & {});

/** A tile the page makes itself; its texts are already worded. */
export interface PageStat {
	id: string;
	label: string;
	value: string;
	sub?: string;
	accent?: 'success' | 'danger' | 'muted';
	icon?: StatName;
}

export interface Tile {
	id: TileId;
	icon?: StatName;
	/** A catalogue key, or with `worded` the text itself. */
	label: string;
	worded?: boolean;
	/** Shown as is; zone names are game text and go in as text only. */
	value: string;
	/** A rate: its figure and the catalogue key that frames it ("{value}/h"). */
	rate?: { key: string; value: string };
	/** A second line already worded (page tiles). */
	sub?: string;
	accent?: PageStat['accent'];
	/** A catalogue key, with its parameters, for a second line. */
	note?: { key: string; params: Record<string, string> };
}

const DASH = '—';

/** The zone as a player reads it; instance ids say only what kind of place they are. */
export function zoneLabel(snapshot: Snapshot | null): { key: string } | { text: string } | null {
	const session = asRecord(snapshot?.session);
	const name =
		typeof session?.zoneName === 'string' && session.zoneName
			? session.zoneName
			: typeof session?.zone === 'string'
				? session.zone
				: '';
	if (!name) return null;
	const zone = typeof session?.zone === 'string' ? session.zone : name;
	if (zone.startsWith('@')) {
		const upper = zone.toUpperCase();
		if (upper.includes('ISLAND')) return { key: 'live.frame.playerIsland' };
		if (upper.includes('ARENA')) return { key: 'live.frame.arena' };
		return { key: `live.dungeons.kinds.${dungeonKind(zone)}` };
	}
	return { text: name };
}

/** The token items a player picks up, in the order the tile lists them on a tie. */
export const TOKEN_ITEMS = [
	'QUESTITEM_TOKEN_MISTS',
	'T1_FACTION_FOREST_TOKEN_1',
	'T1_FACTION_HIGHLAND_TOKEN_1',
	'T1_FACTION_STEPPE_TOKEN_1',
	'T1_FACTION_MOUNTAIN_TOKEN_1',
	'T1_FACTION_SWAMP_TOKEN_1',
	'T1_FACTION_CAERLEON_TOKEN_1',
	'QUESTITEM_TOKEN_SMUGGLER'
] as const;

/** Names of the tokens when the item names carry none. */
const TOKEN_NAMES: Record<string, string> = {
	QUESTITEM_TOKEN_MISTS: 'Mists token',
	T1_FACTION_FOREST_TOKEN_1: 'Lymhurst faction token',
	T1_FACTION_HIGHLAND_TOKEN_1: 'Martlock faction token',
	T1_FACTION_STEPPE_TOKEN_1: 'Bridgewatch faction token',
	T1_FACTION_MOUNTAIN_TOKEN_1: 'Fort Sterling faction token',
	T1_FACTION_SWAMP_TOKEN_1: 'Thetford faction token',
	T1_FACTION_CAERLEON_TOKEN_1: 'Caerleon faction token',
	QUESTITEM_TOKEN_SMUGGLER: 'Smuggler token'
};

/** The token's name: the item names of the locale first, then the built-in English name, then the id. */
export function tokenName(id: string, localName: (id: string) => string | null): string {
	return localName(id) ?? TOKEN_NAMES[id] ?? id;
}

const tokensOf = lastCalls((log: unknown, player: unknown): Map<string, number> => {
	const me = normaliseName(player);
	const counts = new Map<string, number>();
	if (!me) return counts;
	for (const row of listOf<Pickup>(log)) {
		if (normaliseName(row?.looter) !== me || typeof row.itemId !== 'string') continue;
		const id = row.itemId.toUpperCase();
		if (!(TOKEN_ITEMS as readonly string[]).includes(id)) continue;
		const quantity = typeof row.quantity === 'number' && row.quantity > 0 ? row.quantity : 0;
		counts.set(id, (counts.get(id) ?? 0) + quantity);
	}
	return counts;
});

/** Units of each token item the player picked up, by upper-cased item id. */
export function tokenCounts(snapshot: Snapshot | null): ReadonlyMap<string, number> {
	return tokensOf(snapshot?.lootLog, snapshot?.session?.player);
}

/** What the total value tile adds up; `journals` is null when a filled journal has no price. */
export interface SessionValues {
	lootValue: number;
	harvestValue: number;
	journalsValue: number | null;
}

export interface TileInput {
	stats: SessionStats;
	zone: string | null;
	/** Token units picked up by the player, by item id. */
	tokens?: ReadonlyMap<string, number>;
	values?: SessionValues;
	pageStats?: readonly PageStat[];
	translate: (key: string) => string;
	itemName: (id: string) => string;
}

const rate = (value: number | null) =>
	value === null ? undefined : { key: 'live.frame.perHour', value: formatGrouped(Math.round(value)) };
const gain = (value: number) => `+${formatGrouped(Math.round(value))}`;

const REPUTATIONS = [
	['might', 'live.frame.might'],
	['standing', 'live.frame.standing'],
	['smugglersStanding', 'live.frame.smugglersStanding']
] as const;

interface Gain {
	name: string;
	amount: number;
	perHour: number | null;
}

/** The largest gain leads (ties keep the listed order); the others are named under it. Nothing gained: no tile. */
function leadTile(id: TileId, icon: StatName, label: string, gains: Gain[]): Tile | null {
	const gained = gains.filter((g) => g.amount > 0);
	if (!gained.length) return null;
	const lead = gained.reduce((best, next) => (next.amount > best.amount ? next : best));
	const others = gained.filter((g) => g !== lead).map((g) => g.name);
	return {
		id,
		icon,
		label,
		value: `${gain(lead.amount)} ${lead.name}`,
		rate: rate(lead.perHour),
		note: others.length ? { key: 'live.frame.otherFigures', params: { names: formatList(others) } } : undefined
	};
}

/** The page's tiles in its order, the total value last; ids the frame does not know come from the page. */
export function figureTiles(ids: readonly TileId[], input: TileInput): Tile[] {
	const { stats, translate } = input;
	const order = [...ids.filter((id) => id !== 'totalValue'), ...(ids.includes('totalValue') ? ['totalValue'] : [])];
	const tiles: Tile[] = [];
	for (const id of order) {
		let tile: Tile | null = null;
		if (id === 'zone') tile = { id, icon: 'items', label: 'live.frame.zone', value: input.zone ?? DASH };
		else if (id === 'duration')
			tile = {
				id,
				icon: 'duration',
				label: stats.reset ? 'live.frame.sinceReset' : 'live.frame.session',
				value: formatDuration(stats.durationS)
			};
		else if (id === 'silver')
			tile = {
				id,
				icon: 'silver',
				label: 'live.frame.silver',
				value: gain(stats.silver),
				rate: rate(stats.silverPerHour)
			};
		else if (id === 'fame')
			tile = { id, icon: 'fame', label: 'live.frame.fame', value: gain(stats.fame), rate: rate(stats.famePerHour) };
		else if (id === 'fameCredits')
			tile = {
				id,
				icon: 'fame-credits',
				label: 'live.frame.fameCredits',
				value: gain(stats.fameCredits),
				rate: rate(stats.fameCreditsPerHour)
			};
		else if (id === 'reputation')
			tile = leadTile(
				id,
				'reputation',
				'live.frame.reputation',
				REPUTATIONS.map(([counter, key]) => ({
					name: translate(key),
					amount: stats[counter],
					perHour: stats[`${counter}PerHour`]
				}))
			);
		else if (id === 'token') {
			const tokens: Gain[] = TOKEN_ITEMS.map((item) => {
				const amount = input.tokens?.get(item) ?? 0;
				return { name: input.itemName(item), amount, perHour: perHour(amount, stats.durationS) };
			});
			tile = leadTile(id, 'token', 'live.frame.tokens', [
				{ name: translate('live.frame.favor'), amount: stats.favor, perHour: stats.favorPerHour },
				...tokens
			]);
		} else if (id === 'totalValue') {
			const values = input.values ?? { lootValue: 0, harvestValue: 0, journalsValue: 0 };
			const partial = values.journalsValue === null;
			const total = stats.silver + values.lootValue + values.harvestValue + (values.journalsValue ?? 0);
			tile = {
				id,
				icon: 'market-value',
				label: 'live.frame.totalValue',
				value: total > 0 ? `${partial ? '~' : ''}${formatGrouped(Math.round(total))}` : DASH,
				rate: total > 0 ? rate(perHour(total, stats.durationS)) : undefined,
				note: partial ? { key: 'live.frame.journalsUnpriced', params: {} } : undefined
			};
		} else {
			const own = input.pageStats?.find((stat) => stat.id === id);
			if (own)
				tile = {
					id,
					icon: own.icon,
					label: own.label,
					worded: true,
					value: own.value,
					sub: own.sub,
					accent: own.accent
				};
		}
		if (tile) tiles.push(tile);
	}
	return tiles;
}
