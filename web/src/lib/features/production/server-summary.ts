/**
 * The production summary as the account service adds it up, and the finished launches it lists a page at a
 * time: the request paths and the reading of the answers. A summary is taken only when every figure the page
 * shows has the right form; anything else is refused whole.
 */
import { periodSummaryQuery, queryString } from '$lib/domain/account/client';
import {
	isValidFinished,
	LAUNCH_KINDS,
	type FinishedLaunch,
	type LaunchKind,
	type ProductionSummaryResult,
	type SummaryTotals
} from '$lib/domain/production';
import type { BucketSize } from '$lib/domain/live/sessions/periods';
import type { ProfitSeries } from './summary-view';

export const SUMMARY_PATH = '/production/summary';
export const SUMMARY_TOP = 5;
export const SUMMARY_RECENT = 6;
/** Finished launches per history page, and the most pages one fill asks for. */
export const HISTORY_PAGE = 50;
export const HISTORY_REQUESTS = 10;

export interface SummaryQuery {
	/** Absent for "All": the server starts at the earliest finished launch. */
	from: number | null;
	to: number;
	tz: string;
	bucket?: BucketSize | null;
	characterId: string | null;
	kind: LaunchKind | null;
}

/** The figures the server adds up are those the page sums itself. */
export type ServerTotals = SummaryTotals;
export type ServerBestItem = ProductionSummaryResult['bestItems'][number];

export interface ServerProductionSummary {
	from: number;
	to: number;
	totals: ServerTotals;
	series: ProfitSeries;
	bestItems: ServerBestItem[];
	pending: ProductionSummaryResult['pending'];
}

export function summaryPath(q: SummaryQuery): string {
	return (
		SUMMARY_PATH +
		periodSummaryQuery({
			from: q.from,
			to: q.to,
			tz: q.tz,
			bucket: q.bucket ?? null,
			characterId: q.characterId,
			kind: q.kind,
			top: SUMMARY_TOP,
			recent: SUMMARY_RECENT
		})
	);
}

/** One page of the finished launches of [from, to), newest first. */
export function historyPath(q: Omit<SummaryQuery, 'tz' | 'bucket' | 'kind'>, cursor: string | null): string {
	return `/launched-crafts${queryString({
		characterId: q.characterId,
		state: 'finished',
		finishedFrom: q.from,
		finishedTo: q.to,
		limit: HISTORY_PAGE,
		cursor
	})}`;
}

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => !!v && typeof v === 'object' && !Array.isArray(v);
const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isKind = (v: unknown): v is LaunchKind => LAUNCH_KINDS.includes(v as LaunchKind);
const BUCKETS: readonly BucketSize[] = ['day', 'week', 'month'];
const TOTALS = ['launches', 'profit', 'cost', 'focus', 'crafts', 'units'] as const;

function readTotals(v: unknown): ServerTotals | null {
	if (!isObj(v) || !TOTALS.every((k) => isNum(v[k]))) return null;
	const perFocus = v.profitPerFocus;
	if (perFocus !== undefined && perFocus !== null && !isNum(perFocus)) return null;
	return {
		launches: v.launches as number,
		profit: v.profit as number,
		cost: v.cost as number,
		focus: v.focus as number,
		crafts: v.crafts as number,
		units: v.units as number,
		profitPerFocus: isNum(perFocus) ? perFocus : null,
		untracked: isNum(v.untracked) ? v.untracked : 0
	};
}

function readBar(v: unknown): ProfitSeries['bars'][number] | null {
	if (!isObj(v) || !isObj(v.bucket) || !isNum(v.bucket.start) || typeof v.bucket.date !== 'string') return null;
	if (!isNum(v.launches) || !isNum(v.profit) || !isNum(v.focus) || !isObj(v.byKind)) return null;
	const byKind = { crafting: 0, refining: 0, farming: 0 };
	for (const kind of LAUNCH_KINDS) {
		const value = v.byKind[kind] ?? 0;
		if (!isNum(value)) return null;
		byKind[kind] = value;
	}
	// The server sums each kind once: its gains and losses are the kinds that gained and those that lost.
	const values = Object.values(byKind);
	return {
		bucket: { start: v.bucket.start, date: v.bucket.date },
		launches: v.launches,
		profit: v.profit,
		focus: v.focus,
		byKind,
		gain: values.filter((p) => p > 0).reduce((a, p) => a + p, 0),
		loss: values.filter((p) => p < 0).reduce((a, p) => a + p, 0)
	};
}

function readBest(v: unknown): ServerBestItem | null {
	if (!isObj(v) || !isKind(v.kind) || typeof v.id !== 'string') return null;
	if (!isNum(v.crafts) || !isNum(v.profit) || !isNum(v.profitPerCraft)) return null;
	return {
		kind: v.kind,
		id: v.id,
		crafts: v.crafts,
		units: isNum(v.units) ? v.units : 0,
		profit: v.profit,
		profitPerCraft: v.profitPerCraft
	};
}

function listOf<T>(v: unknown, read: (entry: unknown) => T | null): T[] | null {
	if (!Array.isArray(v)) return null;
	const out: T[] = [];
	for (const entry of v) {
		const one = read(entry);
		if (one === null) return null;
		out.push(one);
	}
	return out;
}

/** The server's production summary, or null when any part of it has the wrong form. */
export function readProductionSummary(body: unknown): ServerProductionSummary | null {
	if (!isObj(body) || !isNum(body.from) || !isNum(body.to) || !BUCKETS.includes(body.bucket as BucketSize)) return null;
	const totals = readTotals(body.totals);
	const bars = listOf(body.series, readBar);
	const bestItems = listOf(body.bestItems, readBest);
	const p = body.pending;
	if (!totals || !bars || !bestItems || !isObj(p)) return null;
	if (!isNum(p.expectedProfit) || !isNum(p.committedSpend) || !isNum(p.open)) return null;
	return {
		from: body.from,
		to: body.to,
		totals,
		series: { bucket: body.bucket as BucketSize, bars },
		bestItems,
		pending: { expectedProfit: p.expectedProfit, committedSpend: p.committedSpend, open: p.open }
	};
}

/** One history page: its valid finished launches and the cursor of the next, or null when it has the wrong form. */
export function readHistoryPage(body: unknown): { items: FinishedLaunch[]; next: string | null } | null {
	if (!isObj(body) || !Array.isArray(body.items)) return null;
	const items: FinishedLaunch[] = [];
	for (const row of body.items) {
		if (!isObj(row)) continue;
		const { version: _version, ...record } = row;
		if (isValidFinished(record)) items.push(record);
	}
	return { items, next: typeof body.next === 'string' ? body.next : null };
}
