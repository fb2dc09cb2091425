/**
 * The stored form of a finished dungeon run (the tab's copy and the account's list): player names once in
 * a table that the loot and meter rows point into, spells cut to three, and the fields that can be rebuilt
 * on reading left out.
 */
import { asRecord, listOf } from '../snapshot';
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

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const text = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);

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

function readSources(v: unknown) {
	return listOf<unknown>(v)
		.map(asRecord)
		.filter((s): s is Record<string, unknown> => s !== null && typeof s.kind === 'string')
		.map((s) => (text(s.name) ? { kind: s.kind as string, name: s.name as string } : { kind: s.kind as string }));
}

function readMeter(v: unknown): RunMeterRow[] {
	const stored = asRecord(v);
	const players = listOf<unknown>(stored?.players);
	const out: RunMeterRow[] = [];
	for (const r of listOf<unknown>(stored?.rows).map(asRecord)) {
		const player = listOf<unknown>(players[num(r?.p) ?? -1]);
		const name = text(player[0]);
		if (!r || !name) continue;
		out.push({
			name,
			guild: text(player[1]),
			weapon: text(r.weapon),
			damage: count(r.damage),
			healing: count(r.healing),
			healingReceived: count(r.healingReceived),
			...(num(r.kills) !== null ? { kills: count(r.kills) } : {}),
			...(num(r.deaths) !== null ? { deaths: count(r.deaths) } : {}),
			spells: listOf<unknown>(r.spells)
				.map(asRecord)
				.filter((s): s is Record<string, unknown> => s !== null)
				.map((s) => ({ id: num(s.id), name: text(s.name) ?? '', value: count(s.value) }))
		});
	}
	return out.slice(0, RUN_METER_ROWS);
}

function readLoot(v: unknown): RunLootRow[] {
	const stored = asRecord(v);
	const players = listOf<unknown>(stored?.players);
	const out: RunLootRow[] = [];
	for (const r of listOf<unknown>(stored?.rows).map(asRecord)) {
		const player = listOf<unknown>(players[num(r?.p) ?? -1]);
		const looter = text(player[0]);
		if (!r || !looter) continue;
		const silver = r.silver === true;
		const itemId = silver ? null : text(r.itemId);
		const name = itemId ?? text(r.name);
		if (!silver && !name) continue;
		out.push({
			looter,
			looterGuild: text(player[1]),
			looterAlliance: text(player[2]),
			itemKey: silver ? 'silver' : name!,
			itemId,
			name: silver ? 'silver' : name!,
			silver,
			quantity: count(r.quantity),
			sources: readSources(r.sources)
		});
	}
	return out.slice(0, RUN_LOOT_ROWS);
}

function readSegments(v: unknown): FloorSegment[] {
	return listOf<unknown>(v)
		.map(asRecord)
		.filter(
			(s): s is Record<string, unknown> =>
				s !== null && typeof s.zone === 'string' && num(s.startedAt) !== null && num(s.endedAt) !== null
		)
		.map((s) => ({
			zone: s.zone as string,
			startedAt: s.startedAt as number,
			endedAt: s.endedAt as number,
			...(s.manual === true ? { manual: true } : {}),
			...(Object.fromEntries(FLOOR_COUNTERS.map((c) => [c, count(s[c])])) as Record<
				(typeof FLOOR_COUNTERS)[number],
				number
			>)
		}));
}

/** A stored run read back; null without numeric start and end or a text zone. */
export function readStoredRun(raw: unknown): DungeonRun | null {
	const v = asRecord(raw);
	const startedAt = num(v?.startedAt);
	const endedAt = num(v?.endedAt);
	if (!v || startedAt === null || endedAt === null || typeof v.zone !== 'string') return null;
	const zone = v.zone;
	const segments = readSegments(v.floorSegments);
	const pvp = asRecord(v.pvp) ?? {};
	const entrance = asRecord(v.openedFrom);
	const run: DungeonRun = {
		...(Object.fromEntries(RUN_COUNTERS.map((c) => [c, count(v[c])])) as Record<(typeof RUN_COUNTERS)[number], number>),
		id: text(v.id) ?? `${startedAt}-${zone}`,
		zone,
		zoneName: zone,
		floors: Math.max(1, Math.round(count(v.floors))),
		floorZones: segments.length ? segments.map((s) => s.zone) : [zone],
		openedFrom: entrance && typeof entrance.zone === 'string' ? { zone: entrance.zone } : null,
		tier: num(v.tier),
		player: text(v.player) ?? '',
		guild: text(v.guild),
		alliance: text(v.alliance),
		party: listOf<unknown>(v.party).filter((n): n is string => typeof n === 'string'),
		startedAt,
		endedAt,
		durationS: Math.max(0, (endedAt - startedAt) / 1000),
		loot: readLoot(v.loot),
		meter: readMeter(v.meter),
		fightsCount: count(v.fightsCount),
		damageDone: count(v.damageDone),
		bestDps: count(v.bestDps),
		pvp: { fights: count(pvp.fights), damageDone: count(pvp.damageDone), damageTaken: count(pvp.damageTaken) },
		pvpMeter: readMeter(v.pvpMeter),
		floorSegments: segments.length >= 2 ? segments : []
	};
	if (num(v.combatS) !== null) run.combatS = count(v.combatS);
	if (text(v.kind)) run.kind = v.kind as string;
	return run;
}
