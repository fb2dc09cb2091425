/**
 * The progress counters of launched crafts as the tab keeps them (one map of launch id to counters) and as
 * the server sends them ("made/key" and "have/key" entries).
 */
import * as v from 'valibot';
import { finiteNumber, mapOfValid, plainObject, readOrNull } from '$lib/platform/schemas';
import { tabDataKey } from '$lib/platform/storage/tab-store';

export type Side = 'made' | 'have';
const count = v.pipe(finiteNumber, v.gtValue(0));
/** One side's counts: an entry that is not a positive number is left out, and anything but a map is empty. */
const countMap = v.fallback(mapOfValid(count), () => ({}));
/** Counters as the tab keeps them: {made, have}. */
const keptCountersSchema = v.object({ made: countMap, have: countMap });
export type Counters = v.InferOutput<typeof keptCountersSchema>;

/** The tab's copy of the counters of every launch. */
export const COUNTERS_KEY = tabDataKey('launched-crafts', 'launched-craft-counters');

export const emptyCounters = (): Counters => ({ made: {}, have: {} });
/** Counters as kept in the tab ({made, have}) or as the server sends them ("made/key" and "have/key" entries). */
export function readCounters(value: unknown): Counters {
	const raw = readOrNull(plainObject, value);
	if (!raw) return emptyCounters();
	if ('made' in raw || 'have' in raw) return v.parse(keptCountersSchema, raw);
	const out = emptyCounters();
	for (const [key, n] of Object.entries(raw)) {
		const slash = key.indexOf('/');
		const side = key.slice(0, slash);
		if (slash > 0 && (side === 'made' || side === 'have') && v.is(count, n)) out[side][key.slice(slash + 1)] = n;
	}
	return out;
}

/** The tab's counters of every launch; a stored value that is not a map is an error. */
export function readTabCounters(value: unknown): Record<string, Counters> {
	if (value === null || value === undefined) return {};
	if (typeof value !== 'object' || Array.isArray(value)) throw new Error("The tab's craft counters are not a map");
	return Object.fromEntries(Object.entries(value).map(([id, c]) => [id, readCounters(c)]));
}

/** The request body that sets every counter of a launch to its value, as carrying the tab sends it. */
export function countersToSet(counters: Counters): { counters: Record<string, { set: number }> } {
	const out: Record<string, { set: number }> = {};
	for (const side of ['made', 'have'] as const)
		for (const [key, value] of Object.entries(counters[side])) out[`${side}/${key}`] = { set: value };
	return { counters: out };
}
