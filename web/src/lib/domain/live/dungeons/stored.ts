/**
 * The stored form of a finished dungeon run (the tab's copy and the account's list): player names once in
 * a table that the loot and meter rows point into, spells cut to three, and the fields that can be rebuilt
 * on reading left out.
 */
import * as v from 'valibot';
import {
	finiteNumber,
	lenientObject,
	listOfValid,
	nonEmptyString,
	orNull,
	plainObject,
	plainObjectWith,
	readOrNull
} from '$lib/platform/schemas';
import { count } from '../sessions/summary';
import {
	FLOOR_COUNTERS,
	RUN_COUNTERS,
	RUN_LOOT_ROWS,
	RUN_METER_ROWS,
	type DungeonRun,
	type FloorSegment,
	type RunLootRow,
	type RunMeterRow
} from './runs';

export const STORED_SPELLS = 3;

type PlayerRow = (string | null)[];

function table() {
	const rows: PlayerRow[] = [];
	const index = new Map<string, number>();
	return {
		rows,
		ref(row: PlayerRow): number {
			const key = JSON.stringify(row);
			let at = index.get(key);
			if (at === undefined) {
				at = rows.length;
				rows.push(row);
				index.set(key, at);
			}
			return at;
		}
	};
}

function storeMeter(rows: readonly RunMeterRow[]) {
	const players = table();
	return {
		players: players.rows,
		rows: rows.map((r) => ({
			p: players.ref([r.name, r.guild]),
			weapon: r.weapon,
			damage: r.damage,
			healing: r.healing,
			healingReceived: r.healingReceived,
			...(r.kills !== undefined ? { kills: r.kills } : {}),
			...(r.deaths !== undefined ? { deaths: r.deaths } : {}),
			spells: r.spells.slice(0, STORED_SPELLS)
		}))
	};
}

export function storedRun(run: DungeonRun): Record<string, unknown> {
	const {
		zoneName: _z,
		floorZones: _f,
		durationS: _d,
		base: _b,
		sessionStartedAt: _s,
		enteredAt: _e,
		pvpFights: _p,
		loot,
		meter,
		pvpMeter,
		openedFrom,
		...rest
	} = run;
	const looters = table();
	return {
		...rest,
		openedFrom: openedFrom ? { zone: openedFrom.zone } : null,
		loot: {
			players: looters.rows,
			rows: loot.map((r) => ({
				p: looters.ref([r.looter, r.looterGuild, r.looterAlliance]),
				itemId: r.itemId,
				...(r.itemId ? {} : { name: r.name }),
				silver: r.silver,
				quantity: r.quantity,
				sources: r.sources
			}))
		},
		meter: storeMeter(meter),
		pvpMeter: storeMeter(pvpMeter)
	};
}

/** A stored count: a number above 0, else 0. */
const storedCount = v.fallback(v.pipe(finiteNumber, v.gtValue(0)), 0);
const storedText = orNull(nonEmptyString);
const storedNumber = orNull(finiteNumber);
/** A stored list of the items `item` reads; anything but a list reads as none. */
const storedList = <S extends v.GenericSchema>(item: S) => v.fallback(listOfValid(item), () => []);
const counters = <const C extends readonly string[]>(names: C) =>
	Object.fromEntries(names.map((name) => [name, storedCount])) as { [K in C[number]]: typeof storedCount };

/** A player of a stored table: name, guild and alliance, each null where missing or not text. */
const playerSchema = v.fallback(
	v.pipe(
		v.array(v.unknown()),
		v.transform((row) => [0, 1, 2].map((at) => readOrNull(nonEmptyString, row[at])))
	),
	() => [null, null, null]
);

/**
 * A stored table of rows that point into its players: the rows whose player has a name, joined to it, at
 * most `kept`. Anything but such a table reads as no rows.
 */
function playerTable<S extends v.GenericSchema<unknown, { p: number | null }>, R>(
	row: S,
	join: (row: v.InferOutput<S>, player: (string | null)[]) => R | null,
	kept: number
) {
	const table = lenientObject({ players: storedList(playerSchema), rows: storedList(row) }, plainObject);
	// The outer fallback is what a missing key reads as: the table's own would be taken without the join.
	return v.fallback(
		v.pipe(
			table,
			v.transform(({ players, rows }) => {
				const out: R[] = [];
				for (const r of rows) {
					const player = players[r.p ?? -1];
					const joined = player?.[0] ? join(r, player) : null;
					if (joined) out.push(joined);
				}
				return out.slice(0, kept);
			})
		),
		() => []
	);
}

const sourceSchema = v.pipe(
	plainObjectWith({ kind: v.string(), name: storedText }),
	v.transform(({ kind, name }) => (name ? { kind, name } : { kind }))
);

const meterSchema = playerTable(
	plainObjectWith({
		p: storedNumber,
		weapon: storedText,
		damage: storedCount,
		healing: storedCount,
		healingReceived: storedCount,
		kills: storedNumber,
		deaths: storedNumber,
		spells: storedList(plainObjectWith({ id: storedNumber, name: v.fallback(nonEmptyString, ''), value: storedCount }))
	}),
	({ weapon, damage, healing, healingReceived, kills, deaths, spells }, [name, guild]): RunMeterRow => ({
		name: name!,
		guild,
		weapon,
		damage,
		healing,
		healingReceived,
		...(kills !== null ? { kills: count(kills) } : {}),
		...(deaths !== null ? { deaths: count(deaths) } : {}),
		spells
	}),
	RUN_METER_ROWS
);

const lootSchema = playerTable(
	plainObjectWith({
		p: storedNumber,
		silver: v.fallback(v.boolean(), false),
		itemId: storedText,
		name: storedText,
		quantity: storedCount,
		sources: storedList(sourceSchema)
	}),
	(r, [looter, looterGuild, looterAlliance]): RunLootRow | null => {
		const silver = r.silver === true;
		const itemId = silver ? null : r.itemId;
		const name = silver ? 'silver' : (itemId ?? r.name);
		if (!name) return null;
		return {
			looter: looter!,
			looterGuild,
			looterAlliance,
			itemKey: name,
			itemId,
			name,
			silver,
			quantity: r.quantity,
			sources: r.sources
		};
	},
	RUN_LOOT_ROWS
);

const floorSchema = v.pipe(
	plainObjectWith({
		zone: v.string(),
		startedAt: finiteNumber,
		endedAt: finiteNumber,
		manual: v.fallback(v.boolean(), false),
		...counters(FLOOR_COUNTERS)
	}),
	v.transform(({ manual, ...floor }): FloorSegment => ({ ...floor, ...(manual ? { manual: true } : {}) }))
);

const storedRunSchema = plainObjectWith({
	...counters(RUN_COUNTERS),
	id: storedText,
	zone: v.string(),
	floors: storedCount,
	openedFrom: orNull(plainObjectWith({ zone: v.string() })),
	tier: storedNumber,
	player: v.fallback(nonEmptyString, ''),
	guild: storedText,
	alliance: storedText,
	party: storedList(v.string()),
	startedAt: finiteNumber,
	endedAt: finiteNumber,
	loot: lootSchema,
	meter: meterSchema,
	fightsCount: storedCount,
	damageDone: storedCount,
	bestDps: storedCount,
	pvp: lenientObject({ fights: storedCount, damageDone: storedCount, damageTaken: storedCount }, plainObject),
	pvpMeter: meterSchema,
	floorSegments: storedList(floorSchema),
	combatS: storedNumber,
	kind: storedText
});

/** A stored run read back; null without numeric start and end or a text zone. */
export function readStoredRun(raw: unknown): DungeonRun | null {
	const stored = readOrNull(storedRunSchema, raw);
	if (!stored) return null;
	const { id, zone, floors, startedAt, endedAt, floorSegments: segments, combatS, kind, ...rest } = stored;
	const run: DungeonRun = {
		...rest,
		id: id ?? `${startedAt}-${zone}`,
		zone,
		zoneName: zone,
		floors: Math.max(1, Math.round(floors)),
		floorZones: segments.length ? segments.map((s) => s.zone) : [zone],
		startedAt,
		endedAt,
		durationS: Math.max(0, (endedAt - startedAt) / 1000),
		floorSegments: segments.length >= 2 ? segments : []
	};
	if (combatS !== null) run.combatS = count(combatS);
	if (kind) run.kind = kind;
	return run;
}
