/**
 * The Live session summary as the account's server adds it up, while the account keeps its sessions there:
 * the request's query, the check of the answer's shape, the last answers kept for reuse, and the running
 * session (which the server does not hold yet) added to "today".
 */
import * as v from 'valibot';
import type { Kept } from '$lib/domain/account/client';
import { finiteNumber, lenientObject, plainObject, plainObjectWith, readOrNull } from '$lib/platform/schemas';
import { PAGE_ACTIVITIES, type PageActivity } from '$lib/domain/live/sessions/activities';
import { summarizeSessions, type LiveSummary, type SessionRecord } from '$lib/domain/live/sessions/sessions';
import type { BucketSize } from '$lib/domain/live/sessions/periods';

export const KEPT_ANSWERS = 36;
export const TODAY_TOP = 50;
export const PERIOD_TOP = 5;

export interface SummaryRequest {
	from: number | null;
	to: number;
	tz: string;
	bucket: BucketSize | null;
	activity: PageActivity | null;
	top: number;
}

/** "/live/summary" with the period's keys: `from` left out for "all", `bucket` and `activity` only when set. */
export function summaryPath(request: SummaryRequest): string {
	const query = new URLSearchParams();
	if (request.from !== null) query.set('from', String(request.from));
	query.set('to', String(request.to));
	query.set('tz', request.tz);
	if (request.bucket) query.set('bucket', request.bucket);
	if (request.activity) query.set('activity', request.activity);
	query.set('top', String(request.top));
	return `/live/summary?${query}`;
}

const BUCKETS = ['day', 'week', 'month'] as const satisfies readonly BucketSize[];
const TOTALS = [
	'sessions',
	'segments',
	'durationS',
	'silver',
	'loot',
	'groupLoot',
	'gains',
	'fame',
	'fameCredits',
	'might',
	'favor',
	'rewardsFavor',
	'standing',
	'smugglersStanding',
	'gatherFame',
	'harvestValue',
	'harvestUnits',
	'lootItems',
	'dungeonTime',
	'pvpActiveTime',
	'pvpFights',
	'pvpFame',
	'pvpKills',
	'pvpDeaths'
] as const;
const SERIES = ['sessions', 'durationS', 'silver', 'loot', 'gains', 'fame', 'harvestValue'] as const;
const ACTIVITY = ['sessions', 'durationS', 'silver', 'loot', 'groupLoot', 'gains', 'fame'] as const;
const TYPE = ['runs', 'durationS', 'silver', 'loot', 'fame', 'gains', 'gainsPerHour'] as const;
const BEST = ['startedAt', 'endedAt', 'durationS', 'silver', 'loot', 'gains', 'gainsPerHour', 'fame'] as const;

const figure = finiteNumber;
/** Entries of finite figures under the keys given. */
const figures = <K extends string>(keys: readonly K[]) =>
	Object.fromEntries(keys.map((k) => [k, figure])) as Record<K, typeof figure>;
/** A list the answer may leave out (an empty one); given, every item must read. */
const optionalList = <S extends v.GenericSchema>(item: S) => v.nullish(v.array(item), () => []);
const whole = v.pipe(v.number(), v.integer());
const orZero = v.fallback(figure, 0);

/** The server's answer when it has the shape of the summary. */
const serverSummarySchema = plainObjectWith({
	from: whole,
	to: whole,
	bucket: v.picklist(BUCKETS),
	totals: plainObjectWith({
		...figures(TOTALS),
		unpriced: lenientObject({ loot: orZero, harvest: orZero }, plainObject)
	}),
	countedWhole: orZero,
	series: v.array(
		plainObjectWith({ bucket: plainObjectWith({ start: figure, date: v.string() }), ...figures(SERIES) })
	),
	activities: optionalList(plainObjectWith({ activity: v.picklist(PAGE_ACTIVITIES), ...figures(ACTIVITY) })),
	byDungeonType: optionalList(plainObjectWith({ kind: v.string(), ...figures(TYPE) })),
	bestLoot: optionalList(
		plainObjectWith({
			itemId: v.string(),
			origin: v.optional(v.picklist(['loot', 'harvest']), 'loot'),
			quantity: figure,
			value: figure,
			sessionId: v.string(),
			startedAt: figure
		})
	),
	bestSessions: optionalList(plainObjectWith({ id: v.string(), ...figures(BEST), fameCredits: v.optional(figure, 0) }))
});

/** The server's answer when it has the shape of the summary, else null (which the request counts as a failure). */
export const readServerSummary = (raw: unknown): LiveSummary | null => readOrNull(serverSummarySchema, raw);

/** The last answers, by account and query; the oldest goes first. */
export class KeptAnswers<T> {
	readonly #kept = new Map<string, Kept<T>>();
	constructor(readonly limit = KEPT_ANSWERS) {}

	get(key: string): Kept<T> | undefined {
		return this.#kept.get(key);
	}

	set(key: string, answer: Kept<T>): void {
		this.#kept.delete(key);
		this.#kept.set(key, answer);
		while (this.#kept.size > this.limit) this.#kept.delete(this.#kept.keys().next().value!);
	}

	get size(): number {
		return this.#kept.size;
	}
}

const add = <T extends object>(into: T, from: T, keys: readonly string[]) => {
	const a = into as Record<string, number>;
	const b = from as Record<string, number>;
	for (const k of keys) a[k] = (a[k] ?? 0) + (b[k] ?? 0);
};

/**
 * The summary with the running session added: unchanged when the session is among the best sessions
 * already or started outside the period; else the session alone is summed over the same period and
 * buckets and added in, and the best loot and sessions are merged and cut again.
 */
export function mergeRunningSession(
	summary: LiveSummary,
	running: SessionRecord | null,
	options: { tz: string; activity: PageActivity | null; top: number }
): LiveSummary {
	if (
		!running ||
		running.startedAt < summary.from ||
		running.startedAt >= summary.to ||
		summary.bestSessions.some((b) => b.id === running.id)
	)
		return summary;
	const alone = summarizeSessions([running], {
		from: summary.from,
		to: summary.to,
		tz: options.tz,
		bucket: summary.bucket,
		activity: options.activity,
		top: options.top
	});
	if (alone.totals.sessions === 0) return summary;
	const totals = {
		...summary.totals,
		unpriced: {
			loot: summary.totals.unpriced.loot + alone.totals.unpriced.loot,
			harvest: summary.totals.unpriced.harvest + alone.totals.unpriced.harvest
		}
	};
	add(totals, alone.totals, TOTALS);
	const series = summary.series.map((b) => {
		const extra = alone.series.find((x) => x.bucket.start === b.bucket.start);
		if (!extra) return b;
		const merged = { ...b };
		add(merged, extra, SERIES);
		return merged;
	});
	const activities = summary.activities.map((a) => a);
	for (const extra of alone.activities) {
		if (extra.sessions === 0) continue;
		const at = activities.findIndex((a) => a.activity === extra.activity);
		if (at < 0) activities.push(extra);
		else {
			const merged = { ...activities[at] };
			add(merged, extra, ACTIVITY);
			activities[at] = merged;
		}
	}
	const types = new Map(summary.byDungeonType.map((d) => [d.kind, { ...d }]));
	for (const extra of alone.byDungeonType) {
		const into = types.get(extra.kind);
		if (!into) types.set(extra.kind, { ...extra });
		else {
			add(into, extra, ['runs', 'durationS', 'silver', 'loot', 'fame', 'gains']);
			into.gainsPerHour = into.durationS > 0 ? (into.gains * 3600) / into.durationS : 0;
		}
	}
	const loot = new Map(summary.bestLoot.map((l) => [`${l.origin}|${l.itemId}`, { ...l }]));
	for (const extra of alone.bestLoot) {
		const key = `${extra.origin}|${extra.itemId}`;
		const into = loot.get(key);
		if (!into) loot.set(key, { ...extra });
		else {
			// The kept value is a sum, at least the best session's own: beating or equalling it (a later start wins
			// ties) makes the running session the one that gave the most.
			if (extra.value > into.value || (extra.value === into.value && extra.startedAt > into.startedAt))
				Object.assign(into, { sessionId: extra.sessionId, startedAt: extra.startedAt });
			into.quantity += extra.quantity;
			into.value += extra.value;
		}
	}
	const byId = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);
	return {
		...summary,
		totals,
		countedWhole: summary.countedWhole + alone.countedWhole,
		series,
		activities,
		byDungeonType: [...types.values()].sort((a, b) => b.gains - a.gains || byId(a.kind, b.kind)),
		bestLoot: [...loot.values()]
			.sort((a, b) => b.value - a.value || byId(a.itemId, b.itemId) || (a.origin === 'loot' ? -1 : 1))
			.slice(0, options.top),
		bestSessions: [...summary.bestSessions, ...alone.bestSessions]
			.sort((a, b) => b.gainsPerHour - a.gainsPerHour || b.startedAt - a.startedAt || byId(a.id, b.id))
			.slice(0, options.top)
	};
}
