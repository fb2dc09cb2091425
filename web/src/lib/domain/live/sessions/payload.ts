/**
 * A saved Live session as it travels to the account service and waits on disk for it: counters rounded,
 * the player's own loot only, the detail stored compactly (one table of players, rows that point into it),
 * and only the prices of items the session holds. The same form read back gives the saved record again.
 */
import { dungeonKind } from '../dungeons/zones';
import type { DetailMeterRow, DetailPickup, SegmentDetail } from './detail';
import { readDetail } from './detail-read';
import type { StoredShare } from './loot-share';
import { splitRounded } from './segment';
import type { FinishedSegment, SavedSession } from './store.svelte';

export const SESSION_PAGES = ['dps', 'gathering', 'dungeons', 'pvp', 'loot'] as const;
export type SessionPage = (typeof SESSION_PAGES)[number];

/** A segment's counters split by zone tier; `mixed` and null stand for several and unknown tiers. */
export interface TierSplit {
	tier: number | 'mixed' | null;
	silver: number;
	[counter: string]: unknown;
}

type Player = [name: string, guild: string | null, alliance: string | null];

export interface CompactDetail extends Omit<SegmentDetail, 'meter' | 'loot'> {
	players: Player[];
	meter: (Omit<DetailMeterRow, 'name' | 'guild' | 'alliance'> & { p: number })[];
	loot: (Omit<DetailPickup, 'looter' | 'looterGuild' | 'looterAlliance'> & { p: number })[];
}

export interface SessionPayload {
	session: {
		id: string;
		startedAt: number;
		endedAt: number;
		prices: string | null;
		pricedAt: number | null;
		dungeons: Record<string, unknown>[];
		lootShare?: StoredShare;
		removedPages?: string[];
	};
	segments: (Record<string, unknown> & { detail: CompactDetail })[];
	runs: Record<string, unknown>[];
	prices: Record<string, number>;
}

const ROUNDED = ['silver', 'fights', 'kills', 'deaths', 'lootBagsSeen', 'marketQuotes', 'marketMails'] as const;
const sameName = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const round = (v: unknown) => (isNumber(v) && v > 0 ? Math.round(v) : 0);

/** The detail with players in one table; rows carry the index of theirs. */
export function compactDetail(detail: SegmentDetail): CompactDetail {
	const players: Player[] = [];
	const index = new Map<string, number>();
	const indexOf = (name: string, guild: string | null, alliance: string | null) => {
		const key = JSON.stringify([name, guild, alliance]);
		let at = index.get(key);
		if (at === undefined) {
			at = players.push([name, guild, alliance]) - 1;
			index.set(key, at);
		}
		return at;
	};
	const { meter, loot, ...rest } = detail;
	return {
		...rest,
		players,
		meter: meter.map(({ name, guild, alliance, ...row }) => ({ p: indexOf(name, guild, alliance), ...row })),
		loot: loot.map(({ looter, looterGuild, looterAlliance, ...row }) => ({
			p: indexOf(looter, looterGuild, looterAlliance),
			...row
		}))
	};
}

/** The compact detail read back; rows pointing at no player, and rows of the wrong shape, are dropped. */
export function expandDetail(raw: unknown, olderLists?: Parameters<typeof readDetail>[1]): SegmentDetail {
	const v = (raw !== null && typeof raw === 'object' ? raw : {}) as Partial<CompactDetail>;
	const players = Array.isArray(v.players) ? v.players : [];
	const player = (p: unknown): Player | null => {
		const row = isNumber(p) ? players[p] : undefined;
		return Array.isArray(row) && typeof row[0] === 'string'
			? [row[0], typeof row[1] === 'string' ? row[1] : null, typeof row[2] === 'string' ? row[2] : null]
			: null;
	};
	const objects = (list: unknown) =>
		Array.isArray(list) ? list.filter((row) => row !== null && typeof row === 'object') : [];
	const meter: DetailMeterRow[] = [];
	for (const { p, ...row } of objects(v.meter)) {
		const who = player(p);
		if (who) meter.push({ ...row, name: who[0], guild: who[1], alliance: who[2] } as DetailMeterRow);
	}
	const loot: DetailPickup[] = [];
	for (const { p, ...row } of objects(v.loot)) {
		const who = player(p);
		if (who) loot.push({ ...row, looter: who[0], looterGuild: who[1], looterAlliance: who[2] } as DetailPickup);
	}
	return readDetail({ ...v, meter, loot }, olderLists);
}

/** Units of the player's own non-silver pickups. */
export function lootUnits(segment: FinishedSegment): number {
	const me = segment.player;
	return segment.detail.loot
		.filter((row) => !row.silver && (!me || sameName(row.looter, me)))
		.reduce((sum, row) => sum + Math.max(0, row.quantity), 0);
}

/**
 * A tier split fit to send: only one made from per-zone counters and naming no `mixed` tier, its silver in
 * whole units that add up to the segment's rounded silver.
 */
export function tierSplitToSend(
	split: readonly TierSplit[] | undefined,
	fromZones: boolean,
	silver: number
): TierSplit[] | undefined {
	if (!split?.length || !fromZones || split.some((row) => row.tier === 'mixed')) return undefined;
	const whole = splitRounded(
		split.map((row) => (isNumber(row.silver) && row.silver > 0 ? row.silver : 0)),
		round(silver)
	);
	return split.map((row, i) => ({ ...row, silver: whole[i] }));
}

/** The run windows a pickup may fall in, to leave a run's loot to the run. */
interface RunWindow {
	startedAt: number;
	endedAt: number;
}

function runWindows(record: SavedSession): RunWindow[] {
	return (record.runs ?? []).flatMap((run) =>
		isNumber(run.startedAt) && isNumber(run.endedAt) ? [{ startedAt: run.startedAt, endedAt: run.endedAt }] : []
	);
}

function segmentPayload(segment: FinishedSegment, windows: RunWindow[]): SessionPayload['segments'][number] {
	const { detail, byTier, byTierFromZones, ...summary } = segment as FinishedSegment & {
		byTier?: TierSplit[];
		byTierFromZones?: boolean;
	};
	const me = segment.player;
	const loot = detail.loot.filter(
		(row) =>
			(!me || sameName(row.looter, me)) &&
			!(row.instanced && windows.some((w) => row.at >= w.startedAt && row.at <= w.endedAt))
	);
	const out: SessionPayload['segments'][number] = {
		...summary,
		lootUnits: Math.round(lootUnits(segment)),
		detail: compactDetail({ ...detail, loot })
	};
	for (const key of ROUNDED) out[key] = round(segment[key]);
	const tiers = tierSplitToSend(byTier, byTierFromZones === true, segment.silver);
	if (tiers) out.byTier = tiers;
	return out;
}

/** Item ids the session holds: loot, harvest and the loot of its runs. */
function itemsOf(record: SavedSession): Set<string> {
	const items = new Set<string>();
	for (const segment of record.segments) {
		for (const row of segment.detail.loot) if (row.itemId && !row.silver) items.add(row.itemId);
		for (const id of Object.keys(segment.harvest)) items.add(id);
	}
	for (const run of record.runs ?? [])
		for (const row of Array.isArray(run.loot) ? run.loot : [])
			if (typeof row?.itemId === 'string') items.add(row.itemId);
	return items;
}

export function sessionPayload(record: SavedSession): SessionPayload {
	const items = itemsOf(record);
	const prices: Record<string, number> = {};
	for (const [id, price] of Object.entries(record.prices ?? {}))
		if (items.has(id) && isNumber(price) && price >= 1) prices[id] = Math.round(price);
	const windows = runWindows(record);
	return {
		session: {
			id: record.id,
			startedAt: record.startedAt,
			endedAt: record.endedAt,
			prices: record.pricing ?? null,
			pricedAt: record.pricedAt ?? null,
			dungeons: (record.dungeons ?? []).map((d) => ({
				...d,
				count: round(d.count),
				silver: round(d.silver),
				lootBags: round(d.lootBags)
			})),
			...(record.lootShare ? { lootShare: record.lootShare } : {}),
			...(record.removedPages?.length ? { removedPages: [...record.removedPages] } : {})
		},
		segments: record.segments.map((segment) => segmentPayload(segment, windows)),
		runs: (record.runs ?? []).map((run) => ({
			...run,
			kind: typeof run.kind === 'string' ? run.kind : dungeonKind(run.zone),
			silver: round(run.silver),
			lootBags: round(run.lootBags),
			loot: Array.isArray(run.loot) ? run.loot : []
		})),
		prices
	};
}

/** Whether a pending file holds the payload of the session it is named after. */
export function isPayloadOf(value: unknown, name: string): value is SessionPayload {
	const v = value as Partial<SessionPayload> | null;
	return !!v && typeof v === 'object' && v.session?.id === name && Array.isArray(v.segments);
}

/** The saved record a payload (or a server's detailed record in the same form) stands for, before it is checked. */
export function recordOfPayload(payload: SessionPayload): Record<string, unknown> {
	const { session } = payload;
	return {
		id: session.id,
		startedAt: session.startedAt,
		endedAt: session.endedAt,
		segments: payload.segments.map((segment) => ({ ...segment, detail: expandDetail(segment.detail) })),
		dungeons: session.dungeons,
		runs: payload.runs,
		prices: payload.prices,
		pricing: session.prices,
		pricedAt: session.pricedAt,
		lootShare: session.lootShare,
		removedPages: session.removedPages
	};
}
