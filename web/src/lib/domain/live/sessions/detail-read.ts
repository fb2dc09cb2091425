/**
 * A segment detail read back from storage (the tab, the device or the account service). Stored data may be
 * old (saved before a list existed), cut short or plainly wrong: each list reads as empty when it is not a
 * list, and rows that lack what the pages rely on are dropped, so a bad row never breaks a page.
 */
import type { DetailFight, DetailMeterRow, DetailPickup, SegmentDetail } from './detail';
import { readPvpFights } from './pvp-detail';
import { readZoneLists, ZONE_LISTS, type ZoneLists } from './zone-lists';
import { isPlainObject } from '$lib/platform/schemas';

const rows = <T>(v: unknown, keep: (row: Record<string, unknown>) => boolean): T[] =>
	Array.isArray(v) ? (v.filter((row) => isPlainObject(row) && keep(row)) as T[]) : [];
const isNumber = (v: unknown) => typeof v === 'number' && Number.isFinite(v);

/**
 * The detail of a stored segment. `olderLists` holds the by-zone lists of a segment saved before they moved
 * into the detail (they stood beside its counters then).
 */
export function readDetail(raw: unknown, olderLists?: Partial<Record<keyof ZoneLists, unknown>>): SegmentDetail {
	const v = isPlainObject(raw) ? raw : {};
	const hasLists = ZONE_LISTS.some((list) => Array.isArray(v[list]));
	return {
		meter: rows<DetailMeterRow>(
			v.meter,
			(r) => typeof r.name === 'string' && isPlainObject(r.spells) && isPlainObject(r.consumables)
		),
		loot: rows<DetailPickup>(v.loot, (r) => typeof r.looter === 'string' && isNumber(r.quantity)),
		fightLog: rows<DetailFight>(v.fightLog, (r) => isNumber(r.startedAt)),
		pvpFights: readPvpFights(v.pvpFights),
		...readZoneLists(hasLists || !olderLists ? (v as Partial<Record<keyof ZoneLists, unknown>>) : olderLists)
	};
}
