/**
 * What the production summary draws beside its tiles: the realised profit per day, week or month of the
 * period (per kind, and as gains and losses) and the axis and label spacing of its chart.
 */
import { isValidFinished, kindOf, LAUNCH_KINDS, realizedFigures, type LaunchKind } from '$lib/domain/production';
import { buckets, type Bucket, type BucketSize, bucketIndex } from '$lib/domain/live/sessions/periods';

export interface ProfitBar {
	bucket: Bucket;
	launches: number;
	profit: number;
	focus: number;
	byKind: Record<LaunchKind, number>;
	/** The sums of the launches that gained and of those that lost. */
	gain: number;
	loss: number;
}

export interface ProfitSeries {
	bucket: BucketSize;
	bars: ProfitBar[];
}

interface SeriesOptions {
	from: number;
	to: number;
	tz: string;
	bucket?: BucketSize | null;
	kind?: LaunchKind | null;
	characterId?: string | null;
}

/** Finished launches of [from, to) summed into the period's buckets by their finish time. */
export function profitSeries(finished: readonly unknown[], options: SeriesOptions): ProfitSeries {
	const cut = buckets(options.from, options.to, options.tz, options.bucket ?? null);
	const bars: ProfitBar[] = cut.buckets.map((bucket) => ({
		bucket,
		launches: 0,
		profit: 0,
		focus: 0,
		byKind: { crafting: 0, refining: 0, farming: 0 },
		gain: 0,
		loss: 0
	}));
	for (const f of finished) {
		if (!isValidFinished(f) || f.finishedAt < options.from || f.finishedAt >= options.to) continue;
		if (options.kind && kindOf(f.kind) !== options.kind) continue;
		if (options.characterId && f.characterId !== options.characterId) continue;
		const i = bucketIndex(cut.buckets, f.finishedAt);
		if (i < 0) continue;
		const real = realizedFigures(f);
		const bar = bars[i];
		bar.launches++;
		bar.profit += real.profit;
		bar.focus += real.focus;
		bar.byKind[kindOf(f.kind)] += real.profit;
		if (real.profit >= 0) bar.gain += real.profit;
		else bar.loss += real.profit;
	}
	for (const bar of bars) {
		bar.profit = Math.round(bar.profit);
		bar.gain = Math.round(bar.gain);
		bar.loss = Math.round(bar.loss);
		for (const kind of LAUNCH_KINDS) bar.byKind[kind] = Math.round(bar.byKind[kind]);
	}
	return { bucket: cut.bucket, bars };
}

/** A step of 1, 2, 2.5 or 5 times a power of ten, the smallest at or above the value. */
function roundStep(value: number): number {
	if (!(value > 0)) return 1;
	const power = 10 ** Math.floor(Math.log10(value));
	for (const m of [1, 2, 2.5, 5, 10]) if (m * power >= value) return m * power;
	return 10 * power;
}

/**
 * The chart's axis: four rounded steps that hold every value from `low` to `high` (0 always inside), as
 * the values of the grid lines from the bottom up.
 */
export function axisSteps(low: number, high: number): number[] {
	const lo = Math.min(0, low);
	const hi = Math.max(0, high);
	let step = roundStep((hi - lo) / 4);
	for (;;) {
		const bottom = Math.floor(lo / step) * step;
		if (bottom + 4 * step >= hi) return Array.from({ length: 5 }, (_, i) => bottom + i * step);
		step = roundStep(step * 1.0001);
	}
}

/** Which bars carry a label: at most eight, every ceil(bars / 8)-th, counted from the newest. */
export function labelledBars(count: number): Set<number> {
	const every = Math.max(1, Math.ceil(count / 8));
	const shown = new Set<number>();
	for (let i = count - 1; i >= 0; i -= every) shown.add(i);
	return shown;
}

/** The running sum of the bars' profit, for the cumulative line. */
export function cumulative(bars: readonly Pick<ProfitBar, 'profit'>[]): number[] {
	let sum = 0;
	return bars.map((b) => (sum += b.profit));
}
