/**
 * The meter part of a segment's detail: what each followed player did since the marks, and the marks moved
 * on to the snapshot's values. A snapshot carries every player's full meter (hundreds of rows with their
 * spells) ten times a second, while only some players change between two snapshots: a player whose figures
 * equal the mark keeps the very same mark and detail row, and only changed players get new maps. Rows and
 * maps that did not change are shared with the previous detail and marks, never copied.
 */
import { asRecord, listOf, type MeterRow, type Snapshot, type SpellValue } from '../snapshot';
import type { DetailFilter, DetailMeterRow, MeterMark } from './detail';
import { count } from './summary';

const text = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);

export interface MeterValues extends MeterMark {
	guild: string | null;
	alliance: string | null;
	weapon: string | null;
}

/** A value over its baseline; a value below it means the meter restarted, and then it counts whole. */
const over = (value: number, base: number | undefined) =>
	base === undefined ? value : value >= base ? value - base : value;

/** Adds the values of `list` (spells or consumables by name) into `into`. */
function addList(into: Record<string, number>, list: unknown) {
	for (const spell of listOf<SpellValue>(list)) {
		const name = text(asRecord(spell)?.name);
		if (name) into[name] = (into[name] ?? 0) + count(spell.value);
	}
}

/** The player rows of the snapshot's open-world meter, grouped by name in order of first appearance. */
function playerRows(snapshot: Snapshot): Map<string, MeterRow[]> {
	const rows = Array.isArray(snapshot.openWorldMeter)
		? snapshot.openWorldMeter
		: listOf<MeterRow>(snapshot.damageMeter);
	const out = new Map<string, MeterRow[]>();
	for (const row of rows) {
		const source = asRecord(row?.source);
		const name = text(source?.name);
		if (!name || source?.kind !== 'player') continue;
		const list = out.get(name);
		if (list) list.push(row);
		else out.set(name, [row]);
	}
	return out;
}

/** One player's rows merged: damage and healing added, combat time as damage over dps, spells and consumables added by name. */
function mergedValues(rows: readonly MeterRow[]): MeterValues {
	const source = asRecord(rows[0].source);
	const into: MeterValues = {
		damage: 0,
		healing: 0,
		combatS: 0,
		spells: {},
		consumables: {},
		guild: text(source?.guild),
		alliance: text(source?.alliance),
		weapon: text(rows[0].weapon)
	};
	for (const row of rows) {
		const damage = count(row.damage);
		const dps = count(row.dps);
		into.damage += damage;
		into.healing += count(row.healing);
		into.combatS += dps > 0 ? damage / dps : 0;
		addList(into.spells, row.spells);
		addList(into.consumables, row.consumables);
	}
	return into;
}

/**
 * Whether a list of named values gives exactly `map`. The map was made from such a list, so its names stand
 * in the list's order; a list in another order, or with a name twice, is left to the full merge.
 */
function listIs(list: unknown, map: unknown): boolean {
	const values = asRecord(map);
	if (!values) return false;
	const names = Object.keys(values);
	let at = 0;
	for (const spell of listOf<SpellValue>(list)) {
		const name = text(asRecord(spell)?.name);
		if (!name) continue;
		if (names[at] !== name || values[name] !== count(spell.value)) return false;
		at++;
	}
	return at === names.length;
}

/** Whether a player's single meter row holds exactly the figures of its mark. */
function equalsMark(rows: readonly MeterRow[], mark: MeterMark | undefined): boolean {
	if (!mark || rows.length !== 1) return false;
	const row = rows[0];
	const damage = count(row.damage);
	const dps = count(row.dps);
	return (
		damage === mark.damage &&
		count(row.healing) === mark.healing &&
		(dps > 0 ? damage / dps : 0) === mark.combatS &&
		listIs(row.consumables, mark.consumables) &&
		listIs(row.spells, mark.spells)
	);
}

/** What `values` holds over `base`, added into a copy of `into` (a fresh map when there is none). */
function addedOver(
	into: Record<string, number> | undefined,
	values: Record<string, number>,
	base: Record<string, number> | undefined
): Record<string, number> {
	const out = { ...into };
	for (const key of Object.keys(values)) {
		const d = over(values[key], base?.[key]);
		if (d > 0) out[key] = (out[key] ?? 0) + d;
	}
	return out;
}

function sortedByDamage(rows: DetailMeterRow[]): DetailMeterRow[] {
	for (let i = 1; i < rows.length; i++)
		if (rows[i - 1].damage < rows[i].damage) return [...rows].sort((a, b) => b.damage - a.damage);
	return rows;
}

export interface MeterMarksIn {
	/** The marks' meter values, or null for a segment that began while this capture ran and has no marks yet. */
	meter: Record<string, MeterMark> | null;
	/** Whether the marks belong to the snapshot's capture run and meter reset. */
	sameEpoch: boolean;
}

/**
 * Adds to the detail meter what each followed player did since the baseline, and gives the marks moved on to
 * the snapshot's values. Without marks the snapshot itself is the baseline, so nothing counts; marks of
 * another capture run or meter reset are no baseline, so everything counts whole.
 */
export function applyMeter(
	detail: readonly DetailMeterRow[],
	marks: MeterMarksIn,
	snapshot: Snapshot,
	filter: Pick<DetailFilter, 'meter'>
): { meter: DetailMeterRow[]; marks: Record<string, MeterMark> } {
	const previous = marks.sameEpoch && marks.meter ? marks.meter : {};
	const nextMarks: Record<string, MeterMark> = { ...previous };
	let changed: Map<string, DetailMeterRow> | null = null;
	const inSnapshot = playerRows(snapshot);
	for (const [name, rows] of inSnapshot) {
		const mark = previous[name];
		// Equal to its mark: nothing to add, and the mark stays as it is.
		if (equalsMark(rows, mark)) continue;
		const now = mergedValues(rows);
		nextMarks[name] = {
			damage: now.damage,
			healing: now.healing,
			combatS: now.combatS,
			spells: now.spells,
			consumables: now.consumables
		};
		if (marks.meter === null || !filter.meter({ name, guild: now.guild, alliance: now.alliance })) continue;
		const damage = over(now.damage, mark?.damage);
		const healing = over(now.healing, mark?.healing);
		const consumables = addedOver(undefined, now.consumables, mark?.consumables);
		if (damage <= 0 && healing <= 0 && Object.keys(consumables).length === 0) continue;
		changed ??= new Map(detail.map((row) => [row.name, row]));
		const old = changed.get(name);
		changed.set(name, {
			...(old ?? { name, guild: now.guild, alliance: now.alliance }),
			weapon: old ? (now.weapon ?? old.weapon) : now.weapon,
			damage: (old ? old.damage : 0) + damage,
			healing: (old ? old.healing : 0) + healing,
			combatS: (old ? old.combatS : 0) + over(now.combatS, mark?.combatS),
			spells: addedOver(old?.spells, now.spells, mark?.spells),
			consumables: old ? addedOver(old.consumables, consumables, undefined) : consumables
		});
	}
	const meter = changed ? sortedByDamage([...changed.values()]) : sortedByDamage(detail as DetailMeterRow[]);
	return { meter, marks: keepShown(nextMarks, inSnapshot, meter) };
}

/**
 * Only the players the page can show keep a mark: those of this snapshot's meter and those of the segment's
 * own rows. A passer-by gone from both has nothing left to count from, so a long session in a busy zone keeps
 * as many marks as a short one.
 */
function keepShown(
	marks: Record<string, MeterMark>,
	inSnapshot: ReadonlyMap<string, unknown>,
	meter: readonly DetailMeterRow[]
): Record<string, MeterMark> {
	let shown: Set<string> | null = null;
	for (const name of Object.keys(marks)) {
		if (inSnapshot.has(name)) continue;
		shown ??= new Set(meter.map((row) => row.name));
		if (!shown.has(name)) delete marks[name];
	}
	return marks;
}
