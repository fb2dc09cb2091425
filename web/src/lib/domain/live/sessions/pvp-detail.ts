/**
 * The PvP fights a segment keeps: the fight rows of the PvP page with, for the newest fights, their players
 * and their loot. Rows come from snapshots while the segment runs and from storage afterwards; both roads
 * go through the same reading, so a stored row of the wrong shape is dropped and never shown half-made.
 */
import { fightCounts, type FightEnd, type PvpFightRow, type PvpPlayer } from '../pvp';
import { asRecord, listOf, type Snapshot } from '../snapshot';
import { count } from './summary';

/** A fight's player as kept: the counters of the PvP page's meter, with the alliance and the top spells. */
export type DetailPvpPlayer = Pick<
	PvpPlayer,
	| 'name'
	| 'guild'
	| 'weapon'
	| 'me'
	| 'damageDone'
	| 'damageTaken'
	| 'healingDone'
	| 'healingTaken'
	| 'dps'
	| 'kills'
	| 'assists'
	| 'deaths'
> & {
	alliance: string | null;
	spells: { id: number | null; name: string; value: number }[];
};

export interface DetailPvpItem {
	at: number;
	itemId: string | null;
	quantity: number;
	silver: boolean;
	other: string | null;
}

/** A fight row of the PvP page, with its zone id and, for the newest fights, its players and loot. */
export type DetailPvpFight = Omit<PvpFightRow, 'raw'> & {
	/** The zone id, which tells open-world fights from those in instances. */
	zone: string;
	allies?: DetailPvpPlayer[];
	enemies?: DetailPvpPlayer[];
	gained?: DetailPvpItem[];
	lost?: DetailPvpItem[];
};

export const PVP_FIGHTS = 100;
/** Fights past this many (newest first) keep their row only. */
export const PVP_FIGHTS_WITH_LISTS = 20;
export const PVP_SIDE_PLAYERS = 10;
export const PVP_LOOT_ROWS = 20;
export const NAME_CHARS = 200;
const SPELLS = 3;

const END_STATES: readonly FightEnd[] = ['idle', 'died', 'manual', 'paused'];
const text = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v.slice(0, NAME_CHARS) : null);
const time = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : null);
const records = (v: unknown) =>
	listOf<unknown>(v)
		.map(asRecord)
		.filter((r): r is Record<string, unknown> => r !== null);

function playerOf(raw: Record<string, unknown>): DetailPvpPlayer | null {
	const name = text(raw.name);
	if (!name) return null;
	return {
		name,
		guild: text(raw.guild),
		alliance: text(raw.alliance),
		weapon: text(raw.weapon),
		me: raw.me === true,
		damageDone: count(raw.damageDone),
		damageTaken: count(raw.damageTaken),
		healingDone: count(raw.healingDone),
		healingTaken: count(raw.healingTaken),
		dps: count(raw.dps),
		kills: count(raw.kills),
		assists: count(raw.assists),
		deaths: count(raw.deaths),
		spells: records(raw.spells)
			.map((s) => ({
				id: typeof s.id === 'number' && Number.isFinite(s.id) ? s.id : null,
				name: text(s.name) ?? '',
				value: count(s.value)
			}))
			.sort((a, b) => b.value - a.value)
			.slice(0, SPELLS)
	};
}

function itemOf(raw: Record<string, unknown>, fallbackAt: number): DetailPvpItem {
	return {
		at: time(raw.at) ?? fallbackAt,
		itemId: text(raw.itemId),
		quantity: count(raw.quantity),
		silver: raw.silver === true,
		other: text(raw.other)
	};
}

/** A side's players, the user's own row first, then by damage done; at most ten. */
function side(list: unknown): DetailPvpPlayer[] {
	return records(list)
		.map(playerOf)
		.filter((p): p is DetailPvpPlayer => p !== null)
		.sort((a, b) => Number(b.me) - Number(a.me) || b.damageDone - a.damageDone)
		.slice(0, PVP_SIDE_PLAYERS);
}

/**
 * A fight as kept, from a snapshot's fight or a stored row; null when it has no start. The counts of
 * opponents and loot are the snapshot's whole counts (else those of its lists) before the lists are cut,
 * and kept as they were when a stored row no longer has its lists.
 */
export function readPvpFight(raw: unknown): DetailPvpFight | null {
	const v = asRecord(raw);
	const startedAt = time(v?.startedAt);
	if (!v || startedAt === null) return null;
	const active = v.active === true;
	const enemies = records(v.enemies);
	const hasLists = ['allies', 'enemies', 'gained', 'lost'].some((key) => Array.isArray(v[key]));
	const stored = (key: string, fallback: number) => (typeof v[key] === 'number' ? count(v[key]) : fallback);
	const counts = fightCounts(v);
	const fight: DetailPvpFight = {
		id: typeof v.id === 'number' && Number.isFinite(v.id) ? v.id : startedAt,
		startedAt,
		endedAt: Math.max(startedAt, time(v.endedAt) ?? startedAt),
		durationS: count(v.durationS),
		zone: text(v.zone) ?? '',
		zoneName: text(v.zoneName) ?? text(v.zone) ?? '',
		active,
		end: active ? null : END_STATES.includes(v.end as FightEnd) ? (v.end as FightEnd) : 'idle',
		duel: v.duel === true,
		damageDone: count(v.damageDone),
		damageTaken: count(v.damageTaken),
		kills: count(v.kills),
		assists: count(v.assists),
		deaths: count(v.deaths),
		fame: count(v.fame),
		opponents: Array.isArray(v.opponents)
			? v.opponents
					.map(text)
					.filter((n): n is string => n !== null)
					.slice(0, 3)
			: enemies
					.map((e) => text(e.name))
					.filter((n): n is string => n !== null)
					.slice(0, 3),
		enemyCount: stored('enemyCount', counts.enemyCount),
		lootGained: stored('lootGained', counts.lootGained),
		lootLost: stored('lootLost', counts.lootLost)
	};
	if (hasLists) {
		fight.allies = side(v.allies);
		fight.enemies = side(v.enemies);
		fight.gained = records(v.gained)
			.slice(0, PVP_LOOT_ROWS)
			.map((r) => itemOf(r, startedAt));
		fight.lost = records(v.lost)
			.slice(0, PVP_LOOT_ROWS)
			.map((r) => itemOf(r, startedAt));
	}
	return fight;
}

/** Newest first, 100 fights, the lists of players and loot only on the first 20. */
export function boundedPvpFights(fights: readonly DetailPvpFight[]): DetailPvpFight[] {
	return [...fights]
		.sort((a, b) => b.startedAt - a.startedAt || b.id - a.id)
		.slice(0, PVP_FIGHTS)
		.map((fight, i) => {
			if (i < PVP_FIGHTS_WITH_LISTS) return fight;
			const { allies: _a, enemies: _e, gained: _g, lost: _l, ...row } = fight;
			return row;
		});
}

/** Stored fights read back: rows of the wrong shape dropped, the bounds applied again. */
export function readPvpFights(raw: unknown): DetailPvpFight[] {
	return boundedPvpFights(
		listOf<unknown>(raw)
			.map(readPvpFight)
			.filter((f): f is DetailPvpFight => f !== null)
	);
}

const fightKey = (f: DetailPvpFight) => `${f.id}:${f.startedAt}`;

/**
 * The segment's fights with a snapshot's: those active or ended at or after the segment start, duels left
 * out when hidden. A fight seen again replaces its older row.
 */
export function addPvpFights(
	kept: readonly DetailPvpFight[],
	snapshot: Snapshot,
	segmentStart: number,
	hideDuels: boolean
): DetailPvpFight[] {
	const list = listOf<unknown>(snapshot.pvpFights);
	if (!list.length) return kept as DetailPvpFight[];
	const out = new Map(kept.map((f) => [fightKey(f), f]));
	for (const raw of list) {
		const fight = readPvpFight(raw);
		if (!fight || (hideDuels && fight.duel) || (!fight.active && fight.endedAt < segmentStart)) continue;
		out.set(fightKey(fight), fight);
	}
	return boundedPvpFights([...out.values()]);
}

export interface PvpTotals {
	fights: number;
	damageDone: number;
	damageTaken: number;
	kills: number;
	deaths: number;
	fame: number;
	durationS: number;
}

export function pvpTotals(fights: readonly DetailPvpFight[]): PvpTotals {
	const totals: PvpTotals = {
		fights: fights.length,
		damageDone: 0,
		damageTaken: 0,
		kills: 0,
		deaths: 0,
		fame: 0,
		durationS: 0
	};
	for (const f of fights) {
		totals.damageDone += f.damageDone;
		totals.damageTaken += f.damageTaken;
		totals.kills += f.kills;
		totals.deaths += f.deaths;
		totals.fame += f.fame;
		totals.durationS += f.durationS;
	}
	return totals;
}
