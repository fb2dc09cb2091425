/**
 * One saved session seen from a Live page: the tables the page shows of it, priced and split by zone tier.
 * Loot, resources and runs add up the whole session; the meter, the fights and the maps show one segment.
 * Items are valued at the session's own prices, else at the live price the page has now.
 */
import { marketId } from '$lib/game-data/market-ids';
import type { FinishedSegment, SavedSession } from '$lib/live/sessions/store.svelte';
import { splitByTier, type TierRow, type ZoneTier } from '$lib/live/sessions/tiers';
import type { PageActivity } from '$lib/tools/dashboard/activities';

export type TableId = 'meter' | 'loot' | 'fights' | 'maps' | 'resources' | 'runs';

/** The tables of each page, in the order they are shown; without a page filter, all of them. */
export const PAGE_TABLES: Readonly<Record<PageActivity | 'all', readonly TableId[]>> = {
	dps: ['meter', 'loot', 'fights', 'maps'],
	gathering: ['resources', 'loot', 'maps'],
	dungeons: ['runs', 'loot'],
	pvp: ['loot', 'maps'],
	loot: ['loot', 'maps'],
	all: ['meter', 'resources', 'runs', 'loot', 'fights', 'maps']
};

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
	fights: FinishedSegment['detail']['fightLog'];
	maps: TierRow[];
	runs: RunRow[];
}

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0);
const same = (a: string | null | undefined, b: string | null | undefined) => (a ?? '').trim().toLowerCase() === (b ?? '').trim().toLowerCase();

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
const ownPickups = (segment: FinishedSegment) => segment.detail.loot.filter((p) => !p.silver && p.itemId && (!segment.player || same(p.looter, segment.player)));

export function sessionView(session: SavedSession, page: PageActivity | null, options: { tierOf: ZoneTier; livePrice: Pricer }): SessionView {
	const prices = session.prices ?? {};
	const loot = new Map<string, number>();
	const harvest = new Map<string, number>();
	for (const segment of session.segments) {
		for (const p of ownPickups(segment)) loot.set(p.itemId!, (loot.get(p.itemId!) ?? 0) + num(p.quantity));
		for (const [id, units] of Object.entries(segment.harvest ?? {})) harvest.set(id, (harvest.get(id) ?? 0) + num(units));
	}
	const segmentIndex = session.segments.length - 1;
	const segment = session.segments[segmentIndex];
	const meter = (segment?.detail.meter ?? [])
		.map((r) => ({ name: r.name, weapon: r.weapon, damage: num(r.damage), healing: num(r.healing), dps: r.combatS > 0 ? num(r.damage) / r.combatS : 0 }))
		.sort((a, b) => b.damage - a.damage);
	const maps = segment ? splitByTier({ summary: { ...segment, ...segment.detail }, ownPickups: ownPickups(segment).map((p) => ({ quantity: p.quantity, silver: p.silver, zone: p.zone })) }, options.tierOf) : [];
	const runs = (session.runs ?? []).map((run): RunRow => {
		const value = (Array.isArray(run.loot) ? run.loot : []).reduce((sum: number, p: Record<string, unknown>) => {
			if (p.silver || typeof p.itemId !== 'string' || (run.player && !same(p.looter as string, run.player as string))) return sum;
			const id = marketId(p.itemId);
			return sum + num(p.quantity) * (num(prices[id]) || options.livePrice(id) || 0);
		}, 0);
		const start = num(run.startedAt);
		const end = num(run.endedAt);
		return { id: String(run.id ?? start), kind: String(run.kind ?? ''), zone: String(run.zone ?? ''), durationS: num(run.combatS) || Math.max(0, (end - start) / 1000), silver: num(run.silver), fame: num(run.fame), value };
	});
	const view: SessionView = { tables: [], segmentIndex, meter, loot: priced(loot, prices, options.livePrice), resources: priced(harvest, prices, options.livePrice), fights: segment?.detail.fightLog ?? [], maps, runs };
	const filled: Record<TableId, boolean> = { meter: meter.length > 0, loot: view.loot.length > 0, resources: view.resources.length > 0, fights: view.fights.length > 0, maps: maps.length > 0, runs: runs.length > 0 };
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
