/**
 * The gathering page's figures: the resources harvested in the session with their rates and values, the
 * labourers' journals that filled up, and the player's own harvest, loot and journal values that the
 * frame's total value adds up.
 */
import { marketId } from '$lib/domain/game-data/market-ids';
import { lootGroups, pricedLootIds, lootSource, type LootGroup } from './loot-groups';
import { scopeSeconds } from './pve-meter';
import { perHour } from './sessions/stats';
import { asRecord, listOf, type Pickup, type Snapshot } from './snapshot';
import { count, type SessionSummary } from './sessions/summary';
import { matchesTarget, type Viewer } from './viewer';
import type { LiveTarget } from './settings';

/** A unit price by market id, or null when the market has none. */
export type UnitPrice = (marketId: string) => number | null;

export interface ResourceRow {
	item: string;
	itemId: string | null;
	name: string;
	tier: number | null;
	enchant: number;
	actions: number;
	quantity: number;
	marketId: string | null;
	perHour: number | null;
	unitPrice: number | null;
	value: number | null;
}

export interface ResourceTotals {
	actions: number;
	quantity: number;
	quantityPerHour: number | null;
	value: number;
	valuePerHour: number | null;
}

export interface JournalRow {
	itemId: string;
	marketId: string;
	count: number;
	unitPrice: number | null;
	value: number | null;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const price = (unitPrice: UnitPrice, id: string | null): number | null => {
	if (!id) return null;
	const p = unitPrice(id);
	return typeof p === 'number' && Number.isFinite(p) && p > 0 ? p : null;
};

/** The harvest rows: the aggregated totals when the snapshot has them, else one action per log row. */
function harvestRecords(snapshot: Snapshot | null): { row: Record<string, unknown>; actions: number }[] {
	if (Array.isArray(snapshot?.harvestTotals))
		return snapshot.harvestTotals.map(asRecord).flatMap((row) => (row ? [{ row, actions: count(row.actions) }] : []));
	return listOf<unknown>(snapshot?.harvestLog)
		.map(asRecord)
		.flatMap((row) => (row ? [{ row, actions: 1 }] : []));
}

/** Every harvest action the snapshot counts, whoever harvested. */
export const harvestActions = (snapshot: Snapshot | null): number =>
	harvestRecords(snapshot).reduce((sum, record) => sum + record.actions, 0);

/**
 * Seconds that the harvest rates are measured over: since the later of the session start and the harvest
 * reset, up to `now` (the page clock of a running capture) when given.
 */
export const harvestSeconds = (snapshot: Snapshot | null, now: number | null = null) =>
	scopeSeconds(snapshot, 'harvest', now);

/** The resources of the rows the target takes in (the player's own always), biggest quantity first. */
export function resourceRows(
	snapshot: Snapshot | null,
	viewer: Viewer,
	target: LiveTarget,
	unitPrice: UnitPrice,
	now: number | null = null
): ResourceRow[] {
	const seconds = harvestSeconds(snapshot, now);
	const byItem = new Map<string, ResourceRow>();
	for (const { row, actions } of harvestRecords(snapshot)) {
		const own = row.own === true;
		if (
			!own &&
			!matchesTarget(viewer, target, {
				name: row.harvester,
				guild: row.harvesterGuild,
				alliance: row.harvesterAlliance
			})
		)
			continue;
		const itemId = text(row.itemId) || null;
		const item = itemId ?? (text(row.name) || '?');
		let out = byItem.get(item);
		if (!out) {
			out = {
				item,
				itemId,
				name: text(row.name) || item,
				tier: typeof row.tier === 'number' && Number.isFinite(row.tier) ? row.tier : null,
				enchant: count(row.enchant),
				actions: 0,
				quantity: 0,
				marketId: itemId ? marketId(itemId) : null,
				perHour: null,
				unitPrice: null,
				value: null
			};
			byItem.set(item, out);
		}
		out.actions += actions;
		out.quantity += count(row.quantity);
	}
	const rows = [...byItem.values()].sort((a, b) => b.quantity - a.quantity);
	for (const row of rows) {
		row.perHour = perHour(row.quantity, seconds);
		row.unitPrice = price(unitPrice, row.marketId);
		row.value = row.unitPrice === null ? null : row.unitPrice * row.quantity;
	}
	return rows;
}

export function resourceTotals(rows: readonly ResourceRow[], seconds: number): ResourceTotals {
	const actions = rows.reduce((sum, r) => sum + r.actions, 0);
	const quantity = rows.reduce((sum, r) => sum + r.quantity, 0);
	const value = rows.reduce((sum, r) => sum + (r.value ?? 0), 0);
	return {
		actions,
		quantity,
		quantityPerHour: perHour(quantity, seconds),
		value,
		valuePerHour: value === 0 ? null : perHour(value, seconds)
	};
}

/** The tier digit after a leading "T" (0 for ids without one). */
export function itemTier(itemId: string): number {
	const match = /^T(\d)/i.exec(itemId);
	return match ? Number(match[1]) : 0;
}

/** The journals filled in the session, over every activity, highest tier first. */
export function journalRows(summary: SessionSummary | null, unitPrice: UnitPrice): JournalRow[] {
	const counts = new Map<string, number>();
	for (const activity of summary?.countersByActivity ?? []) {
		for (const [itemId, value] of Object.entries(asRecord(activity.journals) ?? {})) {
			const n = count(value);
			if (n > 0) counts.set(itemId, (counts.get(itemId) ?? 0) + n);
		}
	}
	return [...counts]
		.map(([itemId, n]) => {
			const market = marketId(itemId);
			const unit = price(unitPrice, market);
			return { itemId, marketId: market, count: n, unitPrice: unit, value: unit === null ? null : unit * n };
		})
		.sort(
			(a, b) => itemTier(b.itemId) - itemTier(a.itemId) || (a.itemId < b.itemId ? -1 : a.itemId > b.itemId ? 1 : 0)
		);
}

/** The journals' worth, or null while any of them has no price (the total would read too low). */
export function journalsValue(rows: readonly JournalRow[]): number | null {
	let sum = 0;
	for (const row of rows) {
		if (row.value === null) return null;
		sum += row.value;
	}
	return sum;
}

/** The player's own pickups taken in since the loot scope began, valued at the unit prices. */
export function ownLootValue(snapshot: Snapshot | null, viewer: Viewer, unitPrice: UnitPrice): number {
	const pickups = listOf<Pickup>(snapshot?.lootLog).filter((p) => matchesTarget(viewer, 'me', { name: p.looter }));
	return lootGroups(pickups, (id) => price(unitPrice, id)).reduce((sum, g) => sum + (g.value ?? 0), 0);
}

export interface OwnValues {
	harvest: number;
	loot: number;
	/** Null when a filled journal has no price. */
	journals: number | null;
}

/** What the player's own gathering, loot and journals are worth: the frame's total value adds them up. */
export function ownValues(
	snapshot: Snapshot | null,
	summary: SessionSummary | null,
	viewer: Viewer,
	unitPrice: UnitPrice
): OwnValues {
	const harvest = resourceTotals(resourceRows(snapshot, viewer, 'me', unitPrice), harvestSeconds(snapshot)).value;
	return {
		harvest,
		loot: ownLootValue(snapshot, viewer, unitPrice),
		journals: journalsValue(journalRows(summary, unitPrice))
	};
}

/** The market ids that `ownValues` prices: the player's resources, filled journals and own pickups. */
export function ownValueIds(snapshot: Snapshot | null, summary: SessionSummary | null, viewer: Viewer): string[] {
	const unpriced: UnitPrice = () => null;
	const pickups = listOf<Pickup>(snapshot?.lootLog).filter((p) => matchesTarget(viewer, 'me', { name: p.looter }));
	return [
		...new Set([
			...pricedIds(resourceRows(snapshot, viewer, 'me', unpriced), journalRows(summary, unpriced), []),
			...pricedLootIds(pickups)
		])
	];
}

/** The loot of skinned critters, grouped per looter as on the loot page. */
export function critterLoot(
	snapshot: Snapshot | null,
	viewer: Viewer,
	target: LiveTarget,
	unitPrice: UnitPrice
): LootGroup[] {
	const pickups = listOf<Pickup>(snapshot?.lootLog).filter(
		(p) =>
			lootSource(p) === 'critter' &&
			matchesTarget(viewer, target, { name: p.looter, guild: p.looterGuild, alliance: p.looterAlliance })
	);
	return lootGroups(pickups, (id) => price(unitPrice, id));
}

/** Every market id the page values: resources, loot and journals, asked for in one list. */
export function pricedIds(
	rows: readonly ResourceRow[],
	journals: readonly JournalRow[],
	loot: readonly LootGroup[]
): string[] {
	const ids = new Set<string>();
	for (const row of rows) if (row.marketId) ids.add(row.marketId);
	for (const row of journals) ids.add(row.marketId);
	for (const group of loot) for (const item of group.items) if (item.marketId) ids.add(item.marketId);
	return [...ids];
}
