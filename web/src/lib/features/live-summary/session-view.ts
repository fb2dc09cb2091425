/**
 * One saved session seen from a Live page: the tables the page shows of it, priced and split by zone tier.
 * Loot, resources and runs add up the whole session; the meter, the fights (PvE and PvP) and the maps show
 * one segment.
 * Items are valued at the session's own prices, else at the live price the page has now.
 */
import { marketId } from '$lib/domain/game-data/market-ids';
import { dungeonKind } from '$lib/domain/live/dungeons/zones';
import { mobName, type PveFightRow } from '$lib/domain/live/pve-meter';
import type { PvpFightRow } from '$lib/domain/live/pvp';
import type { DetailPvpFight } from '$lib/domain/live/sessions/pvp-detail';
import type { FinishedSegment, SavedSession } from '$lib/domain/live/sessions/store.svelte';
import { splitByTier, type TierRow, type ZoneTier } from '$lib/domain/live/sessions/tiers';
import type { PageActivity } from '$lib/domain/live/sessions/activities';

/** `fights` and `pve` are the segment's PvE fights, `pvpFights` and `pvp` its PvP fights. */
export type TableId = 'meter' | 'loot' | 'fights' | 'maps' | 'resources' | 'runs' | 'pvpFights' | 'pvp' | 'pve';

/** The tables of each page, in the order they are shown; without a page filter, all of them. */
export const PAGE_TABLES: Readonly<Record<PageActivity | 'all', readonly TableId[]>> = {
	dps: ['meter', 'loot', 'fights', 'maps'],
	gathering: ['resources', 'loot', 'maps'],
	dungeons: ['runs', 'pvp', 'pve', 'loot'],
	pvp: ['pvpFights', 'loot', 'maps'],
	loot: ['loot', 'maps'],
	all: ['meter', 'resources', 'runs', 'loot', 'fights', 'pvpFights', 'maps']
};

/** The tables that show one segment rather than the whole session. */
export const SEGMENT_TABLES: ReadonlySet<TableId> = new Set(['meter', 'fights', 'maps', 'pvpFights', 'pvp', 'pve']);

export interface PricedItem {
	itemId: string;
	quantity: number;
	/** Null when neither the session nor the live prices know the item. */
	unitPrice: number | null;
	value: number;
}

export interface MeterRow {
	name: string;
	weapon: string | null;
	damage: number;
	healing: number;
	dps: number;
}

export interface RunRow {
	id: string;
	kind: string;
	zone: string;
	durationS: number;
	silver: number;
	fame: number;
	value: number;
}

export interface SessionView {
	tables: TableId[];
	/** The segment the one-segment tables show: the last. */
	segmentIndex: number;
	meter: MeterRow[];
	loot: PricedItem[];
	resources: PricedItem[];
	fights: PveFightRow[];
	pvpFights: PvpFightRow[];
	maps: TierRow[];
	runs: RunRow[];
}

/** A kept PvP fight as the PvP page's rows are: its players and loot, where kept, as the fight's own lists. */
function pvpFightRow({ allies, enemies, gained, lost, zone: _zone, ...row }: DetailPvpFight): PvpFightRow {
	return { ...row, raw: { allies: allies ?? [], enemies: enemies ?? [], gained: gained ?? [], lost: lost ?? [] } };
}

function pveFightRow(fight: FinishedSegment['detail']['fightLog'][number]): PveFightRow {
	return {
		startedAt: fight.startedAt,
		mob: mobName(fight.mainTarget?.name ?? '', null),
		durationS: num(fight.durationS),
		kills: num(fight.kills),
		died: fight.died === true,
		fame: num(fight.fame),
		fameCredits: num(fight.fameCredits)
	};
}

/** A meter line of the players of some PvP fights, one side. */
export interface PvpMeterLine {
	name: string;
	weapon: string | null;
	damage: number;
	healing: number;
	dps: number;
	kills: number;
	deaths: number;
}

/** The players of the fights that kept theirs, merged by side and name: the PvP meter of a segment. */
export function pvpMeter(fights: readonly PvpFightRow[]): { allies: PvpMeterLine[]; enemies: PvpMeterLine[] } {
	const merged = (side: 'allies' | 'enemies') => {
		const out = new Map<string, PvpMeterLine & { seconds: number }>();
		for (const fight of fights) {
			for (const p of (fight.raw[side] ?? []) as Record<string, unknown>[]) {
				if (typeof p.name !== 'string') continue;
				const key = p.name.trim().toLowerCase();
				const into = out.get(key) ?? {
					name: p.name,
					weapon: null,
					damage: 0,
					healing: 0,
					dps: 0,
					kills: 0,
					deaths: 0,
					seconds: 0
				};
				into.weapon = typeof p.weapon === 'string' ? p.weapon : into.weapon;
				into.damage += num(p.damageDone);
				into.healing += num(p.healingDone);
				into.kills += num(p.kills);
				into.deaths += num(p.deaths);
				into.seconds += fight.durationS;
				out.set(key, into);
			}
		}
		return [...out.values()].map(({ seconds, ...line }) => ({ ...line, dps: seconds > 0 ? line.damage / seconds : 0 }));
	};
	return { allies: merged('allies'), enemies: merged('enemies') };
}

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0);
const same = (a: string | null | undefined, b: string | null | undefined) =>
	(a ?? '').trim().toLowerCase() === (b ?? '').trim().toLowerCase();

export type Pricer = (marketItemId: string) => number | null;

function priced(units: Map<string, number>, prices: Record<string, number>, live: Pricer): PricedItem[] {
	return [...units]
		.map(([itemId, quantity]) => {
			const id = marketId(itemId);
			const own = num(prices[id]) || num(prices[itemId]);
			const unitPrice = own || live(id) || null;
			return { itemId, quantity, unitPrice, value: (unitPrice ?? 0) * quantity };
		})
		.sort((a, b) => b.value - a.value || b.quantity - a.quantity || (a.itemId < b.itemId ? -1 : 1));
}

/** The player's own pickups: rows of the segment's player, never silver bags. */
const ownPickups = (segment: FinishedSegment) =>
	segment.detail.loot.filter((p) => !p.silver && p.itemId && (!segment.player || same(p.looter, segment.player)));

export function sessionView(
	session: SavedSession,
	page: PageActivity | null,
	options: { tierOf: ZoneTier; livePrice: Pricer }
): SessionView {
	const prices = session.prices ?? {};
	const loot = new Map<string, number>();
	const harvest = new Map<string, number>();
	for (const segment of session.segments) {
		for (const p of ownPickups(segment)) loot.set(p.itemId!, (loot.get(p.itemId!) ?? 0) + num(p.quantity));
		for (const [id, units] of Object.entries(segment.harvest ?? {}))
			harvest.set(id, (harvest.get(id) ?? 0) + num(units));
	}
	const segmentIndex = session.segments.length - 1;
	const segment = session.segments[segmentIndex];
	const meter = (segment?.detail.meter ?? [])
		.map((r) => ({
			name: r.name,
			weapon: r.weapon,
			damage: num(r.damage),
			healing: num(r.healing),
			dps: r.combatS > 0 ? num(r.damage) / r.combatS : 0
		}))
		.sort((a, b) => b.damage - a.damage);
	const maps = segment
		? splitByTier(
				{
					summary: { ...segment, ...segment.detail },
					ownPickups: ownPickups(segment).map((p) => ({ quantity: p.quantity, silver: p.silver, zone: p.zone }))
				},
				options.tierOf
			)
		: [];
	const runs = (session.runs ?? []).map((run): RunRow => {
		const value = (Array.isArray(run.loot) ? run.loot : []).reduce((sum: number, p: Record<string, unknown>) => {
			if (p.silver || typeof p.itemId !== 'string' || (run.player && !same(p.looter as string, run.player as string)))
				return sum;
			const id = marketId(p.itemId);
			return sum + num(p.quantity) * (num(prices[id]) || options.livePrice(id) || 0);
		}, 0);
		const start = num(run.startedAt);
		const end = num(run.endedAt);
		return {
			id: String(run.id ?? start),
			kind: typeof run.kind === 'string' ? run.kind : dungeonKind(run.zone),
			zone: String(run.zone ?? ''),
			durationS: num(run.combatS) || Math.max(0, (end - start) / 1000),
			silver: num(run.silver),
			fame: num(run.fame),
			value
		};
	});
	const view: SessionView = {
		tables: [],
		segmentIndex,
		meter,
		loot: priced(loot, prices, options.livePrice),
		resources: priced(harvest, prices, options.livePrice),
		fights: (segment?.detail.fightLog ?? []).map(pveFightRow),
		pvpFights: (segment?.detail.pvpFights ?? []).map(pvpFightRow),
		maps,
		runs
	};
	const fights = view.fights.length > 0;
	const pvpFights = view.pvpFights.length > 0;
	const filled: Record<TableId, boolean> = {
		meter: meter.length > 0,
		loot: view.loot.length > 0,
		resources: view.resources.length > 0,
		fights,
		pve: fights,
		pvpFights,
		pvp: pvpFights,
		maps: maps.length > 0,
		runs: runs.length > 0
	};
	view.tables = PAGE_TABLES[page ?? 'all'].filter((t) => filled[t]);
	return view;
}

/** The item ids a view values, for the live prices to follow. */
export function unpricedIds(session: SavedSession): string[] {
	const prices = session.prices ?? {};
	const ids = new Set<string>();
	for (const segment of session.segments) {
		for (const p of ownPickups(segment)) ids.add(marketId(p.itemId!));
		for (const id of Object.keys(segment.harvest ?? {})) ids.add(marketId(id));
	}
	return [...ids].filter((id) => !num(prices[id]));
}
