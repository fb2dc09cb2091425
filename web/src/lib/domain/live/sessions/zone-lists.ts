/**
 * A segment's figures zone by zone (conqueror's might and favor, faction standing, and the plain counters),
 * as the capture's session summary gives them. They are kept with the segment's detail so its split by zone
 * tier can be worked out again from what was saved; each list keeps the 200 zones played longest.
 */
import { count, type KeyedRow, type SessionSummary } from './summary';
import { objectOrEmpty } from '$lib/platform/schemas';

export type ConquerorZone = {
	zone: string;
	might: number;
	favor: number;
	durationS: number;
};

export type StandingZone = {
	zone: string;
	standing: number;
	durationS: number;
};

export type CountersZone = {
	zone: string;
	durationS: number;
	fame: number;
	fameCredits: number;
	gatherFame: number;
	silver: number;
	kills: number;
	deaths: number;
	damageDone: number;
};

export interface ZoneLists {
	conquerorByZone: ConquerorZone[];
	standingByZone: StandingZone[];
	smugglersStandingByZone: StandingZone[];
	countersByZone: CountersZone[];
}

export const ZONE_ROWS = 200;
export const ZONE_CHARS = 200;

const FIELDS: { [L in keyof ZoneLists]: readonly Exclude<keyof ZoneLists[L][number], 'zone'>[] } = {
	conquerorByZone: ['might', 'favor', 'durationS'],
	standingByZone: ['standing', 'durationS'],
	smugglersStandingByZone: ['standing', 'durationS'],
	countersByZone: ['durationS', 'fame', 'fameCredits', 'gatherFame', 'silver', 'kills', 'deaths', 'damageDone']
};
export const ZONE_LISTS = Object.keys(FIELDS) as (keyof ZoneLists)[];

/**
 * One list kept: rows with a zone name (cut to 200 characters; rows that then share a name add up), every
 * counter a non-negative number, the 200 played longest.
 */
function readList<L extends keyof ZoneLists>(list: L, raw: unknown): ZoneLists[L] {
	const out = new Map<string, Record<string, number | string>>();
	for (const row of Array.isArray(raw) ? raw : []) {
		if (row === null || typeof row !== 'object' || Array.isArray(row)) continue;
		const zone = (row as KeyedRow).zone;
		if (typeof zone !== 'string' || zone.trim() === '') continue;
		const name = zone.slice(0, ZONE_CHARS);
		const fields = FIELDS[list] as readonly string[];
		const into = out.get(name) ?? { zone: name, ...Object.fromEntries(fields.map((f) => [f, 0])) };
		for (const field of fields) into[field] = (into[field] as number) + count((row as KeyedRow)[field]);
		out.set(name, into);
	}
	return [...out.values()]
		.sort((a, b) => (b.durationS as number) - (a.durationS as number))
		.slice(0, ZONE_ROWS) as unknown as ZoneLists[L];
}

/** The by-zone lists of a summary or a stored detail, bounded; anything that is not a row is dropped. */
export function readZoneLists(
	raw: Partial<Record<keyof ZoneLists, unknown>> | SessionSummary | null | undefined
): ZoneLists {
	const source = objectOrEmpty(raw);
	return Object.fromEntries(ZONE_LISTS.map((list) => [list, readList(list, source[list])])) as unknown as ZoneLists;
}

export const emptyZoneLists = (): ZoneLists => ({
	conquerorByZone: [],
	standingByZone: [],
	smugglersStandingByZone: [],
	countersByZone: []
});
