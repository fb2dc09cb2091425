/**
 * Dungeon runs: one visit to a dungeon, a Hellgate, the Mists or an arena, from entrance to exit, measured
 * from the snapshots of the capture. A run keeps baselines of what it already counted, so a snapshot seen
 * twice never counts anything twice.
 */
import { countedDeaths } from '../own-deaths';
import { asRecord, listOf, type MeterRow, type Pickup, type Snapshot } from '../snapshot';
import { count, snapshotSummary } from '../sessions/summary';
import { normaliseName } from '../viewer';
import { dungeonKind, type DungeonKind } from './zones';

export const RUN_LOOT_ROWS = 300;
export const RUN_METER_ROWS = 50;
export const RUN_SPELLS = 30;
export const RUN_PVP_FIGHTS = 200;

/** Kinds whose zones follow one another as floors of one run even without merging instances. */
const FLOOR_KINDS: readonly DungeonKind[] = ['random', 'static', 'depths'];

export const FLOOR_COUNTERS = [
	'fame',
	'silver',
	'might',
	'favor',
	'infamy',
	'standing',
	'smugglersStanding',
	'kills',
	'deaths',
	'lootBags'
] as const;
export const RUN_COUNTERS = [...FLOOR_COUNTERS, 'fameCredits'] as const;
type RunCounter = (typeof RUN_COUNTERS)[number];
/** The session counters a run measures against its entry, and the session field each is read from. */
const SESSION_FIELDS: Record<Exclude<RunCounter, 'kills' | 'deaths' | 'lootBags'>, string> = {
	fame: 'fameGained',
	fameCredits: 'fameCredits',
	silver: 'silverGained',
	might: 'might',
	favor: 'favor',
	infamy: 'infamyGained',
	standing: 'standing',
	smugglersStanding: 'smugglersStanding'
};

export interface LootSourceRef {
	kind: string;
	name?: string;
}

export interface RunLootRow {
	looter: string;
	looterGuild: string | null;
	looterAlliance: string | null;
	/** "silver", else the item id, else the item name. */
	itemKey: string;
	itemId: string | null;
	name: string;
	silver: boolean;
	quantity: number;
	sources: LootSourceRef[];
}

export interface RunSpell {
	id: number | null;
	name: string;
	value: number;
}

export interface RunMeterRow {
	name: string;
	guild: string | null;
	weapon: string | null;
	damage: number;
	healing: number;
	healingReceived: number;
	kills?: number;
	deaths?: number;
	spells: RunSpell[];
}

export type FloorSegment = { zone: string; startedAt: number; endedAt: number; manual?: boolean } & Record<
	(typeof FLOOR_COUNTERS)[number],
	number
>;

export interface Entrance {
	zone: string;
	name?: string | null;
	tier?: number | null;
	zoneType?: string | null;
	level?: number | null;
}

/** What a run already counted of the capture run it follows. */
export interface RunBase extends Record<Exclude<RunCounter, 'kills' | 'deaths' | 'lootBags'>, number> {
	combatS: number;
	fightAt: number;
	bagAt: number;
	lootSeq: number;
	deathAt: number;
	meter: Record<string, { damage: number; healing: number; healingReceived: number; spells: Record<string, number> }>;
}

export interface PvpFightRef {
	id: number;
	startedAt: number;
	zone: string;
	raw: Record<string, unknown>;
}

export interface DungeonRun extends Record<RunCounter, number> {
	id: string;
	zone: string;
	zoneName: string;
	floors: number;
	floorZones: string[];
	openedFrom: Entrance | null;
	tier: number | null;
	player: string;
	guild: string | null;
	alliance: string | null;
	party: string[];
	sessionStartedAt?: number;
	enteredAt?: number;
	startedAt: number;
	endedAt: number;
	durationS: number;
	loot: RunLootRow[];
	meter: RunMeterRow[];
	fightsCount: number;
	damageDone: number;
	bestDps: number;
	combatS?: number;
	pvp: { fights: number; damageDone: number; damageTaken: number };
	pvpMeter: RunMeterRow[];
	floorSegments: FloorSegment[];
	/** The kind as the server or an older version stored it; else it comes from the zone. */
	kind?: string;
	base?: RunBase;
	pvpFights?: PvpFightRef[];
}

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const text = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);
const sessionOf = (snapshot: Snapshot) => asRecord(snapshot.session);

export const runKind = (run: Pick<DungeonRun, 'zone' | 'kind'>): string => run.kind ?? dungeonKind(run.zone);

function dungeonCombatS(snapshot: Snapshot): number {
	const row = snapshotSummary(snapshot)?.countersByActivity.find((r) => r.activity === 'dungeons');
	return count(row?.combatS);
}

function finishedFights(snapshot: Snapshot) {
	return listOf<unknown>(snapshot.fights)
		.map(asRecord)
		.filter((f): f is Record<string, unknown> => f !== null && num(f.startedAt) !== null);
}

function bagTimes(snapshot: Snapshot): number[] {
	return listOf<unknown>(snapshot.loot)
		.map(asRecord)
		.filter((r) => r?.kind === 'bag')
		.map((r) => num(r!.at) ?? 0);
}

const pickupSeq = (p: Pickup) => num(p.seq) ?? 0;

function itemKeyOf(p: Pickup): string | null {
	if (p.silver === true) return 'silver';
	return text(p.itemId) ?? text(p.name);
}

function sourceOf(p: Pickup): LootSourceRef {
	const name = text(typeof p.from === 'string' ? p.from.trim() : null);
	const kind = text(p.source) ?? (name ? (name.includes('@') || name.includes('_') ? 'mob' : 'player') : 'none');
	return name ? { kind, name } : { kind };
}

/** Adds pickups into loot rows by looter and item key; no new row once the list is full. */
export function mergeLoot(rows: readonly RunLootRow[], add: readonly RunLootRow[]): RunLootRow[] {
	const out = rows.map((r) => ({ ...r, sources: [...r.sources] }));
	const index = new Map(out.map((r, i) => [`${r.looter.toLowerCase()}|${r.itemKey}`, i]));
	for (const row of add) {
		const key = `${row.looter.toLowerCase()}|${row.itemKey}`;
		const at = index.get(key);
		if (at === undefined) {
			if (out.length >= RUN_LOOT_ROWS) continue;
			index.set(key, out.length);
			out.push({ ...row, sources: [...row.sources] });
			continue;
		}
		const into = out[at];
		into.quantity += row.quantity;
		for (const s of row.sources)
			if (!into.sources.some((t) => t.kind === s.kind && t.name === s.name)) into.sources.push(s);
	}
	return out;
}

function lootRow(p: Pickup): RunLootRow | null {
	const looter = text(p.looter);
	const itemKey = itemKeyOf(p);
	const quantity = count(p.quantity);
	if (!looter || !itemKey || quantity <= 0) return null;
	return {
		looter,
		looterGuild: text(p.looterGuild),
		looterAlliance: text(p.looterAlliance),
		itemKey,
		itemId: p.silver === true ? null : text(p.itemId),
		name: text(p.name) ?? itemKey,
		silver: p.silver === true,
		quantity,
		sources: [sourceOf(p)]
	};
}

const spellKey = (s: { id?: unknown; name?: unknown }) =>
	num(s.id) !== null ? `#${s.id}` : `n:${String(s.name ?? '')}`;

/** Meter rows merged by name: values added, spells added by id, the largest damage first. */
export function mergeMeter(rows: readonly RunMeterRow[], add: readonly RunMeterRow[]): RunMeterRow[] {
	const byName = new Map<string, RunMeterRow>(rows.map((r) => [r.name, { ...r, spells: [...r.spells] }]));
	for (const row of add) {
		const into = byName.get(row.name);
		if (!into) {
			byName.set(row.name, { ...row, spells: [...row.spells] });
			continue;
		}
		into.damage += row.damage;
		into.healing += row.healing;
		into.healingReceived += row.healingReceived;
		if (row.kills !== undefined || into.kills !== undefined) into.kills = (into.kills ?? 0) + (row.kills ?? 0);
		if (row.deaths !== undefined || into.deaths !== undefined) into.deaths = (into.deaths ?? 0) + (row.deaths ?? 0);
		into.guild ??= row.guild;
		into.weapon ??= row.weapon;
		const spells = new Map(into.spells.map((s) => [spellKey(s), { ...s }]));
		for (const s of row.spells) {
			const kept = spells.get(spellKey(s));
			if (kept) kept.value += s.value;
			else spells.set(spellKey(s), { ...s });
		}
		into.spells = [...spells.values()].sort((a, b) => b.value - a.value).slice(0, RUN_SPELLS);
	}
	return [...byName.values()].sort((a, b) => b.damage - a.damage).slice(0, RUN_METER_ROWS);
}

function meterRowsOf(
	snapshot: Snapshot
): { name: string; guild: string | null; weapon: string | null; row: MeterRow }[] {
	const out = [];
	for (const row of listOf<MeterRow>(snapshot.damageMeter)) {
		const name = text(row?.source?.name);
		if (!row || !name || (row.source?.kind !== undefined && row.source.kind !== 'player')) continue;
		out.push({ name, guild: text(row.source?.guild), weapon: text(row.weapon), row });
	}
	return out;
}

/** What grew since the mark; a value below its mark was reset, and counts whole. */
const grown = (value: number, mark: number | undefined) => (mark === undefined || value < mark ? value : value - mark);

/**
 * The baselines a run measures against. Given the entry (its time and the session's figures then), the run
 * counts from there: fights, bags and deaths before the entry are left out, and with `meterCleared` (the
 * meter starts again in each zone) every meter value is the zone's own. Without it, from where the session
 * stands now.
 */
function baseOf(
	snapshot: Snapshot,
	entry: { at: number; figures: Record<string, unknown>; meterCleared: boolean } | null
): RunBase {
	const session = sessionOf(snapshot) ?? {};
	const from = entry?.figures ?? session;
	const fields = Object.fromEntries(Object.entries(SESSION_FIELDS).map(([c, f]) => [c, count(from[f])])) as Record<
		keyof typeof SESSION_FIELDS,
		number
	>;
	const meter: RunBase['meter'] = {};
	if (!entry?.meterCleared) {
		for (const { name, row } of meterRowsOf(snapshot)) {
			const spells: Record<string, number> = {};
			for (const s of listOf<Record<string, unknown>>(row.spells)) if (s) spells[spellKey(s)] = count(s.value);
			meter[name] = {
				damage: count(row.damage),
				healing: count(row.healing),
				healingReceived: count(row.healingReceived),
				spells
			};
		}
	}
	const before = (at: number) => !entry || at < entry.at;
	const fights = finishedFights(snapshot).map((f) => num(f.startedAt)!);
	const current = num(asRecord(snapshot.currentFight)?.startedAt);
	return {
		...fields,
		combatS: dungeonCombatS(snapshot),
		fightAt: Math.max(-Infinity, ...[...fights, ...(current !== null ? [current] : [])].filter(before)),
		bagAt: Math.max(-Infinity, ...bagTimes(snapshot).filter((at) => !entry || at <= entry.at)),
		lootSeq: Math.max(0, ...listOf<Pickup>(snapshot.lootLog).map(pickupSeq)),
		deathAt: Math.max(
			-Infinity,
			...countedDeaths(snapshot, -Infinity)
				.map((d) => d.at)
				.filter((at) => !entry || at <= entry.at)
		),
		meter
	};
}

const zeroCounters = () => Object.fromEntries(RUN_COUNTERS.map((c) => [c, 0])) as Record<RunCounter, number>;
const zeroFloor = () =>
	Object.fromEntries(FLOOR_COUNTERS.map((c) => [c, 0])) as Record<(typeof FLOOR_COUNTERS)[number], number>;

/**
 * A new run in the session's zone, counted from the zone's entry: the first snapshot in the zone may come
 * after fights, bags and silver gained there. With the session's figures at the entry (`zoneEntry`) the run
 * starts at the entry; without them, at where the session stands now. `meterKept`: the meter keeps its
 * values across zones, so only what it gains from now on is the run's.
 */
export function openRun(snapshot: Snapshot, entrance: Entrance | null, meterKept = false): DungeonRun | null {
	const session = sessionOf(snapshot);
	const zone = text(session?.zone);
	if (!session || !zone) return null;
	const lastAt = num(session.lastAt) ?? 0;
	const enteredAt = Math.min(num(session.zoneEnteredAt) ?? lastAt, lastAt);
	const figures = asRecord(session.zoneEntry);
	const base = baseOf(snapshot, figures ? { at: enteredAt, figures, meterCleared: !meterKept } : null);
	const startedAt = figures ? enteredAt : lastAt;
	// The pickups made since the zone was entered belong to the run, even those already seen.
	const loot = mergeLoot(
		[],
		listOf<Pickup>(snapshot.lootLog)
			.filter((p) => p && (num(p.at) ?? -Infinity) > enteredAt)
			.map(lootRow)
			.filter((r): r is RunLootRow => r !== null)
	);
	const opened: DungeonRun = {
		...zeroCounters(),
		id: `${lastAt}-${zone}`,
		zone,
		zoneName: text(session.zoneName) ?? zone,
		floors: 1,
		floorZones: [zone],
		openedFrom: entrance,
		tier: num(session.zoneTier),
		player: text(session.player) ?? '',
		guild: text(session.guild),
		alliance: text(session.alliance),
		party: listOf<unknown>(snapshot.party).filter((n): n is string => typeof n === 'string' && n !== ''),
		sessionStartedAt: num(session.startedAt) ?? undefined,
		enteredAt,
		startedAt,
		endedAt: lastAt,
		durationS: 0,
		loot,
		meter: [],
		fightsCount: 0,
		damageDone: 0,
		bestDps: 0,
		pvp: { fights: 0, damageDone: 0, damageTaken: 0 },
		pvpMeter: [],
		floorSegments: [{ zone, startedAt, endedAt: lastAt, ...zeroFloor() }],
		base,
		pvpFights: []
	};
	return updateRun(opened, snapshot);
}

function pvpMeterOf(fights: readonly PvpFightRef[]): {
	meter: RunMeterRow[];
	kills: number;
	deaths: number;
	pvp: DungeonRun['pvp'];
} {
	let meter: RunMeterRow[] = [];
	let kills = 0;
	let deaths = 0;
	const pvp = { fights: fights.length, damageDone: 0, damageTaken: 0 };
	for (const fight of fights) {
		pvp.damageDone += count(fight.raw.damageDone);
		pvp.damageTaken += count(fight.raw.damageTaken);
		const rows: RunMeterRow[] = [];
		for (const side of ['allies', 'enemies']) {
			for (const r of listOf<unknown>(fight.raw[side]).map(asRecord)) {
				const name = text(r?.name);
				if (!r || !name) continue;
				if (r.me === true) {
					kills += count(r.kills);
					deaths += count(r.deaths);
				}
				rows.push({
					name,
					guild: text(r.guild),
					weapon: text(r.weapon),
					damage: count(r.damageDone),
					healing: count(r.healingDone),
					healingReceived: count(r.healingTaken),
					kills: count(r.kills),
					deaths: count(r.deaths),
					spells: []
				});
			}
		}
		meter = mergeMeter(meter, rows);
	}
	return { meter, kills, deaths, pvp };
}

/** The counters of the floor in progress: the run's totals less the floors closed before it. */
function withOpenFloor(run: DungeonRun): FloorSegment[] {
	const segments = run.floorSegments.map((s) => ({ ...s }));
	const open = segments.at(-1);
	if (!open) return segments;
	for (const c of FLOOR_COUNTERS)
		open[c] = Math.max(0, run[c] - segments.slice(0, -1).reduce((sum, s) => sum + s[c], 0));
	open.endedAt = Math.max(open.startedAt, run.endedAt);
	return segments;
}

/**
 * The run brought up to the snapshot: new fights, bags, pickups and meter values added, counters measured
 * against the entry, PvP fights of the run's zones kept, and the pickups lost at the player's deaths taken
 * back. Only finished fights count, so the last update before the run closes takes the fights that ended
 * by then.
 */
export function updateRun(run: DungeonRun, snapshot: Snapshot): DungeonRun {
	const session = sessionOf(snapshot);
	const base = run.base;
	if (!session || !base) return run;
	const next: DungeonRun = { ...run, pvp: { ...run.pvp } };
	const nextBase: RunBase = { ...base, meter: { ...base.meter } };

	for (const fight of finishedFights(snapshot)) {
		const started = num(fight.startedAt)!;
		if (started <= base.fightAt) continue;
		next.fightsCount += 1;
		next.damageDone += count(fight.damageDone);
		next.bestDps = Math.max(next.bestDps, count(fight.dps));
		nextBase.fightAt = Math.max(nextBase.fightAt, started);
	}
	for (const at of bagTimes(snapshot)) {
		if (at <= base.bagAt) continue;
		next.lootBags += 1;
		nextBase.bagAt = Math.max(nextBase.bagAt, at);
	}

	const pickups = listOf<Pickup>(snapshot.lootLog).filter((p) => p && pickupSeq(p) > base.lootSeq);
	next.loot = mergeLoot(
		run.loot,
		pickups.map(lootRow).filter((r): r is RunLootRow => r !== null)
	);
	nextBase.lootSeq = Math.max(base.lootSeq, ...pickups.map(pickupSeq));

	const meterAdd: RunMeterRow[] = [];
	for (const { name, guild, weapon, row } of meterRowsOf(snapshot)) {
		const mark = base.meter[name];
		const spells: Record<string, number> = {};
		const spellRows: RunSpell[] = [];
		for (const s of listOf<Record<string, unknown>>(row.spells)) {
			if (!s) continue;
			const key = spellKey(s);
			spells[key] = count(s.value);
			const value = grown(count(s.value), mark?.spells[key]);
			if (value > 0) spellRows.push({ id: num(s.id), name: text(s.name) ?? '', value });
		}
		const damage = grown(count(row.damage), mark?.damage);
		const healing = grown(count(row.healing), mark?.healing);
		const healingReceived = grown(count(row.healingReceived), mark?.healingReceived);
		nextBase.meter[name] = {
			damage: count(row.damage),
			healing: count(row.healing),
			healingReceived: count(row.healingReceived),
			spells
		};
		if (damage > 0 || healing > 0 || healingReceived > 0)
			meterAdd.push({
				name,
				guild,
				weapon,
				damage,
				healing,
				healingReceived,
				spells: spellRows.sort((a, b) => b.value - a.value)
			});
	}
	if (meterAdd.length) next.meter = mergeMeter(run.meter, meterAdd);

	for (const [counter, field] of Object.entries(SESSION_FIELDS) as [keyof typeof SESSION_FIELDS, string][]) {
		next[counter] = Math.max(0, count(session[field]) - base[counter]);
	}
	const combat = dungeonCombatS(snapshot);
	if (combat > base.combatS || run.combatS !== undefined)
		next.combatS = (run.combatS ?? 0) + Math.max(0, combat - base.combatS);
	nextBase.combatS = Math.max(base.combatS, combat);

	const lastAt = num(session.lastAt);
	if (lastAt !== null) next.endedAt = Math.max(next.endedAt, lastAt);
	next.durationS = Math.max(0, (next.endedAt - next.startedAt) / 1000);

	// PvP fights of the run's own zones, from its entry on; each fight replaces what an older snapshot said of it.
	const zones = new Set(next.floorZones);
	const entry = run.enteredAt ?? run.startedAt;
	const kept = new Map((run.pvpFights ?? []).map((f) => [f.id, f]));
	for (const raw of listOf<unknown>(snapshot.pvpFights).map(asRecord)) {
		const startedAt = num(raw?.startedAt);
		const zone = text(raw?.zone);
		if (!raw || startedAt === null || !zone || !zones.has(zone) || startedAt < entry) continue;
		const id = num(raw.id) ?? startedAt;
		kept.set(id, { id, startedAt, zone, raw });
	}
	next.pvpFights = [...kept.values()].sort((a, b) => b.startedAt - a.startedAt).slice(0, RUN_PVP_FIGHTS);
	const pvp = pvpMeterOf(next.pvpFights);
	next.kills = pvp.kills;
	next.deaths = pvp.deaths;
	next.pvp = pvp.pvp;
	next.pvpMeter = pvp.meter;

	// The player's deaths since the last one handled take back what they lost.
	const player = normaliseName(run.player);
	for (const death of countedDeaths(snapshot, -Infinity)) {
		if (death.at <= base.deathAt) continue;
		nextBase.deathAt = Math.max(nextBase.deathAt, death.at);
		const lost = death.lostLoot
			? death.lostLoot
			: listOf<Pickup>(snapshot.lootLog).filter(
					(p) =>
						p &&
						p.silver !== true &&
						text(p.itemId) &&
						normaliseName(p.looter) === player &&
						(num(p.at) ?? -Infinity) > (death.carriedSince ?? -Infinity) &&
						(num(p.at) ?? Infinity) <= death.at
				);
		next.loot = takeBack(
			next.loot,
			lost.filter((p) => (num(p?.at) ?? -Infinity) > entry)
		);
	}

	next.base = nextBase;
	next.floorSegments = withOpenFloor(next);
	return next;
}

/** The pickups lost at a death, taken out of the rows they were counted in. */
function takeBack(rows: RunLootRow[], lost: readonly Pickup[]): RunLootRow[] {
	if (!lost.length) return rows;
	const out = rows.map((r) => ({ ...r }));
	for (const p of lost) {
		const row = lootRow(p);
		if (!row) continue;
		const into = out.find((r) => r.looter.toLowerCase() === row.looter.toLowerCase() && r.itemKey === row.itemKey);
		if (into) into.quantity -= row.quantity;
	}
	return out.filter((r) => r.quantity > 0);
}

/**
 * The snapshot as it stood when its zone was entered, for the last update of the run left there: the
 * session's figures at the entry (`zoneEntry`) and only the fights, bags, pickups, PvP fights and deaths
 * from before it, so nothing gained after the exit counts in the run. The meter started again in the new
 * zone, so it adds nothing unless it is kept across zones. Without the entry figures, the snapshot itself.
 */
export function atZoneEntry(snapshot: Snapshot, meterKept = false): Snapshot {
	const session = sessionOf(snapshot);
	const figures = asRecord(session?.zoneEntry);
	const at = num(session?.zoneEnteredAt);
	if (!session || !figures || at === null) return snapshot;
	const records = (list: unknown) =>
		listOf<unknown>(list)
			.map(asRecord)
			.filter((r): r is Record<string, unknown> => r !== null);
	const startedBefore = (r: Record<string, unknown>) => (num(r.startedAt) ?? Infinity) < at;
	const atOrBefore = (r: Record<string, unknown>) => (num(r.at) ?? Infinity) <= at;
	return {
		...snapshot,
		session: {
			...session,
			...Object.fromEntries(Object.values(SESSION_FIELDS).map((f) => [f, figures[f]])),
			lastAt: Math.min(at, num(session.lastAt) ?? at)
		},
		damageMeter: meterKept ? snapshot.damageMeter : [],
		currentFight: null,
		fights: records(snapshot.fights).filter(startedBefore),
		loot: records(snapshot.loot).filter(atOrBefore),
		lootLog: records(snapshot.lootLog).filter(atOrBefore) as Snapshot['lootLog'],
		pvpFights: records(snapshot.pvpFights).filter(startedBefore),
		myDeaths: records(snapshot.myDeaths).filter(atOrBefore)
	};
}

/** The run goes on in another instance: the floor in progress closes and a new one starts there. */
export function nextFloor(run: DungeonRun, snapshot: Snapshot): DungeonRun {
	const session = sessionOf(snapshot);
	const zone = text(session?.zone) ?? run.zone;
	const at = num(session?.lastAt) ?? run.endedAt;
	const closed = closeFloor(run, at);
	const moved: DungeonRun = {
		...closed,
		zone,
		zoneName: text(session?.zoneName) ?? zone,
		floors: run.floors + 1,
		floorZones: [...run.floorZones, zone],
		floorSegments: [...closed.floorSegments, { zone, startedAt: at, endedAt: at, ...zeroFloor() }]
	};
	return updateRun(moved, snapshot);
}

function closeFloor(run: DungeonRun, at: number): DungeonRun {
	const segments = withOpenFloor({ ...run, endedAt: Math.max(run.endedAt, at) });
	const open = segments.at(-1);
	if (open) open.endedAt = Math.max(open.startedAt, at);
	return { ...run, floorSegments: segments };
}

/** A floor started by hand in the same zone. */
export function manualFloor(run: DungeonRun, at: number): DungeonRun {
	const closed = closeFloor(run, at);
	return {
		...closed,
		floors: run.floors + 1,
		floorSegments: [
			...closed.floorSegments,
			{ zone: run.zone, startedAt: at, endedAt: at, manual: true, ...zeroFloor() }
		]
	};
}

/** Whether the next snapshot's zone goes on as a floor of the same run. */
export function continuesAsFloor(
	oldZone: string,
	newZone: string,
	mergeInstances: boolean,
	isDungeon: (zone: string) => boolean
): boolean {
	if (!isDungeon(oldZone) || !isDungeon(newZone)) return false;
	if (mergeInstances) return true;
	const a = dungeonKind(oldZone);
	return a === dungeonKind(newZone) && FLOOR_KINDS.includes(a);
}

/** A closed run as the history keeps it: no baselines, floors only when there were two or more. */
export function finishRun(run: DungeonRun): DungeonRun {
	const { base: _base, sessionStartedAt: _s, enteredAt: _e, pvpFights: _p, ...rest } = run;
	const segments = withOpenFloor(run);
	return {
		...rest,
		durationS: Math.max(0, (run.endedAt - run.startedAt) / 1000),
		floorSegments: segments.length >= 2 ? segments : []
	};
}

/** The later run folded into the one played before it, as its next floors; stored under the earlier id. */
export function mergeRuns(previous: DungeonRun, later: DungeonRun): DungeonRun {
	const first = previous.startedAt <= later.startedAt ? previous : later;
	const second = first === previous ? later : previous;
	const segmentsOf = (r: DungeonRun): FloorSegment[] =>
		r.floorSegments.length
			? r.floorSegments
			: [
					{
						zone: r.zone,
						startedAt: r.startedAt,
						endedAt: r.endedAt,
						...Object.fromEntries(FLOOR_COUNTERS.map((c) => [c, r[c]]))
					} as FloorSegment
				];
	const floorSegments = [...segmentsOf(first), ...segmentsOf(second)];
	const merged: DungeonRun = {
		...second,
		...Object.fromEntries(RUN_COUNTERS.map((c) => [c, first[c] + second[c]])),
		id: previous.id,
		zone: second.zone,
		zoneName: second.zoneName,
		openedFrom: first.openedFrom ?? second.openedFrom,
		tier: first.tier ?? second.tier,
		party: [...new Set([...first.party, ...second.party])],
		startedAt: first.startedAt,
		endedAt: Math.max(first.endedAt, second.endedAt),
		durationS: Math.max(0, (Math.max(first.endedAt, second.endedAt) - first.startedAt) / 1000),
		floors: floorSegments.length,
		floorZones: [...first.floorZones, ...second.floorZones],
		floorSegments,
		fightsCount: first.fightsCount + second.fightsCount,
		damageDone: first.damageDone + second.damageDone,
		bestDps: Math.max(first.bestDps, second.bestDps),
		pvp: {
			fights: first.pvp.fights + second.pvp.fights,
			damageDone: first.pvp.damageDone + second.pvp.damageDone,
			damageTaken: first.pvp.damageTaken + second.pvp.damageTaken
		},
		loot: mergeLoot(first.loot, second.loot),
		meter: mergeMeter(first.meter, second.meter),
		pvpMeter: mergeMeter(first.pvpMeter, second.pvpMeter)
	} as DungeonRun;
	if (first.combatS !== undefined || second.combatS !== undefined)
		merged.combatS = (first.combatS ?? 0) + (second.combatS ?? 0);
	else delete merged.combatS;
	if (first.kind ?? second.kind) merged.kind = first.kind ?? second.kind;
	return merged;
}

export interface DungeonSummaryRow {
	kind: string;
	tier: number | null;
	zone: string | null;
	count: number;
	durationS: number;
	fame: number;
	silver: number;
	lootBags: number;
}

/** A session's runs grouped by kind, tier and entrance. */
export function sessionDungeonSummary(runs: readonly DungeonRun[]): DungeonSummaryRow[] {
	const groups = new Map<string, DungeonSummaryRow>();
	for (const run of runs) {
		const kind = runKind(run);
		const zone = run.openedFrom?.zone ?? null;
		const key = `${kind}|${run.tier ?? ''}|${zone ?? ''}`;
		const row = groups.get(key) ?? {
			kind,
			tier: run.tier,
			zone,
			count: 0,
			durationS: 0,
			fame: 0,
			silver: 0,
			lootBags: 0
		};
		row.count += 1;
		row.durationS += run.durationS;
		row.fame += run.fame;
		row.silver += run.silver;
		row.lootBags += run.lootBags;
		groups.set(key, row);
	}
	return [...groups.values()];
}
