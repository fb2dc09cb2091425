/** The game's running festivities as the market-data service reports them, and the events running now. */
import * as v from 'valibot';
import { anyObject, lenientObject, listOfValid, orNull } from '$lib/platform/schemas';

export interface FestivityList {
	events: Festivity[];
	confirmedAt: number | null;
	expiresAt: number | null;
}

const TICKS_AT_EPOCH = 621355968000000000;
const NAME = /^[A-Z0-9_]{1,128}$/;
export const MAX_EVENTS = 256;

/** Ticks of 100 ns since the year 1, or milliseconds, as milliseconds since the epoch. */
function timeOf(value: unknown, ticks: boolean): number | null {
	const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
	if (!Number.isFinite(n)) return null;
	return ticks ? Math.round((n - TICKS_AT_EPOCH) / 10000) : n;
}

/** One event: its name (`UniqueName`, or `name`) and times, in ticks when it has `StartTime`, else in milliseconds. */
const festivitySchema = v.pipe(
	anyObject,
	v.transform((e) => {
		const ticks = e.StartTime !== undefined;
		return {
			name: e.UniqueName ?? e.name,
			start: timeOf(ticks ? e.StartTime : e.start, ticks),
			end: timeOf(ticks ? e.EndTime : e.end, ticks)
		};
	}),
	v.object({ name: v.pipe(v.string(), v.regex(NAME)), start: v.number(), end: v.number() }),
	v.check((e) => e.end > e.start)
);
export type Festivity = v.InferOutput<typeof festivitySchema>;

/** A date in text; anything else, or a text that is no date, is none. */
const date = orNull(
	v.pipe(
		v.string(),
		v.transform((text) => Date.parse(text)),
		v.finite()
	)
);

/** The service's answer: at most the first 256 events are read, and one with a bad name or times is skipped. */
const festivitiesAnswerSchema = lenientObject({
	Events: v.fallback(
		v.pipe(
			v.array(v.unknown()),
			v.transform((list) => list.slice(0, MAX_EVENTS)),
			listOfValid(festivitySchema)
		),
		() => []
	),
	ConfirmedAt: date,
	ExpiresAt: date
});

/** Reads the service's answer; without a date of its own it expires when its first event ends. */
export function parseFestivities(answer: unknown): FestivityList {
	const { Events: events, ConfirmedAt: confirmedAt, ExpiresAt } = v.parse(festivitiesAnswerSchema, answer);
	const expiresAt = ExpiresAt ?? (events.length ? Math.min(...events.map((e) => e.end)) : null);
	return { events, confirmedAt, expiresAt };
}

/** The events running at `now` (start ≤ now < end), ending soonest first. */
export function runningEvents(list: FestivityList | null, now: number): Festivity[] {
	return (list?.events ?? [])
		.filter((e) => e.start <= now && now < e.end)
		.sort((a, b) => a.end - b.end || (a.name < b.name ? -1 : 1));
}

/** "99+" above 99. */
export function badgeCount(count: number): string {
	return count > 99 ? '99+' : String(count);
}
