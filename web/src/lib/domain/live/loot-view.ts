/**
 * The pickups a live page lists: the loot log without what the player lost at his own deaths, kept for
 * the looters the page follows and, on a page that counts only some kinds of loot, for those kinds.
 */
import { isInstanced } from './dungeons/zones';
import { lootSource, type LootGroup, type LootSource } from './loot-groups';
import { countedDeaths, isOwnItemPickup, ownPickups } from './own-deaths';
import { lastCalls, listOf, sameValue, type Pickup, type Snapshot } from './snapshot';
import { matchesTarget, normaliseName, type Viewer } from './viewer';

/** The kinds of loot each live page counts; the loot page counts them all. */
export const PAGE_SOURCES = {
	pve: ['mob', 'chest'],
	gathering: ['critter'],
	dungeons: ['dungeon'],
	pvp: ['player']
} as const satisfies Record<string, readonly LootSource[]>;

export type SourcePage = keyof typeof PAGE_SOURCES;

/** The loot log without the player's item pickups that his counted deaths took away. */
export function keptPickups(snapshot: Snapshot | null): Pickup[] {
	const log = listOf<Pickup>(snapshot?.lootLog);
	const player = typeof snapshot?.session?.player === 'string' ? snapshot.session.player : '';
	const me = normaliseName(player);
	if (!me) return log;
	const kept = new Set(ownPickups(snapshot, player));
	return log.filter((row) => kept.has(row) || !isOwnItemPickup(row, me));
}

/**
 * The player's item pickups that his counted deaths took away: the loot log's rows that `keptPickups` leaves
 * out, and the lost rows a death lists itself (which the log may no longer hold).
 */
export function pickupsLostToDeaths(snapshot: Snapshot | null): Pickup[] {
	const kept = new Set(keptPickups(snapshot));
	const fromLog = listOf<Pickup>(snapshot?.lootLog).filter((row) => !kept.has(row));
	return [...fromLog, ...countedDeaths(snapshot, 0).flatMap((death) => death.lostLoot ?? [])];
}

// Made of the only parts of the snapshot the pickups are read from, so that a snapshot with the same loot
// log, deaths and player gives the list made before.
const shownOf = lastCalls(
	(
		log: unknown,
		deaths: unknown,
		player: unknown,
		viewer: Viewer,
		target: string,
		sources: readonly LootSource[] | null
	): Pickup[] =>
		keptPickups({ lootLog: log, myDeaths: deaths, session: { player } } as Snapshot).filter(
			(p) =>
				matchesTarget(viewer, target, { name: p.looter, guild: p.looterGuild, alliance: p.looterAlliance }) &&
				(sources === null || sources.includes(lootSource(p, (zone) => isInstanced(zone))))
		),
	8
);

/** The pickups of the looters the target follows, of the given kinds of loot (all kinds without a list). */
export function shownPickups(
	snapshot: Snapshot | null,
	viewer: Viewer,
	target: string,
	sources: readonly LootSource[] | null = null
): Pickup[] {
	return shownOf(snapshot?.lootLog, snapshot?.myDeaths, snapshot?.session?.player, viewer, target, sources);
}

/**
 * `previous` when `next` lists the same pickups in the same order, else `next`: every snapshot brings its
 * loot log anew, mostly unchanged, and what a page makes of the list (groups, prices, totals) then stays.
 */
export function keepSamePickups(previous: readonly Pickup[] | null, next: Pickup[]): Pickup[] {
	return previous && sameValue(previous, next) ? (previous as Pickup[]) : next;
}

/** Units of items over the groups (silver left out). */
export const itemCount = (groups: readonly LootGroup[]) =>
	groups.reduce((sum, g) => sum + g.items.reduce((s, i) => s + i.quantity, 0), 0);

/** The groups a table shows: with `hideCoinsOnly`, the looters who took only silver are left out. */
export const visibleGroups = (groups: readonly LootGroup[], hideCoinsOnly: boolean) =>
	hideCoinsOnly ? groups.filter((g) => g.items.length > 0) : [...groups];

/** The loot table's CSV rows: player, guild, items ("name ×quantity" joined by "; "), silver, value, total, last pickup. */
export function lootCsvRows(
	groups: readonly LootGroup[],
	itemName: (item: LootGroup['items'][number]) => string
): (string | number | null)[][] {
	return groups.map((g) => [
		g.looter,
		g.guild ?? '',
		g.items.map((i) => `${itemName(i)} ×${i.quantity}`).join('; '),
		g.silver,
		Math.round(g.value ?? 0),
		Math.round(g.total),
		g.lastAt ? new Date(g.lastAt).toISOString() : ''
	]);
}
