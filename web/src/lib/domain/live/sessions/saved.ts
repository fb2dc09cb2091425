/**
 * The saved form of the Live sessions: a finished segment and a saved record as they are stored, and how a
 * stored one is read back.
 */
import * as v from 'valibot';
import {
	finiteNumber,
	listOfValid,
	mapOfValid,
	nonEmptyString,
	objectOrNull,
	orNull,
	plainObject,
	plainObjectHaving,
	plainObjectWith,
	readOrNull
} from '$lib/platform/schemas';
import type { PvpTotals } from './pvp-detail';
import { pvpTotals } from './pvp-detail';
import { readCapturedTakes, storedShare, type CapturedTake, type StoredShare } from './loot-share';
import { expandDetail } from './payload';
import type { SegmentDetail } from './detail';
import { readDetail } from './detail-read';
import { ZONE_LISTS, type ZoneLists } from './zone-lists';
import type { SegmentSummary } from './segment';
import { count, normaliseSummary } from './summary';
import { MAX_TIERS, type TierRow } from './tiers';

/** How many rows each table of a segment's detail holds. */
export interface DetailRows {
	meter: number;
	loot: number;
	fightLog: number;
	pvpFights: number;
}

/** A finished segment: its counters, and its detail, which holds the by-zone lists. */
export type FinishedSegment = Omit<SegmentSummary, keyof ZoneLists> & {
	detail: SegmentDetail;
	/** Worked out from the detail whenever the segment is made or read. */
	pvp: PvpTotals;
	rows: DetailRows;
	/** The segment's figures by zone tier, worked out when it was saved; `byTierFromZones` when per-zone counters made it. */
	byTier?: TierRow[];
	byTierFromZones?: boolean;
};

export interface SavedSession {
	id: string;
	startedAt: number;
	endedAt: number;
	segments: FinishedSegment[];
	lootShare?: StoredShare;
	/** Takes from chests seen during the session, offered for a chest share. */
	chestTakes?: CapturedTake[];
	/** The pages the user removed the session from. */
	removedPages?: string[];
	/** True when the account service refused it: it stays in this tab only. */
	refused?: boolean;
	/** The account that holds the record: this one is the device's copy of it, shown while signed out. */
	sentTo?: string;
	/** Item id -> unit price, with the method and time of pricing. */
	prices?: Record<string, number>;
	pricing?: string | null;
	pricedAt?: number | null;
	dungeons?: Record<string, unknown>[];
	runs?: Record<string, unknown>[];
	/** Server records: when the detail was or will be purged. */
	detailPurgedAt?: number | null;
	detailPurgeAt?: number | null;
}

export const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
export const asObject = objectOrNull;

/** A stored value that is left out of what is read back when it is missing or wrong. */
const absentUnless = <S extends v.GenericSchema>(schema: S) => v.fallback(v.optional(schema), undefined);

/** A zone tier a split row may have: 1 to 8, null where unknown, or mixed. */
const tierSchema = v.union([
	v.null(),
	v.literal('mixed'),
	v.pipe(v.number(), v.integer(), v.minValue(1), v.maxValue(8))
]);

const storedSegmentSchema = plainObjectWith({
	startedAt: finiteNumber,
	endedAt: finiteNumber,
	pausedS: v.fallback(v.pipe(finiteNumber, v.gtValue(0)), 0),
	/** The split by tier, rows of a valid tier kept as they are, at most 50. */
	byTier: absentUnless(
		v.pipe(
			listOfValid(plainObjectHaving({ tier: tierSchema })),
			v.transform((rows) => rows.slice(0, MAX_TIERS) as unknown as TierRow[])
		)
	),
	byTierFromZones: absentUnless(v.literal(true)),
	pvp: orNull(plainObject)
});

/** A stored finished segment, or null without a numeric start and end. */
export function readFinishedSegment(raw: unknown): FinishedSegment | null {
	const stored = readOrNull(storedSegmentSchema, raw);
	if (!stored) return null;
	const { startedAt, endedAt, pausedS, byTier, byTierFromZones, pvp: sent } = stored;
	const record = raw as Record<string, unknown>;
	const summary = withoutZoneLists(normaliseSummary(record));
	// Segments saved before the by-zone lists joined the detail kept them beside the counters.
	const storedDetail = objectOrNull(record.detail);
	const detail = Array.isArray(storedDetail?.players)
		? expandDetail(record.detail, record)
		: readDetail(record.detail, record);
	const segment = withDerived({
		...summary,
		startedAt,
		endedAt: Math.max(startedAt, endedAt),
		pausedS,
		detail,
		...(byTier ? { byTier, ...(byTierFromZones ? { byTierFromZones } : {}) } : {})
	});
	// A server lists its segments without their detail: their PvP totals are the ones it sent.
	if (!Array.isArray(storedDetail?.pvpFights) && sent)
		segment.pvp = Object.fromEntries(
			Object.keys(segment.pvp).map((key) => [key, count(sent[key])])
		) as unknown as PvpTotals;
	return segment;
}

export function withoutZoneLists<T extends object>(summary: T): Omit<T, keyof ZoneLists> {
	const out = { ...summary } as Record<string, unknown>;
	for (const list of ZONE_LISTS) delete out[list];
	return out as Omit<T, keyof ZoneLists>;
}

/** The segment with what its detail gives: the PvP totals and the row counts. */
export function withDerived(segment: Omit<FinishedSegment, 'pvp' | 'rows'>): FinishedSegment {
	const { detail } = segment;
	return {
		...segment,
		pvp: pvpTotals(detail.pvpFights),
		rows: {
			meter: detail.meter.length,
			loot: detail.loot.length,
			fightLog: detail.fightLog.length,
			pvpFights: detail.pvpFights.length
		}
	};
}

const storedRows = absentUnless(listOfValid(plainObject));
const storedTime = absentUnless(finiteNumber);

const savedSessionSchema = plainObjectWith({
	id: absentUnless(v.string()),
	startedAt: finiteNumber,
	endedAt: finiteNumber,
	segments: v.fallback(v.array(v.unknown()), () => []),
	lootShare: v.optional(v.unknown()),
	chestTakes: v.optional(v.unknown()),
	removedPages: absentUnless(listOfValid(v.string())),
	refused: absentUnless(v.literal(true)),
	sentTo: absentUnless(nonEmptyString),
	/** Item id -> unit price: the prices above 0 kept. */
	prices: absentUnless(mapOfValid(v.pipe(finiteNumber, v.gtValue(0)))),
	pricing: absentUnless(v.string()),
	pricedAt: storedTime,
	dungeons: storedRows,
	runs: storedRows,
	detailPurgedAt: storedTime,
	detailPurgeAt: storedTime
});

/** A saved record, or an error text when it cannot be one. */
export function readSavedSession(raw: unknown): SavedSession | string {
	const stored = readOrNull(savedSessionSchema, raw);
	if (!stored) return 'A live session summary needs a start and an end';
	const { id, startedAt, endedAt, segments: storedSegments, lootShare, chestTakes, ...optional } = stored;
	const segments = storedSegments.map(readFinishedSegment).filter((s): s is FinishedSegment => s !== null);
	if (!segments.length) return 'A live session summary needs a segment';
	const record: SavedSession = {
		id: id ?? `s${startedAt}`,
		startedAt,
		endedAt: Math.max(startedAt, endedAt),
		segments
	};
	const share = storedShare(lootShare);
	if (share) record.lootShare = share;
	const takes = readCapturedTakes(chestTakes);
	if (takes.length) record.chestTakes = takes;
	// What was missing or wrong is left out, not kept as undefined.
	for (const [key, value] of Object.entries(optional)) if (value !== undefined) Object.assign(record, { [key]: value });
	return record;
}
