/**
 * What a segment keeps besides its counters: the meter of the players it followed, their pickups, the
 * open-world fights, the PvP fights and the figures zone by zone. Each snapshot adds only what came after
 * the segment's marks (the meter values and the last loot sequence already taken), so a snapshot seen twice,
 * a reload or a restarted capture never counts anything twice.
 */
import { countedDeaths, isOwnItemPickup, lostPickups } from '../own-deaths';
import { asRecord, listOf, type Pickup, type PveFight, type Snapshot } from '../snapshot';
import { normaliseName } from '../viewer';
import { applyMeter } from './meter-detail';
import { addPvpFights, boundedPvpFights, type DetailPvpFight } from './pvp-detail';
import { count } from './summary';
import { emptyZoneLists, readZoneLists, type ZoneLists } from './zone-lists';

export interface DetailMeterRow {
	name: string;
	guild: string | null;
	alliance: string | null;
	weapon: string | null;
	damage: number;
	healing: number;
	combatS: number;
	spells: Record<string, number>;
	consumables: Record<string, number>;
}

export interface DetailPickup {
	looter: string;
	looterGuild: string | null;
	looterAlliance: string | null;
	itemId: string | null;
	name: string;
	quantity: number;
	silver: boolean;
	at: number;
	source: string;
	instanced?: boolean;
	zone?: string;
}

export interface DetailFight {
	startedAt: number;
	endedAt: number;
	durationS: number;
	damageDone: number;
	damageTaken: number;
	dps: number;
	mainTarget: { name: string };
	kills: number;
	died: boolean;
	fame: number;
	fameCredits: number;
}

export interface SegmentDetail extends ZoneLists {
	meter: DetailMeterRow[];
	loot: DetailPickup[];
	fightLog: DetailFight[];
	pvpFights: DetailPvpFight[];
}

/** A player's meter values as last taken. */
export interface MeterMark {
	damage: number;
	healing: number;
	combatS: number;
	spells: Record<string, number>;
	consumables: Record<string, number>;
}

export interface DetailMarks {
	/** The capture run's start and its meter reset time, "start:reset"; null before the first snapshot. */
	epoch: string | null;
	meter: Record<string, MeterMark>;
	loot: { capture: number | null; seq: number; lostAt?: number };
}

export const FIGHT_LOG_ROWS = 100;
export const METER_ROWS = 30;
export const LOOT_ROWS = 300;

export const emptyDetail = (): SegmentDetail => ({
	meter: [],
	loot: [],
	fightLog: [],
	pvpFights: [],
	...emptyZoneLists()
});
/** The marks of a segment that began before its capture: everything the capture brings counts. */
export const freshMarks = (): DetailMarks => ({ epoch: null, meter: {}, loot: { capture: null, seq: 0 } });

/** Which rows the segment takes: a page's target for the meter, own or targeted pickups for the loot. */
export interface DetailFilter {
	meter(row: { name: string; guild: string | null; alliance: string | null }): boolean;
	loot(pickup: Pickup): boolean;
	instanced(zone: string | undefined): boolean;
	/** Duels are left out of the PvP fights. */
	hideDuels?: boolean;
}

const text = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);

const pickupKey = (p: DetailPickup) =>
	JSON.stringify([p.looter, p.silver ? 'silver' : (p.itemId ?? p.name), p.source, p.instanced ?? false, p.zone ?? '']);

/** Pickup rows merged on looter, item (or silver), source, instance and zone; quantities add up, the latest time stays. */
export function mergePickups(rows: readonly DetailPickup[], added: readonly DetailPickup[]): DetailPickup[] {
	// Rows that take nothing new stay the same objects; a merged row is a new one.
	const out = new Map<string, DetailPickup>(rows.map((row) => [pickupKey(row), row]));
	for (const row of added) {
		const key = pickupKey(row);
		const into = out.get(key);
		out.set(
			key,
			into ? { ...into, quantity: into.quantity + row.quantity, at: Math.max(into.at, row.at) } : { ...row }
		);
	}
	return [...out.values()].filter((row) => row.quantity > 0).sort((a, b) => b.at - a.at);
}

function fightRow(fight: PveFight): DetailFight {
	const startedAt = fight.startedAt as number;
	const durationS = count(fight.durationS);
	return {
		startedAt,
		endedAt: typeof fight.endedAt === 'number' ? fight.endedAt : startedAt + durationS * 1000,
		durationS,
		damageDone: count(fight.damageDone),
		damageTaken: count(fight.damageTaken),
		dps: count(fight.dps),
		mainTarget: { name: text(fight.mainTarget?.name) ?? '' },
		kills: count(fight.kills),
		died: fight.died === true,
		fame: count(fight.fame),
		fameCredits: count(fight.fameCredits)
	};
}

const sameFight = (a: DetailFight, b: DetailFight) =>
	a.endedAt === b.endedAt &&
	a.durationS === b.durationS &&
	a.damageDone === b.damageDone &&
	a.damageTaken === b.damageTaken &&
	a.dps === b.dps &&
	a.mainTarget?.name === b.mainTarget.name &&
	a.kills === b.kills &&
	a.died === b.died &&
	a.fame === b.fame &&
	a.fameCredits === b.fameCredits;

/** The fight log as kept, newest first: the same list when it already is. */
function newestFights(log: DetailFight[]): DetailFight[] {
	for (let i = 1; i < log.length; i++)
		if (log[i - 1].startedAt <= log[i].startedAt)
			return [...log].sort((a, b) => b.startedAt - a.startedAt).slice(0, FIGHT_LOG_ROWS);
	return log.length > FIGHT_LOG_ROWS ? log.slice(0, FIGHT_LOG_ROWS) : log;
}

/** A loot-log row as the segment keeps it, with its loot source and whether it was made in an instance. */
function detailPickup(row: Pickup, looter: string, filter: DetailFilter): DetailPickup {
	const zone = text(row.zone) ?? undefined;
	return {
		looter,
		looterGuild: text(row.looterGuild),
		looterAlliance: text(row.looterAlliance),
		itemId: text(row.itemId),
		name: text(row.name) ?? '',
		quantity: count(row.quantity),
		silver: row.silver === true,
		at: typeof row.at === 'number' ? row.at : 0,
		source: text(row.source) ?? 'none',
		...(row.instanced === true || filter.instanced(zone) ? { instanced: true } : {}),
		...(zone ? { zone } : {})
	};
}

/**
 * Adds what a snapshot brought since the marks to the detail and moves the marks on. `marks` null means the
 * segment began while this capture ran and has no marks yet: then the current meter is the baseline and
 * only pickups made since the segment start count. `lostEarlier` holds, as negative rows, the pickups that
 * the player's deaths took away but that were made before the segment: the finished segment holding them
 * gives them back.
 */
export function applySnapshotDetail(
	input: { detail: SegmentDetail; marks: DetailMarks | null; segmentStart: number },
	snapshot: Snapshot,
	filter: DetailFilter
): { detail: SegmentDetail; marks: DetailMarks; lostEarlier: DetailPickup[] } {
	const session = asRecord(snapshot.session) ?? {};
	const captureStart = typeof session.startedAt === 'number' ? session.startedAt : null;
	const meterReset = asRecord(session.scopeResetAt)?.meter;
	const epoch = `${captureStart ?? ''}:${typeof meterReset === 'number' ? meterReset : ''}`;

	// 1. Meter: what each followed player did since the baseline.
	const meter = applyMeter(
		input.detail.meter,
		{ meter: input.marks?.meter ?? null, sameEpoch: input.marks?.epoch === epoch },
		snapshot,
		filter
	);

	// 2. Loot: pickups after the last sequence taken from this capture run.
	const lootMarks = input.marks?.loot;
	const fromSeq = lootMarks && lootMarks.capture === captureStart ? lootMarks.seq : 0;
	let highest = fromSeq;
	const added: DetailPickup[] = [];
	const lootLog = listOf<Pickup>(snapshot.lootLog);
	for (const row of lootLog) {
		const looter = text(row?.looter);
		const seq = typeof row?.seq === 'number' ? row.seq : 0;
		if (!looter || seq <= fromSeq) continue;
		highest = Math.max(highest, seq);
		const at = typeof row.at === 'number' ? row.at : 0;
		if (input.marks === null && at < input.segmentStart) continue;
		if (!filter.loot(row)) continue;
		added.push(detailPickup(row, looter, filter));
	}

	// 3. The player's deaths since the last one handled take back, as negative rows, the pickups they lost.
	let lostAt = lootMarks?.lostAt;
	const lostEarlier: DetailPickup[] = [];
	const me = normaliseName(text(session.player) ?? '');
	const deaths = me ? countedDeaths(snapshot, -Infinity).filter((d) => lostAt === undefined || d.at > lostAt) : [];
	if (deaths.length) {
		const own = lootLog.filter((row) => asRecord(row) && isOwnItemPickup(row, me));
		for (const death of deaths) {
			lostAt = Math.max(lostAt ?? death.at, death.at);
			for (const row of lostPickups(death, own)) {
				if (!asRecord(row) || !isOwnItemPickup(row, me) || !filter.loot(row)) continue;
				const taken = detailPickup(row, text(row.looter)!, filter);
				taken.quantity = -taken.quantity;
				(taken.at >= input.segmentStart ? added : lostEarlier).push(taken);
			}
		}
	}

	// 4. Fights of the open world that ended in this segment.
	const fights = new Map(input.detail.fightLog.map((fight) => [fight.startedAt, fight]));
	let fightsChanged = false;
	for (const fight of [snapshot.currentFight, ...listOf<PveFight>(snapshot.fights)]) {
		if (!fight || typeof fight.startedAt !== 'number' || fight.instanced === true) continue;
		const row = fightRow(fight);
		if (row.endedAt < input.segmentStart) continue;
		const kept = fights.get(row.startedAt);
		if (kept && sameFight(kept, row)) continue;
		fights.set(row.startedAt, row);
		fightsChanged = true;
	}
	const fightLog =
		fightsChanged || fights.size !== input.detail.fightLog.length
			? [...fights.values()].sort((a, b) => b.startedAt - a.startedAt).slice(0, FIGHT_LOG_ROWS)
			: newestFights(input.detail.fightLog);

	// PvP fights active or ended in this segment, with their players and loot.
	const pvpFights = addPvpFights(input.detail.pvpFights, snapshot, input.segmentStart, filter.hideDuels === true);

	// 5. The marks move on to what was counted.
	return {
		detail: {
			...input.detail,
			meter: meter.meter,
			loot: added.length ? mergePickups(input.detail.loot, added) : input.detail.loot,
			fightLog,
			pvpFights
		},
		marks: {
			epoch,
			meter: meter.marks,
			loot: { capture: captureStart, seq: highest, ...(lostAt !== undefined ? { lostAt } : {}) }
		},
		lostEarlier
	};
}

/**
 * The detail as it is kept: 30 meter rows (3 spells, 10 consumables each), 300 pickups with the player's
 * first, 100 fights, 100 PvP fights (lists on the newest 20), 200 rows per by-zone list.
 */
export function boundedDetail(detail: SegmentDetail, player: string | null): SegmentDetail {
	const top = (map: Record<string, number>, n: number) =>
		Object.fromEntries(
			Object.entries(map)
				.sort((a, b) => b[1] - a[1])
				.slice(0, n)
		);
	const me = player?.trim().toLowerCase() ?? '';
	const own = detail.loot.filter((row) => me && row.looter.trim().toLowerCase() === me);
	const others = detail.loot.filter((row) => !(me && row.looter.trim().toLowerCase() === me));
	return {
		meter: detail.meter
			.slice(0, METER_ROWS)
			.map((row) => ({ ...row, spells: top(row.spells, 3), consumables: top(row.consumables, 10) })),
		loot: [...own, ...others].slice(0, LOOT_ROWS),
		fightLog: detail.fightLog.slice(0, FIGHT_LOG_ROWS),
		pvpFights: boundedPvpFights(detail.pvpFights),
		...readZoneLists(detail)
	};
}
