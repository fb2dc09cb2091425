/**
 * The production summary as the account service adds it up, and the finished launches it lists a page at a
 * time: the request paths and the reading of the answers. A summary is taken only when every figure the page
 * shows has the right form; anything else is refused whole.
 */
import * as v from 'valibot';
import { readListPage } from '$lib/domain/account/answers';
import { periodSummaryQuery, queryString } from '$lib/domain/account/client';
import { finiteNumber, isPlainObject, plainObjectWith, readOrNull } from '$lib/platform/schemas';
import {
	isValidFinished,
	LAUNCH_KINDS,
	type FinishedLaunch,
	type LaunchKind,
	type ProductionSummaryResult,
	type SummaryTotals
} from '$lib/domain/production';
import type { BucketSize } from '$lib/domain/live/sessions/periods';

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

const figure = finiteNumber;
const BUCKETS = ['day', 'week', 'month'] as const satisfies readonly BucketSize[];

const totalsSchema = plainObjectWith({
	launches: figure,
	profit: figure,
	cost: figure,
	focus: figure,
	crafts: figure,
	units: figure,
	profitPerFocus: v.nullish(figure, null),
	untracked: v.fallback(figure, 0)
});

/** A kind without a figure made nothing that bucket. */
const kindFigure = v.nullish(figure, 0);

const barSchema = v.pipe(
	plainObjectWith({
		bucket: plainObjectWith({ start: figure, date: v.string() }),
		launches: figure,
		profit: figure,
		focus: figure,
		byKind: plainObjectWith({ crafting: kindFigure, refining: kindFigure, farming: kindFigure })
	}),
	// The server sums each kind once: its gains and losses are the kinds that gained and those that lost.
	v.transform((bar) => {
		const values = Object.values(bar.byKind);
		return {
			...bar,
			gain: values.filter((p) => p > 0).reduce((a, p) => a + p, 0),
			loss: values.filter((p) => p < 0).reduce((a, p) => a + p, 0)
		};
	})
);

const bestItemSchema = plainObjectWith({
	kind: v.picklist(LAUNCH_KINDS),
	id: v.string(),
	crafts: figure,
	units: v.fallback(figure, 0),
	profit: figure,
	profitPerCraft: figure
});

/** The server's production summary: every part must have its form, or the whole is refused. */
const productionSummarySchema = v.pipe(
	plainObjectWith({
		from: figure,
		to: figure,
		bucket: v.picklist(BUCKETS),
		totals: totalsSchema,
		series: v.array(barSchema),
		bestItems: v.array(bestItemSchema),
		pending: plainObjectWith({ expectedProfit: figure, committedSpend: figure, open: figure })
	}),
	v.transform(({ from, to, bucket, totals, series, bestItems, pending }) => ({
		from,
		to,
		totals,
		series: { bucket, bars: series },
		bestItems,
		pending
	}))
);
export type ServerProductionSummary = v.InferOutput<typeof productionSummarySchema>;

/** The server's production summary, or null when any part of it has the wrong form. */
export const readProductionSummary = (body: unknown): ServerProductionSummary | null =>
	readOrNull(productionSummarySchema, body);

/** One history page: its valid finished launches and the cursor of the next, or null when it has the wrong form. */
export function readHistoryPage(body: unknown): { items: FinishedLaunch[]; next: string | null } | null {
	const page = readListPage(body);
	if (!page) return null;
	const items: FinishedLaunch[] = [];
	for (const row of page.items) {
		if (!isPlainObject(row)) continue;
		const { version: _version, ...record } = row;
		if (isValidFinished(record)) items.push(record);
	}
	return { items, next: page.next };
}
