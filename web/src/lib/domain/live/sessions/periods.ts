/**
 * Summary periods: presets, their span in whole local days, and how a span is cut into day, week or month
 * buckets in the user's time zone (weeks begin on Monday). A bucket starts at a local midnight, so across a
 * daylight saving change a day is 23 or 25 hours long.
 */

export type Preset = 'today' | '7d' | '30d' | '90d' | 'all';
export type BucketSize = 'day' | 'week' | 'month';

export const PRESET_DAYS: Readonly<Record<Preset, number>> = { today: 1, '7d': 7, '30d': 30, '90d': 90, all: 3650 };
export const STORED_PRESETS: readonly Preset[] = ['7d', '30d', '90d', 'all'];
export const DEFAULT_PRESET: Preset = '30d';
export const MAX_SPAN_DAYS = 3660;
const LIMITS: Readonly<Record<BucketSize, number>> = { day: 120, week: 106, month: 122 };
const DAY_MS = 86_400_000;

export interface Period {
	from: number | null;
	to: number;
	tz: string;
	bucket: BucketSize | null;
}

export interface Bucket {
	start: number;
	/** Year-month-day of the bucket's first day. */
	date: string;
}

/** A preset as stored on the device; anything else reads as the default. */
export function readPreset(value: unknown): Preset {
	return typeof value === 'string' && (STORED_PRESETS as readonly string[]).includes(value)
		? (value as Preset)
		: DEFAULT_PRESET;
}

const formats = new Map<string, Intl.DateTimeFormat>();

function format(tz: string): Intl.DateTimeFormat {
	let f = formats.get(tz);
	if (!f) {
		f = new Intl.DateTimeFormat('en-US', {
			timeZone: tz,
			calendar: 'gregory',
			numberingSystem: 'latn',
			year: 'numeric',
			month: '2-digit',
			day: '2-digit'
		});
		formats.set(tz, f);
	}
	return f;
}

export function isKnownTimeZone(tz: string): boolean {
	try {
		format(tz);
		return true;
	} catch {
		return false;
	}
}

/** The browser's time zone when the date functions accept it, else UTC. */
export function browserTimeZone(): string {
	const tz = Intl.DateTimeFormat().resolvedOptions().timeZone;
	return tz && isKnownTimeZone(tz) ? tz : 'UTC';
}

/** A local calendar date as a day number (days since 1970-01-01 in the proleptic calendar). */
type DayNumber = number;

function localDay(t: number, tz: string): DayNumber {
	const parts = format(tz).formatToParts(t);
	const get = (type: string) => Number(parts.find((p) => p.type === type)?.value);
	return Math.floor(Date.UTC(get('year'), get('month') - 1, get('day')) / DAY_MS);
}

function isoDate(day: DayNumber): string {
	return new Date(day * DAY_MS).toISOString().slice(0, 10);
}

/** The instant of the local midnight that opens a day, found by bisection around that date's UTC midnight. */
export function localMidnight(day: DayNumber, tz: string): number {
	let lo = day * DAY_MS - 1.5 * DAY_MS;
	let hi = day * DAY_MS + 1.5 * DAY_MS;
	while (hi - lo > 1) {
		const mid = Math.floor((lo + hi) / 2);
		if (localDay(mid, tz) >= day) hi = mid;
		else lo = mid;
	}
	return hi;
}

/** Monday of the week holding a day (1970-01-01 was a Thursday). */
function weekStart(day: DayNumber): DayNumber {
	return day - ((day + 3) % 7);
}

function monthStart(day: DayNumber): DayNumber {
	const d = new Date(day * DAY_MS);
	return Math.floor(Date.UTC(d.getUTCFullYear(), d.getUTCMonth(), 1) / DAY_MS);
}

function nextMonth(day: DayNumber): DayNumber {
	const d = new Date(day * DAY_MS);
	return Math.floor(Date.UTC(d.getUTCFullYear(), d.getUTCMonth() + 1, 1) / DAY_MS);
}

/** A preset's period at time t: whole local days ending with the day of t. */
export function presetPeriod(preset: Preset, t: number, tz: string): Period {
	const today = localDay(t, tz);
	const to = localMidnight(today + 1, tz);
	if (preset === 'all') return { from: null, to, tz, bucket: null };
	return { from: localMidnight(today + 1 - PRESET_DAYS[preset], tz), to, tz, bucket: null };
}

/** The start of an "all" period over records: the earliest record's day, at most 3660 days back. */
export function allPeriodStart(earliest: number | null, to: number, tz: string): number {
	const lastDay = localDay(to - 1, tz);
	if (earliest === null) return localMidnight(lastDay + 1 - 30, tz);
	const floorDay = localDay(to - MAX_SPAN_DAYS * DAY_MS, tz);
	const floor =
		localMidnight(floorDay, tz) < to - MAX_SPAN_DAYS * DAY_MS
			? localMidnight(floorDay + 1, tz)
			: localMidnight(floorDay, tz);
	return Math.max(localMidnight(localDay(earliest, tz), tz), floor);
}

/** Cuts [from, to) into buckets; the size is chosen when none is given. */
export function buckets(
	from: number,
	to: number,
	tz: string,
	bucket: BucketSize | null = null
): { bucket: BucketSize; buckets: Bucket[] } {
	if (!Number.isInteger(from) || !Number.isInteger(to) || to <= from)
		throw new Error('A period needs whole from and to, to after from');
	if (to - from > MAX_SPAN_DAYS * DAY_MS) throw new Error(`A period spans ${MAX_SPAN_DAYS} days at most`);
	if (!isKnownTimeZone(tz)) throw new Error(`Unknown time zone: ${tz}`);
	if (bucket !== null && !(bucket in LIMITS)) throw new Error(`Unknown bucket: ${String(bucket)}`);
	const first = localDay(from, tz);
	const last = localDay(to - 1, tz);
	const size: BucketSize =
		bucket ??
		(last - first + 1 <= LIMITS.day
			? 'day'
			: (weekStart(last) - weekStart(first)) / 7 + 1 <= LIMITS.week
				? 'week'
				: 'month');
	const starts: DayNumber[] = [];
	if (size === 'day') for (let d = first; d <= last; d++) starts.push(d);
	else if (size === 'week') for (let d = weekStart(first); d <= last; d += 7) starts.push(d);
	else for (let d = monthStart(first); d <= last; d = nextMonth(d)) starts.push(d);
	if (starts.length > LIMITS[size]) throw new Error(`More than ${LIMITS[size]} ${size} buckets`);
	return { bucket: size, buckets: starts.map((d) => ({ start: localMidnight(d, tz), date: isoDate(d) })) };
}

/** Index of the bucket holding t: the last one starting at or before it; -1 before the first. */
export function bucketIndex(list: readonly Bucket[], t: number): number {
	let lo = 0;
	let hi = list.length - 1;
	let found = -1;
	while (lo <= hi) {
		const mid = (lo + hi) >> 1;
		if (list[mid].start <= t) {
			found = mid;
			lo = mid + 1;
		} else hi = mid - 1;
	}
	return found;
}

/** Sums values into the buckets of a period by their time; values outside [from, to) are left out. */
export function sumByBucket<T>(
	items: readonly T[],
	list: readonly Bucket[],
	to: number,
	timeOf: (item: T) => number,
	valueOf: (item: T) => number
): number[] {
	const sums = list.map(() => 0);
	for (const item of items) {
		const t = timeOf(item);
		if (t >= to) continue;
		const i = bucketIndex(list, t);
		if (i >= 0) sums[i] += valueOf(item);
	}
	return sums;
}
