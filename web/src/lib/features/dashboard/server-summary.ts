/**
 * The dashboard summary as the account service adds it up: the request for a period and the reading of its
 * answer. An answer is taken only when every figure the page shows has the right form; anything else is
 * refused whole, so the page never shows half of a broken answer.
 */
import * as v from 'valibot';
import { periodSummaryQuery } from '$lib/domain/account/client';
import { finiteNumber, plainObjectWith, readOrNull } from '$lib/platform/schemas';
import type { BucketSize, Period } from '$lib/domain/live/sessions/periods';
import { LIVE_FIGURES, type DashboardSummary } from './summary';

export const SUMMARY_PATH = '/dashboard/summary';
export const SERVER_TOP = 4;

/** The request path of a period's summary: `from` only when the period has one, `bucket` and the character when set. */
export function summaryPath(period: Period, characterId: string | null, top = SERVER_TOP): string {
	return (
		SUMMARY_PATH +
		periodSummaryQuery({ from: period.from, to: period.to, tz: period.tz, bucket: period.bucket, characterId, top })
	);
}

const BUCKETS = ['day', 'week', 'month'] as const satisfies readonly BucketSize[];
const DATE = /^\d{4}-\d{2}-\d{2}$/;

const figure = finiteNumber;
const whole = v.pipe(v.number(), v.safeInteger());
/** Entries of finite figures under the keys given. */
const figures = <const K extends string>(keys: readonly K[]) =>
	Object.fromEntries(keys.map((k) => [k, figure])) as Record<K, typeof figure>;
/** Drops the named key when its value is missing (undefined or null), so the card has no key for it. */
const withoutMissing =
	<K extends string>(key: K) =>
	<T extends { [P in K]?: unknown }>(value: T) => {
		if (value[key] !== undefined && value[key] !== null) return value as T & { [P in K]: NonNullable<T[K]> };
		const { [key]: _missing, ...rest } = value;
		return rest as Omit<T, K> & { [P in K]?: NonNullable<T[K]> };
	};

const SUMS = ['production', 'live', 'flips', 'total'] as const;
const PRODUCTION = ['launches', 'crafts', 'units', 'focus', 'profit', 'cost'] as const;
const SESSION_FIGURES = [
	'startedAt',
	'endedAt',
	'durationS',
	'silver',
	'loot',
	'gains',
	'gainsPerHour',
	'fame'
] as const;

const productionSchema = v.pipe(
	plainObjectWith({
		...figures(PRODUCTION),
		bestItems: v.array(
			plainObjectWith({ kind: v.string(), id: v.string(), ...figures(['crafts', 'profit', 'profitPerCraft']) })
		),
		pending: plainObjectWith(figures(['count', 'profit', 'spend'])),
		profitPerFocus: v.nullish(figure)
	}),
	v.transform(withoutMissing('profitPerFocus'))
);

const sessionSchema = v.pipe(
	plainObjectWith({
		id: v.string(),
		...figures(SESSION_FIGURES),
		activities: v.array(v.string()),
		fameCredits: v.optional(figure)
	}),
	v.transform(withoutMissing('fameCredits'))
);

const lootSchema = v.pipe(
	plainObjectWith({
		itemId: v.string(),
		quantity: figure,
		value: figure,
		sessionId: v.string(),
		startedAt: figure,
		origin: v.optional(v.picklist(['loot', 'harvest'])),
		activities: v.optional(v.array(v.string()))
	}),
	v.transform(withoutMissing('origin'))
);

const liveSchema = plainObjectWith({
	...figures(LIVE_FIGURES),
	// Missing tokens read as none; present ones must each name an item and a count.
	tokens: v.optional(v.array(plainObjectWith({ itemId: v.string(), quantity: figure })), () => []),
	bestSessions: v.array(sessionSchema),
	bestLoot: v.array(lootSchema)
});

const flipsSchema = plainObjectWith({
	...figures(['realized', 'closed', 'feesLost']),
	// The server may leave out the units sold of an item: the card then shows none.
	bestItems: v.array(plainObjectWith({ itemId: v.string(), profit: figure, units: v.optional(figure) })),
	routes: v.array(
		plainObjectWith({ from: v.string(), to: v.string(), ...figures(['units', 'cost', 'revenue', 'profit']) })
	)
});

/** An answer for "all" may leave `from` out: it then starts at its first bucket. */
const dashboardSummarySchema = v.pipe(
	plainObjectWith({
		from: v.nullish(whole),
		to: whole,
		bucket: v.picklist(BUCKETS),
		series: v.array(
			plainObjectWith({
				bucket: plainObjectWith({ start: whole, date: v.pipe(v.string(), v.regex(DATE)) }),
				...figures(SUMS)
			})
		),
		totals: plainObjectWith(figures(SUMS)),
		previous: v.nullable(plainObjectWith({ from: whole, to: whole, ...figures(SUMS) })),
		production: productionSchema,
		live: liveSchema,
		flips: flipsSchema
	}),
	v.transform((summary) => ({
		...summary,
		from: summary.from ?? summary.series[0]?.bucket.start ?? summary.to
	}))
);

/** The server's answer as a dashboard summary, or null when any part has the wrong form. */
export const readServerSummary = (body: unknown): DashboardSummary | null => readOrNull(dashboardSummarySchema, body);
