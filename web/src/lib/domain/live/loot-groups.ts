/**
 * Loot as the live pages show it: where each pickup came from, and the pickups of each looter gathered
 * into one group with its silver, items and market value.
 */
import { marketId } from '$lib/domain/game-data/market-ids';
import { perHour } from './sessions/stats';
import type { Pickup } from './snapshot';

export const LOOT_SOURCES = ['player', 'dungeon', 'critter', 'chest', 'mob', 'none'] as const;
export type LootSource = (typeof LOOT_SOURCES)[number];

const isSource = (value: unknown): value is LootSource =>
	typeof value === 'string' && (LOOT_SOURCES as readonly string[]).includes(value);

/** Where a pickup came from; anything taken inside an instance counts as dungeon loot, unless a player dropped it. */
export function lootSource(pickup: Pickup, zoneInstanced: (zone: string) => boolean = () => false): LootSource {
	let kind: LootSource;
	if (isSource(pickup.source)) kind = pickup.source;
	else {
		const from = typeof pickup.from === 'string' ? pickup.from.trim() : '';
		if (!from) kind = 'none';
		else if (from.includes('@') || from.includes('_')) {
			const upper = from.toUpperCase();
			if (upper.startsWith('MOB_CRITTER_') || upper.includes('_MOB_CRITTER_')) kind = 'critter';
			else if (upper.includes('CHEST') || upper.endsWith('_LC') || upper.startsWith('TREASURE_')) kind = 'chest';
			else kind = 'mob';
		} else kind = 'player';
	}
	if (kind === 'player') return kind;
	if (
		pickup.instanced === true ||
		kind === 'dungeon' ||
		(typeof pickup.zone === 'string' && zoneInstanced(pickup.zone))
	)
		return 'dungeon';
	return kind;
}

export interface LootItem {
	key: string;
	itemId: string | null;
	name: string;
	quantity: number;
	marketId: string | null;
	value: number | null;
	sources: { kind: LootSource; name: string }[];
}

export interface LootGroup {
	looter: string;
	guild: string | null;
	alliance: string | null;
	silver: number;
	items: LootItem[];
	value: number | null;
	total: number;
	sources: LootSource[];
	lastAt: number;
}

const amount = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0);

/** One group per looter, newest pickup first; a looter with neither items nor silver is left out. */
export function lootGroups(
	pickups: readonly Pickup[],
	unitPrice: (marketId: string) => number | null,
	zoneInstanced?: (zone: string) => boolean
): LootGroup[] {
	const groups = new Map<string, { group: LootGroup; items: Map<string, LootItem> }>();
	for (const pickup of pickups) {
		const looter = typeof pickup.looter === 'string' ? pickup.looter : '';
		if (!looter) continue;
		let entry = groups.get(looter);
		if (!entry) {
			const group: LootGroup = {
				looter,
				guild: pickup.looterGuild ?? null,
				alliance: pickup.looterAlliance ?? null,
				silver: 0,
				items: [],
				value: null,
				total: 0,
				sources: [],
				lastAt: 0
			};
			entry = { group, items: new Map() };
			groups.set(looter, entry);
		}
		entry.group.lastAt = Math.max(entry.group.lastAt, amount(pickup.at));
		if (pickup.silver === true) {
			entry.group.silver += amount(pickup.quantity);
			continue;
		}
		const itemId = typeof pickup.itemId === 'string' && pickup.itemId ? pickup.itemId : null;
		const name = typeof pickup.name === 'string' ? pickup.name : '';
		const key = itemId ?? name;
		if (!key) continue;
		let item = entry.items.get(key);
		if (!item) {
			item = {
				key,
				itemId,
				name: name || key,
				quantity: 0,
				marketId: itemId ? marketId(itemId) : null,
				value: null,
				sources: []
			};
			entry.items.set(key, item);
		}
		item.quantity += amount(pickup.quantity);
		const kind = lootSource(pickup, zoneInstanced);
		const from = kind === 'none' ? '' : String(pickup.from ?? '').trim();
		if (!item.sources.some((s) => s.kind === kind && s.name === from)) item.sources.push({ kind, name: from });
	}
	const out: LootGroup[] = [];
	for (const { group, items } of groups.values()) {
		for (const item of items.values()) {
			const price = item.marketId ? unitPrice(item.marketId) : null;
			item.value = price === null || !Number.isFinite(price) ? null : price * item.quantity;
		}
		group.items = [...items.values()].sort(
			(a, b) => (b.value ?? 0) - (a.value ?? 0) || b.quantity - a.quantity || a.name.localeCompare(b.name)
		);
		const value = group.items.reduce((sum, item) => sum + (item.value ?? 0), 0);
		group.value = value === 0 ? null : value;
		group.total = group.silver + value;
		group.sources = LOOT_SOURCES.filter((kind) =>
			group.items.some((item) => item.sources.some((s) => s.kind === kind))
		);
		if (group.items.length || group.silver > 0) out.push(group);
	}
	return out.sort((a, b) => b.lastAt - a.lastAt);
}

/** The market ids of the items among these pickups (silver left out): what their values need priced. */
export function pricedLootIds(pickups: readonly Pickup[]): string[] {
	const ids = new Set<string>();
	for (const p of pickups)
		if (p.silver !== true && typeof p.itemId === 'string' && p.itemId) ids.add(marketId(p.itemId));
	return [...ids];
}

/** Totals of the shown groups, with the value's rate over the loot's own time. */
export function lootTotals(groups: readonly LootGroup[], seconds: number) {
	const silver = groups.reduce((sum, g) => sum + g.silver, 0);
	const value = groups.reduce((sum, g) => sum + (g.value ?? 0), 0);
	return { silver, value, total: silver + value, valuePerHour: perHour(value, seconds) };
}
