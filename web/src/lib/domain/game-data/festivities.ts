/** The game's running festivities as the market-data service reports them, and the events running now. */

export interface Festivity {
	name: string;
	start: number;
	end: number;
}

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

function dateOf(value: unknown): number | null {
	if (typeof value !== 'string') return null;
	const t = Date.parse(value);
	return Number.isFinite(t) ? t : null;
}

/** Reads the service's answer; events with a bad name or times are skipped, at most the first 256 read. */
export function parseFestivities(answer: unknown): FestivityList {
	const a = (answer && typeof answer === 'object' ? answer : {}) as Record<string, unknown>;
	const raw = Array.isArray(a.Events) ? a.Events.slice(0, MAX_EVENTS) : [];
	const events: Festivity[] = [];
	for (const e of raw as Record<string, unknown>[]) {
		if (!e || typeof e !== 'object') continue;
		const name = e.UniqueName ?? e.name;
		if (typeof name !== 'string' || !NAME.test(name)) continue;
		const ticks = e.StartTime !== undefined;
		const start = timeOf(ticks ? e.StartTime : e.start, ticks);
		const end = timeOf(ticks ? e.EndTime : e.end, ticks);
		if (start === null || end === null || !(end > start)) continue;
		events.push({ name, start, end });
	}
	const expiresAt = dateOf(a.ExpiresAt) ?? (events.length ? Math.min(...events.map((e) => e.end)) : null);
	return { events, confirmedAt: dateOf(a.ConfirmedAt), expiresAt };
}

/** The events running at `now` (start ≤ now < end), ending soonest first. */
export function runningEvents(list: FestivityList | null, now: number): Festivity[] {
	return (list?.events ?? [])
		.filter((e) => e.start <= now && now < e.end)
		.sort((a, b) => a.end - b.end || (a.name < b.name ? -1 : 1));
}

/** An event name for people: lower case, "_" as spaces, each word capitalised. */
export function prettyEventName(name: string): string {
	return name
		.toLowerCase()
		.split('_')
		.filter(Boolean)
		.map((w) => w[0].toUpperCase() + w.slice(1))
		.join(' ');
}

/** "99+" above 99. */
export function badgeCount(count: number): string {
	return count > 99 ? '99+' : String(count);
}
