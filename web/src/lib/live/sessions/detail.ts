/**
 * What a segment keeps besides its counters: the meter of the players it followed, their pickups, the
 * open-world fights, the PvP fights and the figures zone by zone. Each snapshot adds only what came after
 * the segment's marks (the meter values and the last loot sequence already taken), so a snapshot seen twice,
 * a reload or a restarted capture never counts anything twice.
 */
import { asRecord, listOf, type MeterRow, type Pickup, type PveFight, type Snapshot, type SpellValue } from '../snapshot';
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

export const emptyDetail = (): SegmentDetail => ({ meter: [], loot: [], fightLog: [], pvpFights: [], ...emptyZoneLists() });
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

function spellMap(list: unknown): Record<string, number> {
	const out: Record<string, number> = {};
	for (const spell of listOf<SpellValue>(list)) {
		const name = text(asRecord(spell)?.name);
		if (name) out[name] = (out[name] ?? 0) + count(spell.value);
	}
	return out;
}

interface MeterValues extends MeterMark {
	guild: string | null;
	alliance: string | null;
	weapon: string | null;
}

/** The players of the snapshot's open-world meter, merged by name. */
function meterValues(snapshot: Snapshot): Map<string, MeterValues> {
	const rows = Array.isArray(snapshot.openWorldMeter) ? snapshot.openWorldMeter : listOf<MeterRow>(snapshot.damageMeter);
	const out = new Map<string, MeterValues>();
	for (const row of rows) {
		const source = asRecord(row?.source);
		const name = text(source?.name);
		if (!name || source?.kind !== 'player') continue;
		const damage = count(row.damage);
		const dps = count(row.dps);
		const into = out.get(name) ?? { damage: 0, healing: 0, combatS: 0, spells: {}, consumables: {}, guild: text(source?.guild), alliance: text(source?.alliance), weapon: text(row.weapon) };
		into.damage += damage;
		into.healing += count(row.healing);
		into.combatS += dps > 0 ? damage / dps : 0;
		for (const [spell, value] of Object.entries(spellMap(row.spells))) into.spells[spell] = (into.spells[spell] ?? 0) + value;
		for (const [item, value] of Object.entries(spellMap(row.consumables))) into.consumables[item] = (into.consumables[item] ?? 0) + value;
		out.set(name, into);
	}
	return out;
}

/** A value over its baseline; a value below it means the meter restarted, and then it counts whole. */
const over = (value: number, base: number | undefined) => (base === undefined ? value : value >= base ? value - base : value);

function mapOver(values: Record<string, number>, base: Record<string, number> | undefined): Record<string, number> {
	const out: Record<string, number> = {};
	for (const [key, value] of Object.entries(values)) {
		const d = over(value, base?.[key]);
		if (d > 0) out[key] = d;
	}
	return out;
}

function addInto(into: Record<string, number>, more: Record<string, number>) {
	for (const [key, value] of Object.entries(more)) into[key] = (into[key] ?? 0) + value;
}

const pickupKey = (p: DetailPickup) => JSON.stringify([p.looter, p.silver ? 'silver' : (p.itemId ?? p.name), p.source, p.instanced ?? false, p.zone ?? '']);

/** Pickup rows merged on looter, item (or silver), source, instance and zone; quantities add up, the latest time stays. */
export function mergePickups(rows: readonly DetailPickup[], added: readonly DetailPickup[]): DetailPickup[] {
	const out = new Map<string, DetailPickup>(rows.map((row) => [pickupKey(row), { ...row }]));
	for (const row of added) {
		const key = pickupKey(row);
		const into = out.get(key);
		if (into) {
			into.quantity += row.quantity;
			into.at = Math.max(into.at, row.at);
		} else out.set(key, { ...row });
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

/**
 * Adds what a snapshot brought since the marks to the detail and moves the marks on. `marks` null means the
 * segment began while this capture ran and has no marks yet: then the current meter is the baseline and
 * only pickups made since the segment start count.
 */
export function applySnapshotDetail(
	input: { detail: SegmentDetail; marks: DetailMarks | null; segmentStart: number },
	snapshot: Snapshot,
	filter: DetailFilter
): { detail: SegmentDetail; marks: DetailMarks } {
	const session = asRecord(snapshot.session) ?? {};
	const captureStart = typeof session.startedAt === 'number' ? session.startedAt : null;
	const meterReset = asRecord(session.scopeResetAt)?.meter;
	const epoch = `${captureStart ?? ''}:${typeof meterReset === 'number' ? meterReset : ''}`;
	const values = meterValues(snapshot);

	// 1. Meter: what each followed player did since the baseline.
	const baseline: Record<string, MeterMark> =
		input.marks === null ? Object.fromEntries(values) : input.marks.epoch === epoch ? input.marks.meter : {};
	const meter = new Map(input.detail.meter.map((row) => [row.name, { ...row, spells: { ...row.spells }, consumables: { ...row.consumables } }]));
	for (const [name, now] of values) {
		if (!filter.meter({ name, guild: now.guild, alliance: now.alliance })) continue;
		const base = baseline[name];
		const damage = over(now.damage, base?.damage);
		const healing = over(now.healing, base?.healing);
		const consumables = mapOver(now.consumables, base?.consumables);
		if (damage <= 0 && healing <= 0 && Object.keys(consumables).length === 0) continue;
		const into = meter.get(name) ?? { name, guild: now.guild, alliance: now.alliance, weapon: now.weapon, damage: 0, healing: 0, combatS: 0, spells: {}, consumables: {} };
		into.damage += damage;
		into.healing += healing;
		into.combatS += over(now.combatS, base?.combatS);
		into.weapon = now.weapon ?? into.weapon;
		addInto(into.spells, mapOver(now.spells, base?.spells));
		addInto(into.consumables, consumables);
		meter.set(name, into);
	}

	// 2. Loot: pickups after the last sequence taken from this capture run.
	const lootMarks = input.marks?.loot;
	const fromSeq = lootMarks && lootMarks.capture === captureStart ? lootMarks.seq : 0;
	let highest = fromSeq;
	const added: DetailPickup[] = [];
	for (const row of listOf<Pickup>(snapshot.lootLog)) {
		const looter = text(row?.looter);
		const seq = typeof row?.seq === 'number' ? row.seq : 0;
		if (!looter || seq <= fromSeq) continue;
		highest = Math.max(highest, seq);
		const at = typeof row.at === 'number' ? row.at : 0;
		if (input.marks === null && at < input.segmentStart) continue;
		if (!filter.loot(row)) continue;
		const zone = text(row.zone) ?? undefined;
		added.push({
			looter,
			looterGuild: text(row.looterGuild),
			looterAlliance: text(row.looterAlliance),
			itemId: text(row.itemId),
			name: text(row.name) ?? '',
			quantity: count(row.quantity),
			silver: row.silver === true,
			at,
			source: text(row.source) ?? 'none',
			...(row.instanced === true || filter.instanced(zone) ? { instanced: true } : {}),
			...(zone ? { zone } : {})
		});
	}

	// 4. Fights of the open world that ended in this segment.
	const fights = new Map(input.detail.fightLog.map((fight) => [fight.startedAt, fight]));
	for (const fight of [snapshot.currentFight, ...listOf<PveFight>(snapshot.fights)]) {
		if (!fight || typeof fight.startedAt !== 'number' || fight.instanced === true) continue;
		const row = fightRow(fight);
		if (row.endedAt >= input.segmentStart) fights.set(row.startedAt, row);
	}

	// PvP fights active or ended in this segment, with their players and loot.
	const pvpFights = addPvpFights(input.detail.pvpFights, snapshot, input.segmentStart, filter.hideDuels === true);

	// 5. The marks move on to what was counted.
	const meterMarks: Record<string, MeterMark> = { ...(input.marks?.epoch === epoch ? input.marks.meter : {}) };
	for (const [name, now] of values) meterMarks[name] = { damage: now.damage, healing: now.healing, combatS: now.combatS, spells: now.spells, consumables: now.consumables };

	return {
		detail: {
			...input.detail,
			meter: [...meter.values()].sort((a, b) => b.damage - a.damage),
			loot: added.length ? mergePickups(input.detail.loot, added) : input.detail.loot,
			fightLog: [...fights.values()].sort((a, b) => b.startedAt - a.startedAt).slice(0, FIGHT_LOG_ROWS),
			pvpFights
		},
		marks: { epoch, meter: meterMarks, loot: { capture: captureStart, seq: highest, ...(input.marks?.loot.lostAt !== undefined ? { lostAt: input.marks.loot.lostAt } : {}) } }
	};
}

/**
 * The detail as it is kept: 30 meter rows (3 spells, 10 consumables each), 300 pickups with the player's
 * first, 100 fights, 100 PvP fights (lists on the newest 20), 200 rows per by-zone list.
 */
export function boundedDetail(detail: SegmentDetail, player: string | null): SegmentDetail {
	const top = (map: Record<string, number>, n: number) => Object.fromEntries(Object.entries(map).sort((a, b) => b[1] - a[1]).slice(0, n));
	const me = player?.trim().toLowerCase() ?? '';
	const own = detail.loot.filter((row) => me && row.looter.trim().toLowerCase() === me);
	const others = detail.loot.filter((row) => !(me && row.looter.trim().toLowerCase() === me));
	return {
		meter: detail.meter.slice(0, METER_ROWS).map((row) => ({ ...row, spells: top(row.spells, 3), consumables: top(row.consumables, 10) })),
		loot: [...own, ...others].slice(0, LOOT_ROWS),
		fightLog: detail.fightLog.slice(0, FIGHT_LOG_ROWS),
		pvpFights: boundedPvpFights(detail.pvpFights),
		...readZoneLists(detail)
	};
}
