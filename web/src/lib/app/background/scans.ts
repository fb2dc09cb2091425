/**
 * Market scans: the quotes the capture saw, kept on the device for a day so that a reload does not lose the
 * prices the player just looked at. One scan per host, item, city, type and quality: the newest.
 */
import { CITY_IDS } from '$lib/domain/markets/places';
import type { LiveQuote } from '$lib/domain/markets/quotes';

export interface MarketScan extends Omit<LiveQuote, 'key'> {
	host: string;
}

export const SCAN_MAX_AGE_MS = 86_400_000;
export const MAX_SCANS = 3000;

const cities = new Set<string>(CITY_IDS);

export function isScan(raw: unknown): raw is MarketScan {
	const s = raw as Partial<MarketScan> | null;
	return (
		!!s &&
		typeof s.host === 'string' &&
		typeof s.id === 'string' &&
		typeof s.cityId === 'string' &&
		cities.has(s.cityId) &&
		(s.type === 'Sell Order' || s.type === 'Buy Order') &&
		Number.isInteger(s.quality) &&
		(s.quality as number) >= 1 &&
		typeof s.price === 'number' &&
		Number.isFinite(s.price) &&
		s.price > 0 &&
		typeof s.at === 'number' &&
		Number.isFinite(s.at)
	);
}

export const scanKey = (s: MarketScan) => [s.host, s.id, s.cityId, s.type, s.quality].join('|');

/** The valid scans younger than a day, the newest per key (the later one on equal times), oldest first, 3000 at most. */
export function mergeScansAt(now: number, ...lists: readonly (readonly unknown[])[]): MarketScan[] {
	const byKey = new Map<string, MarketScan>();
	for (const list of lists) {
		for (const raw of list) {
			if (!isScan(raw) || now - raw.at >= SCAN_MAX_AGE_MS) continue;
			const key = scanKey(raw);
			const kept = byKey.get(key);
			if (!kept || raw.at >= kept.at) byKey.set(key, raw);
		}
	}
	return [...byKey.values()].sort((a, b) => a.at - b.at).slice(-MAX_SCANS);
}

/** The quotes of the scans of one host. */
export function quotesOfHost(scans: readonly MarketScan[], host: string): LiveQuote[] {
	return scans
		.filter((s) => s.host === host)
		.map(({ host: _h, ...q }) => ({ ...q, key: `${q.id}|${q.cityId}|${q.type}|${q.quality}` }));
}
