/**
 * The bell's list of farm sites ready to harvest: the kept sites seen within the week whose plots became
 * ready since the user last opened the bell, and the time up to which they were seen.
 */
import { isStale, siteReadyAt, type FarmSite } from '$lib/domain/islands/farm-sites';

export const FARM_INBOX_KEY = 'tq-manager:farm-inbox-read';
const DAY_MS = 86_400_000;

export interface ReadyEntry {
	site: FarmSite;
	readyAt: number;
}

/** The stored read time: a whole number of milliseconds, anything else 0. */
export const readInboxTime = (value: unknown): number =>
	typeof value === 'number' && Number.isSafeInteger(value) && value > 0 ? value : 0;

/** Sites with plots, seen within 7 days, ready after the read time and by now; newest ready first, then by key. */
export function readyEntries(sites: readonly FarmSite[], readAt: number, now: number): ReadyEntry[] {
	const entries: ReadyEntry[] = [];
	for (const site of sites) {
		if (site.plots.length === 0 || isStale(site, now)) continue;
		const readyAt = siteReadyAt(site);
		if (readyAt !== null && readyAt > readAt && readyAt <= now) entries.push({ site, readyAt });
	}
	return entries.sort(
		(a, b) => b.readyAt - a.readyAt || (a.site.key < b.site.key ? -1 : a.site.key > b.site.key ? 1 : 0)
	);
}

/** How long until the clock should look again: the next ready time of a kept site, at most a day away. */
export function nextLookIn(sites: readonly FarmSite[], now: number): number {
	let next = now + DAY_MS;
	for (const site of sites) {
		const readyAt = siteReadyAt(site);
		if (readyAt !== null && readyAt > now && readyAt < next) next = readyAt;
	}
	return next - now;
}
