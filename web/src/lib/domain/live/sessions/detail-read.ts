/**
 * A segment detail read back from storage (the tab, the device or the account service). Stored data may be
 * old (saved before a list existed), cut short or plainly wrong: each list reads as empty when it is not a
 * list, and rows that lack what the pages rely on are dropped, so a bad row never breaks a page.
 */
import * as v from 'valibot';
import type { DetailFight, DetailMeterRow, DetailPickup, SegmentDetail } from './detail';
import { readPvpFights } from './pvp-detail';
import { readZoneLists, ZONE_LISTS, type ZoneLists } from './zone-lists';
import {
	finiteNumber,
	lenientObject,
	listOfValid,
	objectOrEmpty,
	plainObject,
	plainObjectHaving
} from '$lib/platform/schemas';

/** A stored list of rows: the rows that have `entries`, kept as they are; anything but a list reads as none. */
const storedRows = <const E extends v.ObjectEntries>(entries: E) =>
	v.fallback(listOfValid(plainObjectHaving(entries)), () => []);

const storedDetailSchema = lenientObject(
	{
		meter: storedRows({ name: v.string(), spells: plainObject, consumables: plainObject }),
		loot: storedRows({ looter: v.string(), quantity: finiteNumber }),
		fightLog: storedRows({ startedAt: finiteNumber })
	},
	plainObject
);

/**
 * The detail of a stored segment. `olderLists` holds the by-zone lists of a segment saved before they moved
 * into the detail (they stood beside its counters then).
 */
export function readDetail(raw: unknown, olderLists?: Partial<Record<keyof ZoneLists, unknown>>): SegmentDetail {
	const stored = objectOrEmpty(raw);
	const hasLists = ZONE_LISTS.some((list) => Array.isArray(stored[list]));
	const { meter, loot, fightLog } = v.parse(storedDetailSchema, raw);
	return {
		meter: meter as unknown as DetailMeterRow[],
		loot: loot as unknown as DetailPickup[],
		fightLog: fightLog as unknown as DetailFight[],
		pvpFights: readPvpFights(stored.pvpFights),
		...readZoneLists(hasLists || !olderLists ? stored : olderLists)
	};
}
