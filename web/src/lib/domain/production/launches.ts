/**
 * Launched crafts: a plan frozen into a tracked batch, its progress, and the finished record that keeps what
 * was really made with its prorated figures; the production summary over finished batches.
 */
import * as v from 'valibot';
import { itemIdFor } from '$lib/domain/game-data/item-ids';
import { finiteNumber, plainObjectWith, readOrNull } from '$lib/platform/schemas';
import { num } from './numbers';

export const LAUNCH_KINDS = ['crafting', 'refining', 'farming'] as const;
export type LaunchKind = (typeof LAUNCH_KINDS)[number];

export interface RowFiguresOfLaunch {
	profit?: number;
	cost?: number;
	focus?: number;
	units?: number;
}

export interface LaunchRow extends RowFiguresOfLaunch {
	id: string;
	qty: number;
	[field: string]: unknown;
}

export interface LaunchedCraft {
	id: string;
	characterId: string;
	kind: LaunchKind;
	name: string;
	createdAt: number;
	rows: LaunchRow[];
	prices: Record<string, Record<string, unknown>>;
	settings: Record<string, unknown>;
	summary: { craftCount: number; profit: number; cost: number; focus: number };
	/**
	 * The part of the summary that no row carries: what the planner counts once for the whole batch (a
	 * carrier's tax, the one quality meal, the sub-crafts' focus); absent when the summary is the rows' sums.
	 */
	batch?: BatchFigures;
	progress: { made: Record<string, number>; have: Record<string, number> };
	finishedAt: number | null;
}

export interface FinishedItem extends RowFiguresOfLaunch {
	id: string;
	made: number;
}

export interface FinishedLaunch {
	id: string;
	characterId: string;
	kind: LaunchKind;
	name: string;
	createdAt: number;
	finishedAt: number;
	items: FinishedItem[];
	profit: number;
	cost: number;
	focus: number;
	/** The launch's own batch figures, for the share of the batch that was made; absent when none. */
	batch?: BatchFigures;
}

export interface BatchFigures {
	profit: number;
	cost: number;
	focus: number;
}

const FIGURES = ['profit', 'cost', 'focus'] as const;

const figure = v.fallback(finiteNumber, 0);
const batchFiguresSchema = plainObjectWith({ profit: figure, cost: figure, focus: figure });

/** Stored batch figures read back: an object's finite figures (others 0), else none. */
export function readBatchFigures(value: unknown): BatchFigures | undefined {
	return readOrNull(batchFiguresSchema, value) ?? undefined;
}

export const kindOf = (kind: unknown): LaunchKind =>
	LAUNCH_KINDS.includes(kind as LaunchKind) ? (kind as LaunchKind) : 'crafting';

/** Fields that name a row rather than set it: never kept in a launch. */
const IDENTITY = new Set(['name', 'category', 'subcategory', 'tiers', 'updatedAt', 'craft']);

const differs = (a: unknown, b: unknown) => JSON.stringify(a) !== JSON.stringify(b);

export interface LaunchInput {
	id: string;
	characterId: string;
	kind: LaunchKind;
	name: string;
	now: number;
	rows: readonly ({ id: string; qty: number; craft?: boolean } & Record<string, unknown>)[];
	prices: Record<string, Record<string, unknown>>;
	settings: Record<string, unknown>;
}

/** Freezes the rows marked to craft, their figures, the prices they use and the settings that differ. */
export function launchRecord(
	input: LaunchInput,
	options: {
		rowDefaults: Record<string, unknown>;
		settingDefaults: Record<string, unknown>;
		priceKeys: (row: LaunchInput['rows'][number]) => string[];
		figuresOf: (row: LaunchInput['rows'][number]) => RowFiguresOfLaunch | null;
		/** The planner's own totals of the batch, which may hold more than its rows; else the rows' sums. */
		summary?: BatchFigures;
	}
): LaunchedCraft {
	const marked = input.rows.filter((r) => r.craft !== false);
	const used = new Set(marked.flatMap((r) => options.priceKeys(r)));
	const rows: LaunchRow[] = marked.map((r) => {
		const out: LaunchRow = { id: r.id, qty: r.qty };
		for (const [k, v] of Object.entries(r))
			if (k !== 'id' && k !== 'qty' && !IDENTITY.has(k) && differs(v, options.rowDefaults[k])) out[k] = v;
		const f = options.figuresOf(r);
		if (f) {
			out.profit = Math.round(num(f.profit));
			out.cost = Math.round(num(f.cost));
			out.focus = Math.round(num(f.focus));
			out.units = Math.max(0, Math.round(num(f.units)));
		}
		return out;
	});
	const prices: LaunchedCraft['prices'] = {};
	for (const [map, entries] of Object.entries(input.prices))
		prices[map] = Object.fromEntries(Object.entries(entries).filter(([id]) => used.has(id)));
	const settings = Object.fromEntries(
		Object.entries(input.settings).filter(([k, v]) => differs(v, options.settingDefaults[k]))
	);
	const rowSum = (k: keyof BatchFigures) => rows.reduce((a, r) => a + num(r[k]), 0);
	const sum = (k: keyof BatchFigures) => Math.round(options.summary ? num(options.summary[k]) : rowSum(k));
	const summary = { craftCount: rows.length, profit: sum('profit'), cost: sum('cost'), focus: sum('focus') };
	const batch = { profit: 0, cost: 0, focus: 0 };
	for (const k of FIGURES) batch[k] = summary[k] - rowSum(k);
	return {
		id: input.id,
		characterId: input.characterId,
		kind: input.kind,
		name: input.name,
		createdAt: input.now,
		rows,
		prices,
		settings,
		summary,
		...(FIGURES.some((k) => batch[k] !== 0) ? { batch } : {}),
		progress: { made: {}, have: {} },
		finishedAt: null
	};
}

export const rowTarget = (row: { qty: number }) => Math.max(1, Math.round(num(row.qty)));

export function launchProgress(launch: Pick<LaunchedCraft, 'rows' | 'progress'>): {
	made: number;
	target: number;
	pct: number;
} {
	let made = 0;
	let target = 0;
	for (const row of launch.rows) {
		const t = rowTarget(row);
		target += t;
		made += Math.min(t, Math.max(0, num(launch.progress.made[row.id])));
	}
	return { made, target, pct: target > 0 ? Math.round((made / target) * 100) : 0 };
}

export const isComplete = (launch: Pick<LaunchedCraft, 'rows' | 'progress'>) => {
	const p = launchProgress(launch);
	return p.target > 0 && p.made >= p.target;
};

/**
 * The one rule for finishing: a launch still in progress, with rows. Every place that finishes a launch
 * (the production page and the planner's tracking) goes through `finishRecord`, which applies it.
 */
export const mayFinish = (launch: Pick<LaunchedCraft, 'finishedAt' | 'rows'>) =>
	launch.finishedAt === null && launch.rows.length > 0;

/**
 * What a finished launch really earned and spent: the sums of its items' prorated figures, so a batch where
 * nothing was made realises nothing. A launch whose rows carried no figures cannot be split by what was made
 * and keeps its launch summary.
 */
export function realizedFigures(
	f: Partial<Pick<FinishedLaunch, 'items' | 'profit' | 'cost' | 'focus' | 'batch'>>
): BatchFigures {
	const out = { profit: num(f.profit), cost: num(f.cost), focus: num(f.focus) };
	for (const k of FIGURES) {
		const carried = (f.items ?? []).filter((i) => i[k] !== undefined);
		if (carried.length) out[k] = carried.reduce((a, i) => a + num(i[k]), num(f.batch?.[k]));
	}
	return out;
}

/**
 * The launch's batch figures scaled by the share of the batch made; only for figures the rows carry, as
 * otherwise the launch summary, which holds them, stands whole.
 */
function batchShare(launch: LaunchedCraft, items: readonly FinishedItem[]): BatchFigures | undefined {
	if (!launch.batch) return undefined;
	const target = launch.rows.reduce((a, r) => a + rowTarget(r), 0);
	const share = target > 0 ? items.reduce((a, i) => a + i.made, 0) / target : 0;
	const out = { profit: 0, cost: 0, focus: 0 };
	for (const k of FIGURES)
		if (launch.rows.some((r) => r[k] !== undefined)) out[k] = Math.round(num(launch.batch[k]) * share) + 0;
	return FIGURES.some((k) => out[k] !== 0) ? out : undefined;
}

/** What was really made, each row clamped to its target, its figures scaled by made / target; null when not allowed. */
export function finishRecord(
	launch: LaunchedCraft,
	options: { made?: Record<string, number>; finishedAt: number }
): FinishedLaunch | null {
	if (!mayFinish(launch)) return null;
	const made = options.made ?? launch.progress.made;
	const items: FinishedItem[] = launch.rows.map((row) => {
		const target = rowTarget(row);
		const m = Math.min(target, Math.max(0, Math.round(num(made[row.id]))));
		const item: FinishedItem = { id: row.id, made: m };
		for (const k of ['profit', 'cost', 'focus', 'units'] as const)
			if (row[k] !== undefined) item[k] = Math.round((num(row[k]) * m) / target);
		return item;
	});
	const batch = batchShare(launch, items);
	const real = realizedFigures({
		items,
		profit: launch.summary.profit,
		cost: launch.summary.cost,
		focus: launch.summary.focus,
		batch
	});
	const realized = { profit: Math.round(real.profit), cost: Math.round(real.cost), focus: Math.round(real.focus) };
	return {
		id: launch.id,
		characterId: launch.characterId,
		kind: kindOf(launch.kind),
		name: launch.name,
		createdAt: launch.createdAt,
		finishedAt: options.finishedAt,
		items,
		...realized,
		...(batch ? { batch } : {})
	};
}

/** What a stored finished launch needs to be read at all. */
const finishedLaunchCheck = v.looseObject({
	id: v.string(),
	characterId: v.string(),
	kind: v.picklist(LAUNCH_KINDS),
	finishedAt: finiteNumber,
	items: v.array(v.unknown())
});

export const isValidFinished = (value: unknown): value is FinishedLaunch => v.is(finishedLaunchCheck, value);

export interface SummaryTotals {
	launches: number;
	profit: number;
	cost: number;
	focus: number;
	crafts: number;
	units: number;
	profitPerFocus: number | null;
	untracked: number;
}

export interface ProductionSummaryResult {
	totals: SummaryTotals;
	kinds: Partial<Record<LaunchKind, SummaryTotals>>;
	bestItems: { kind: LaunchKind; id: string; crafts: number; units: number; profit: number; profitPerCraft: number }[];
	recent: FinishedLaunch[];
	pending: { expectedProfit: number; committedSpend: number; open: number };
}

function totalsOf(list: readonly FinishedLaunch[]): SummaryTotals {
	let profit = 0;
	let cost = 0;
	let focus = 0;
	let crafts = 0;
	let units = 0;
	let focusProfit = 0;
	let withFocus = 0;
	let untracked = 0;
	for (const f of list) {
		const real = realizedFigures(f);
		profit += real.profit;
		cost += real.cost;
		focus += real.focus;
		if (real.focus > 0) {
			focusProfit += real.profit;
			withFocus += real.focus;
		}
		let figured = false;
		for (const item of f.items) {
			crafts += num(item.made);
			if (item.profit !== undefined || item.units !== undefined) {
				figured = true;
				units += num(item.units);
			}
		}
		if (!figured) untracked++;
	}
	return {
		launches: list.length,
		profit: Math.round(profit),
		cost: Math.round(cost),
		focus,
		crafts,
		units,
		profitPerFocus: withFocus > 0 ? focusProfit / withFocus : null,
		untracked
	};
}

/** The realised earnings of finished launches in [from, to), with the best items, the latest and what is pending. */
export function productionSummary(
	finished: readonly unknown[],
	inProgress: readonly LaunchedCraft[],
	options: {
		from?: number;
		to?: number;
		characterId?: string | null;
		kind?: LaunchKind | null;
		top?: number;
		recent?: number;
	} = {}
): ProductionSummaryResult {
	const from = options.from ?? -Infinity;
	const to = options.to ?? Infinity;
	const mine = (l: { characterId: string; kind: LaunchKind }) =>
		(!options.characterId || l.characterId === options.characterId) &&
		(!options.kind || kindOf(l.kind) === options.kind);
	const list = finished.filter(isValidFinished).filter((f) => f.finishedAt >= from && f.finishedAt < to && mine(f));
	const kinds: ProductionSummaryResult['kinds'] = {};
	for (const kind of LAUNCH_KINDS) {
		const ofKind = list.filter((f) => f.kind === kind);
		if (ofKind.length) kinds[kind] = totalsOf(ofKind);
	}
	const best = new Map<string, { kind: LaunchKind; id: string; crafts: number; units: number; profit: number }>();
	for (const f of list) {
		for (const item of f.items) {
			if (item.profit === undefined || !(item.made > 0)) continue;
			const key = `${f.kind}|${item.id}`;
			const e = best.get(key) ?? { kind: f.kind, id: item.id, crafts: 0, units: 0, profit: 0 };
			e.crafts += item.made;
			e.units += num(item.units);
			e.profit += num(item.profit);
			best.set(key, e);
		}
	}
	const bestItems = [...best.values()]
		.sort((a, b) => b.profit - a.profit || a.kind.localeCompare(b.kind) || a.id.localeCompare(b.id))
		.slice(0, options.top ?? 5)
		.map((e) => ({ ...e, profitPerCraft: e.crafts > 0 ? e.profit / e.crafts : 0 }));
	const recent = [...list]
		.sort((a, b) => b.finishedAt - a.finishedAt || a.id.localeCompare(b.id))
		.slice(0, options.recent ?? 6);
	const pending = { expectedProfit: 0, committedSpend: 0, open: 0 };
	for (const l of inProgress.filter((l) => l.finishedAt === null && mine(l))) {
		const p = launchProgress(l);
		const remaining = p.target > 0 ? 1 - p.made / p.target : 1;
		pending.expectedProfit += num(l.summary.profit) * remaining;
		pending.committedSpend += num(l.summary.cost) * remaining;
		if (!isComplete(l)) pending.open++;
	}
	return { totals: totalsOf(list), kinds, bestItems, recent, pending };
}

/** The item a launched row made: crafting rows are family, tier and enchantment, farm rows their group and entry. */
export function launchItemId(kind: LaunchKind, rowId: string): string {
	if (kind === 'crafting') {
		const m = /^([^|]+)\|T(\d)\|E(\d)$/.exec(rowId);
		if (!m) return rowId;
		const id = itemIdFor(m[1], Number(m[2]));
		return m[3] === '0' ? id : `${id}@${m[3]}`;
	}
	if (kind === 'farming') return rowId.slice(rowId.indexOf(':') + 1);
	return rowId;
}
