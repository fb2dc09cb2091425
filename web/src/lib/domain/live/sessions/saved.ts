/**
 * The saved form of the Live sessions: a finished segment and a saved record as they are stored, and how a
 * stored one is read back.
 */
import { objectOrNull } from '$lib/platform/schemas';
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

/** A stored finished segment, or null without a numeric start and end. */
export function readFinishedSegment(raw: unknown): FinishedSegment | null {
	const v = asObject(raw);
	if (!v || !isNumber(v.startedAt) || !isNumber(v.endedAt)) return null;
	const summary = withoutZoneLists(normaliseSummary(v));
	// Segments saved before the by-zone lists joined the detail kept them beside the counters.
	const detail = Array.isArray(asObject(v.detail)?.players) ? expandDetail(v.detail, v) : readDetail(v.detail, v);
	const segment = withDerived({
		...summary,
		startedAt: v.startedAt,
		endedAt: Math.max(v.startedAt, v.endedAt),
		pausedS: isNumber(v.pausedS) && v.pausedS > 0 ? v.pausedS : 0,
		detail,
		...tiersOf(v)
	});
	// A server lists its segments without their detail: their PvP totals are the ones it sent.
	const sent = asObject(v.pvp);
	if (!Array.isArray(asObject(v.detail)?.pvpFights) && sent)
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

const validTier = (tier: unknown) =>
	tier === null || tier === 'mixed' || (Number.isInteger(tier) && (tier as number) >= 1 && (tier as number) <= 8);

/** A stored split by tier: rows of a valid tier (1 to 8, unknown or mixed), at most 50. */
function tiersOf(v: Record<string, unknown>): Pick<FinishedSegment, 'byTier' | 'byTierFromZones'> {
	if (!Array.isArray(v.byTier)) return {};
	const rows = v.byTier
		.filter((row): row is TierRow => asObject(row) !== null && validTier((row as TierRow).tier))
		.slice(0, MAX_TIERS);
	return { byTier: rows, ...(v.byTierFromZones === true ? { byTierFromZones: true } : {}) };
}

/** A saved record, or an error text when it cannot be one. */
export function readSavedSession(raw: unknown): SavedSession | string {
	const v = asObject(raw);
	if (!v || !isNumber(v.startedAt) || !isNumber(v.endedAt)) return 'A live session summary needs a start and an end';
	const segments = (Array.isArray(v.segments) ? v.segments : [])
		.map(readFinishedSegment)
		.filter((s): s is FinishedSegment => s !== null);
	if (!segments.length) return 'A live session summary needs a segment';
	const record: SavedSession = {
		id: typeof v.id === 'string' ? v.id : `s${v.startedAt}`,
		startedAt: v.startedAt,
		endedAt: Math.max(v.startedAt, v.endedAt),
		segments
	};
	const share = storedShare(v.lootShare);
	if (share) record.lootShare = share;
	const takes = readCapturedTakes(v.chestTakes);
	if (takes.length) record.chestTakes = takes;
	if (Array.isArray(v.removedPages))
		record.removedPages = v.removedPages.filter((p): p is string => typeof p === 'string');
	if (v.refused === true) record.refused = true;
	if (typeof v.sentTo === 'string' && v.sentTo !== '') record.sentTo = v.sentTo;
	const prices = asObject(v.prices);
	if (prices)
		record.prices = Object.fromEntries(
			Object.entries(prices).filter((e): e is [string, number] => isNumber(e[1]) && e[1] > 0)
		);
	if (typeof v.pricing === 'string') record.pricing = v.pricing;
	if (isNumber(v.pricedAt)) record.pricedAt = v.pricedAt;
	for (const key of ['dungeons', 'runs'] as const) {
		const list = v[key];
		if (Array.isArray(list)) record[key] = list.filter((row): row is Record<string, unknown> => asObject(row) !== null);
	}
	for (const key of ['detailPurgedAt', 'detailPurgeAt'] as const) if (isNumber(v[key])) record[key] = v[key] as number;
	return record;
}
