/**
 * The farming set linked to each farm site: a copy of a saved farming set taken when it was linked, with
 * each item's profit per plot and week, so that the islands page can tell what the site earns and how that
 * moved since the set was saved.
 */
import { objectOrNull } from '$lib/platform/schemas';

export interface LinkedItem {
	kind: string;
	group: string;
	id: string;
	plots: number;
	focus: boolean;
	/** Profit of one plot per week; null when it could not be priced. */
	perWeek: number | null;
	prices: Record<string, number>;
}

export interface LinkedSet {
	templateId: string;
	name: string;
	savedAt: number;
	premium: boolean;
	wormPrice: number;
	/** The weekly profit when the set was saved; null when unknown. */
	savedPerWeek: number | null;
	checkedAt: number;
	items: LinkedItem[];
}

/** Site key -> its linked set. */
export type LinkedSets = Record<string, LinkedSet>;

const rec = objectOrNull;
const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const text = (v: unknown) => (typeof v === 'string' ? v : '');

function readItem(raw: unknown): LinkedItem | null {
	const v = rec(raw);
	if (!v || !text(v.id) || !text(v.group)) return null;
	const prices: Record<string, number> = {};
	for (const [id, price] of Object.entries(rec(v.prices) ?? {})) if (finite(price) && price >= 0) prices[id] = price;
	return {
		kind: text(v.kind),
		group: text(v.group),
		id: text(v.id),
		plots: finite(v.plots) && v.plots > 0 ? Math.round(v.plots) : 0,
		focus: v.focus === true,
		perWeek: finite(v.perWeek) ? v.perWeek : null,
		prices
	};
}

/** A stored linked set, or null when it has no template or no item. */
export function readLinkedSet(raw: unknown): LinkedSet | null {
	const v = rec(raw);
	if (!v || !text(v.templateId)) return null;
	const items = (Array.isArray(v.items) ? v.items : []).map(readItem).filter((i): i is LinkedItem => i !== null);
	if (!items.length) return null;
	return {
		templateId: text(v.templateId),
		name: text(v.name),
		savedAt: finite(v.savedAt) ? v.savedAt : 0,
		premium: v.premium !== false,
		wormPrice: finite(v.wormPrice) && v.wormPrice >= 0 ? v.wormPrice : 0,
		savedPerWeek: finite(v.savedPerWeek) ? v.savedPerWeek : null,
		checkedAt: finite(v.checkedAt) ? v.checkedAt : 0,
		items
	};
}

/** The stored setting: unreadable sets are left out. */
export function readLinkedSets(raw: unknown): LinkedSets {
	const out: LinkedSets = {};
	for (const [key, value] of Object.entries(rec(raw) ?? {})) {
		const set = readLinkedSet(value);
		if (set) out[key] = set;
	}
	return out;
}

/** The weekly profit: each item's profit per plot and week times its plots; unknown when an item has none. */
export function weeklyProfit(set: LinkedSet): number | null {
	let sum = 0;
	for (const item of set.items) {
		if (item.perWeek === null) return null;
		sum += item.perWeek * item.plots;
	}
	return sum;
}

export interface LinkedFigures {
	perWeek: number | null;
	perDay: number | null;
	profitable: boolean;
	/** The weekly profit now minus when the set was saved; null when either is unknown. */
	change: number | null;
}

export function linkedFigures(set: LinkedSet): LinkedFigures {
	const perWeek = weeklyProfit(set);
	return {
		perWeek,
		perDay: perWeek === null ? null : perWeek / 7,
		profitable: perWeek !== null && perWeek > 0,
		change: perWeek === null || set.savedPerWeek === null ? null : perWeek - set.savedPerWeek
	};
}

/**
 * A linked set made from a saved farming set: its rows are the set's items; the weekly profit it had is
 * kept as the point of comparison. Null when the saved set holds no readable item.
 */
export function linkSavedSet(
	saved: { id: string; name: string; createdAt: number; recipes: unknown[]; settings?: Record<string, unknown> },
	now: number
): LinkedSet | null {
	const settings = saved.settings ?? {};
	const draft = readLinkedSet({
		templateId: saved.id,
		name: saved.name,
		savedAt: saved.createdAt,
		premium: settings.premium,
		wormPrice: settings.wormPrice,
		checkedAt: now,
		items: saved.recipes
	});
	return draft && { ...draft, savedPerWeek: weeklyProfit(draft) };
}

/** The sets with the one of `from` moved to `to` (a manual island replaced by the captured one). */
export function moveLinkedSet(sets: LinkedSets, from: string, to: string): LinkedSets {
	const set = sets[from];
	if (!set) return sets;
	const { [from]: _moved, ...rest } = sets;
	return { ...rest, [to]: set };
}

export function withoutLinkedSet(sets: LinkedSets, key: string): LinkedSets {
	const { [key]: _gone, ...rest } = sets;
	return rest;
}
