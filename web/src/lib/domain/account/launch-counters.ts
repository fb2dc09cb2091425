/**
 * The progress counters of launched crafts as the tab keeps them (one map of launch id to counters) and as
 * the server sends them ("made/key" and "have/key" entries).
 */
import { tabDataKey } from '$lib/platform/storage/tab-store';

export type Side = 'made' | 'have';
export interface Counters {
	made: Record<string, number>;
	have: Record<string, number>;
}

/** The tab's copy of the counters of every launch. */
export const COUNTERS_KEY = tabDataKey('launched-crafts', 'launched-craft-counters');

export const emptyCounters = (): Counters => ({ made: {}, have: {} });
const count = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : null);

function countMap(value: unknown): Record<string, number> {
	const out: Record<string, number> = {};
	if (!value || typeof value !== 'object' || Array.isArray(value)) return out;
	for (const [key, v] of Object.entries(value)) if (count(v) !== null) out[key] = v as number;
	return out;
}

/** Counters as kept in the tab ({made, have}) or as the server sends them ("made/key" and "have/key" entries). */
export function readCounters(value: unknown): Counters {
	if (!value || typeof value !== 'object' || Array.isArray(value)) return emptyCounters();
	const raw = value as Record<string, unknown>;
	if ('made' in raw || 'have' in raw) return { made: countMap(raw.made), have: countMap(raw.have) };
	const out = emptyCounters();
	for (const [key, v] of Object.entries(raw)) {
		const slash = key.indexOf('/');
		const side = key.slice(0, slash);
		if (slash > 0 && (side === 'made' || side === 'have') && count(v) !== null)
			out[side][key.slice(slash + 1)] = v as number;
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
