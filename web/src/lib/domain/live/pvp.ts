/**
 * The PvP page's rows: the open-world fights between players, one fight's meter and loot, and its event
 * sequence grouped for reading.
 */
import { localizedItemName } from '$lib/domain/game-data/item-names.svelte';
import { instancedByRules } from './dungeons/zones';
import { keptPickups, pickupsLostToDeaths } from './loot-view';
import { count } from './sessions/summary';
import { asRecord, listOf, type Pickup, type Snapshot } from './snapshot';
import { normaliseName } from './viewer';

export type FightEnd = 'idle' | 'died' | 'manual' | 'paused';

export interface PvpPlayer {
	name: string;
	guild: string | null;
	weapon: string | null;
	me: boolean;
	side: 'ally' | 'enemy';
	damageDone: number;
	damageTaken: number;
	healingDone: number;
	healingTaken: number;
	dps: number;
	kills: number;
	assists: number;
	deaths: number;
	share: number;
	lead: number;
	topSpells: { name: string; value: number; share: number; autoAttack: boolean }[];
}

export interface PvpFightRow {
	id: number;
	startedAt: number;
	endedAt: number;
	durationS: number;
	zoneName: string;
	active: boolean;
	end: FightEnd | null;
	duel: boolean;
	damageDone: number;
	damageTaken: number;
	kills: number;
	assists: number;
	deaths: number;
	fame: number;
	opponents: string[];
	enemyCount: number;
	lootGained: number;
	lootLost: number;
	raw: Record<string, unknown>;
}

/** One side's figures over every participant, the listed ones and those past the snapshot's cut. */
export interface PvpSideTotals {
	players: number;
	damageDone: number;
	healingDone: number;
}

const text = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : null);
const END_STATES: readonly FightEnd[] = ['idle', 'died', 'manual', 'paused'];

/** A name of a player, not of a mob or an object (those carry "@" or "_"). */
export const isPlayerName = (name: unknown): name is string =>
	typeof name === 'string' && name !== '' && !name.includes('@') && !name.includes('_');

function fightRow(raw: Record<string, unknown>): PvpFightRow {
	const startedAt = typeof raw.startedAt === 'number' ? raw.startedAt : 0;
	const enemies = listOf<Record<string, unknown>>(raw.enemies)
		.map(asRecord)
		.filter((e): e is Record<string, unknown> => e !== null);
	const active = raw.active === true;
	return {
		id: typeof raw.id === 'number' ? raw.id : startedAt,
		startedAt,
		endedAt: typeof raw.endedAt === 'number' ? raw.endedAt : startedAt,
		durationS: count(raw.durationS),
		zoneName: text(raw.zoneName) ?? text(raw.zone) ?? '',
		active,
		end: active ? null : END_STATES.includes(raw.end as FightEnd) ? (raw.end as FightEnd) : 'idle',
		duel: raw.duel === true,
		damageDone: count(raw.damageDone),
		damageTaken: count(raw.damageTaken),
		kills: count(raw.kills),
		assists: count(raw.assists),
		deaths: count(raw.deaths),
		fame: count(raw.fame),
		opponents: enemies
			.map((e) => text(e.name))
			.filter((n): n is string => n !== null)
			.slice(0, 3),
		...fightCounts(raw),
		raw
	};
}

/**
 * The numbers of enemies and of items won from and lost to players: the whole counts the snapshot sends
 * beside its cut lists ("sideTotals", "itemTotals"), else those of the listed rows (a fight saved before).
 */
export function fightCounts(raw: Record<string, unknown>): Pick<PvpFightRow, 'enemyCount' | 'lootGained' | 'lootLost'> {
	const items = asRecord(raw.itemTotals);
	const whole = (key: string) => (typeof items?.[key] === 'number' ? count(items[key]) : null);
	return {
		enemyCount: sideTotals(raw, 'enemy')?.players ?? listOf<unknown>(raw.enemies).filter(asRecord).length,
		lootGained: whole('gained') ?? listOf<unknown>(raw.gained).filter((g) => isPlayerName(asRecord(g)?.other)).length,
		lootLost: whole('lost') ?? listOf<unknown>(raw.lost).filter(asRecord).length
	};
}

/** The fights of the open world (a zone the id rules leave open counts as open world), duels left out when hidden. */
export function listedFights(snapshot: Snapshot | null, hideDuels: boolean): PvpFightRow[] {
	return listOf<unknown>(snapshot?.pvpFights)
		.map(asRecord)
		.filter(
			(f): f is Record<string, unknown> =>
				f !== null && instancedByRules(f.zone) !== true && !(hideDuels && f.duel === true)
		)
		.map(fightRow);
}

const ratio = (a: number, b: number) => (b > 0 ? a / b : 0);

/** The snapshot's totals of a side ("sideTotals"), null for a fight that carries none (a saved one). */
function sideTotals(raw: Record<string, unknown>, side: 'ally' | 'enemy'): PvpSideTotals | null {
	const totals = asRecord(asRecord(raw.sideTotals)?.[side === 'ally' ? 'allies' : 'enemies']);
	if (!totals) return null;
	return {
		players: count(totals.players),
		damageDone: count(totals.damageDone),
		healingDone: count(totals.healingDone)
	};
}

/** A side's figures over all its players: the snapshot's totals, or the sums of the listed players when it has none. */
export function fightSideTotals(
	fight: PvpFightRow,
	meter: readonly PvpPlayer[],
	side: 'ally' | 'enemy'
): PvpSideTotals {
	const listed = meter.filter((p) => p.side === side);
	return (
		sideTotals(fight.raw, side) ?? {
			players: listed.length,
			damageDone: listed.reduce((s, p) => s + p.damageDone, 0),
			healingDone: listed.reduce((s, p) => s + p.healingDone, 0)
		}
	);
}

/**
 * The fight's meter: allies then enemies, each with its share of all damage (over every participant, also
 * those the snapshot leaves out) and its lead over the largest.
 */
export function fightMeter(fight: PvpFightRow): PvpPlayer[] {
	const players: PvpPlayer[] = [];
	for (const side of ['ally', 'enemy'] as const) {
		for (const row of listOf<unknown>(side === 'ally' ? fight.raw.allies : fight.raw.enemies).map(asRecord)) {
			const name = text(row?.name);
			if (!row || !name) continue;
			const damageDone = count(row.damageDone);
			const spells = listOf<unknown>(row.spells)
				.map(asRecord)
				.filter((s): s is Record<string, unknown> => s !== null)
				.map((s) => ({
					name: text(s.name) ?? '',
					value: count(s.value),
					share: ratio(count(s.value), damageDone),
					autoAttack: s.id === -1
				}))
				.slice(0, 3);
			players.push({
				name,
				guild: text(row.guild),
				weapon: text(row.weapon),
				me: row.me === true,
				side,
				damageDone,
				damageTaken: count(row.damageTaken),
				healingDone: count(row.healingDone),
				healingTaken: count(row.healingTaken),
				dps: count(row.dps),
				kills: count(row.kills),
				assists: count(row.assists),
				deaths: count(row.deaths),
				share: 0,
				lead: 0,
				topSpells: spells
			});
		}
	}
	const total =
		fightSideTotals(fight, players, 'ally').damageDone + fightSideTotals(fight, players, 'enemy').damageDone;
	const top = Math.max(0, ...players.map((p) => p.damageDone));
	for (const p of players) {
		p.share = ratio(p.damageDone, total);
		p.lead = ratio(p.damageDone, top);
	}
	return players;
}

const LOOT_AFTER_END_MS = 300_000;

const pickupKey = (looter: unknown, itemId: unknown, at: unknown) =>
	`${normaliseName(typeof looter === 'string' ? looter : '')}|${itemId ?? null}|${at}`;

/**
 * The loot of a fight: what the player won from and lost to players, and the loot log's pickups from players
 * that involve a participant, from the fight's start to the next fight's, up to 5 minutes after its end.
 * What the player lost at his own deaths is not his: neither its log rows nor the items won count.
 */
export function fightLoot(fight: PvpFightRow, snapshot: Snapshot | null, nextStart: number | null): Pickup[] {
	const me = text(snapshot?.session?.player) ?? '';
	const lostAtDeath = new Set(pickupsLostToDeaths(snapshot).map((p) => pickupKey(p?.looter, p?.itemId, p?.at)));
	const pickups: Pickup[] = [];
	const item = (row: Record<string, unknown>) => ({
		at: typeof row.at === 'number' ? row.at : fight.startedAt,
		itemId: text(row.itemId),
		name: text(row.name) ?? (text(row.itemId) ? localizedItemName(row.itemId as string) : ''),
		quantity: count(row.quantity),
		silver: row.silver === true
	});
	for (const row of listOf<unknown>(fight.raw.gained).map(asRecord)) {
		if (!row || !isPlayerName(row.other) || lostAtDeath.has(pickupKey(me, text(row.itemId), row.at))) continue;
		pickups.push({ ...item(row), looter: me, from: row.other, source: 'player' });
	}
	for (const row of listOf<unknown>(fight.raw.lost).map(asRecord)) {
		if (row && isPlayerName(row.other)) pickups.push({ ...item(row), looter: row.other, from: me, source: 'player' });
	}
	const participants = new Set(fightMeter(fight).map((p) => normaliseName(p.name)));
	const tookPart = fightMeter(fight).some((p) => p.me);
	if (!tookPart && pickups.length === 0) return pickups;
	const until = fight.active ? Infinity : Math.min(nextStart ?? Infinity, fight.endedAt + LOOT_AFTER_END_MS);
	const counted = new Set(pickups.map((p) => pickupKey(p.looter, p.itemId, p.at)));
	for (const row of keptPickups(snapshot)) {
		const at = typeof row?.at === 'number' ? row.at : -1;
		if (at < fight.startedAt || at >= until || !isPlayerName(row.from)) continue;
		if (!participants.has(normaliseName(row.looter)) && !participants.has(normaliseName(row.from))) continue;
		if (counted.has(pickupKey(row.looter, row.itemId, at))) continue;
		pickups.push(row);
	}
	return pickups;
}

export type SequenceKind = 'damage' | 'heal' | 'cast' | 'death';
export const SEQUENCE_KINDS: readonly SequenceKind[] = ['damage', 'heal', 'cast', 'death'];

export interface SequenceRow {
	key: string;
	offsetS: number;
	kind: SequenceKind;
	source: string;
	target: string;
	spell: string;
	amount: number;
	hits: number;
}

interface Event {
	seq: number;
	at: number;
	kind: SequenceKind;
	source: string;
	target: string;
	spell: string;
	amount: number;
}

const CAST_EFFECT_MS = 3000;

function readEvents(list: readonly unknown[]): Event[] {
	const out: Event[] = [];
	for (const raw of list.map(asRecord)) {
		if (
			!raw ||
			typeof raw.seq !== 'number' ||
			typeof raw.at !== 'number' ||
			!SEQUENCE_KINDS.includes(raw.kind as SequenceKind)
		)
			continue;
		out.push({
			seq: raw.seq,
			at: raw.at,
			kind: raw.kind as SequenceKind,
			source: text(raw.source) ?? '',
			target: text(raw.target) ?? '',
			spell: text(asRecord(raw.spell)?.name) ?? '',
			amount: count(raw.amount)
		});
	}
	return out;
}

/**
 * The sequence as rows, newest first: a cast followed within 3 s by a hit or heal of the same source and
 * spell is hidden; hits and heals are added up per second, kind, source, target and spell.
 */
export function sequenceRows(
	events: readonly unknown[],
	options: { start: number | null; kinds: ReadonlySet<SequenceKind>; player: string | null }
): SequenceRow[] {
	const all = readEvents(events);
	const effects = all.filter((e) => e.kind === 'damage' || e.kind === 'heal');
	const shown = all.filter(
		(e) =>
			e.kind !== 'cast' ||
			!effects.some(
				(x) => x.source === e.source && x.spell === e.spell && x.at >= e.at && x.at <= e.at + CAST_EFFECT_MS
			)
	);
	const start = options.start ?? all[0]?.at ?? 0;
	const player = options.player === null ? null : normaliseName(options.player);
	const rows = new Map<string, SequenceRow>();
	for (const e of shown) {
		if (!options.kinds.has(e.kind)) continue;
		if (player !== null && normaliseName(e.source) !== player && normaliseName(e.target) !== player) continue;
		const offsetS = Math.max(0, Math.floor((e.at - start) / 1000));
		const grouped = e.kind === 'damage' || e.kind === 'heal';
		const key = grouped ? JSON.stringify([offsetS, e.kind, e.source, e.target, e.spell]) : `#${e.seq}`;
		const into = rows.get(key);
		if (into) {
			into.amount += e.amount;
			into.hits++;
		} else
			rows.set(key, {
				key,
				offsetS,
				kind: e.kind,
				source: e.source,
				target: e.target,
				spell: e.spell,
				amount: e.amount,
				hits: 1
			});
	}
	return [...rows.values()].reverse().sort((a, b) => b.offsetS - a.offsetS);
}

/** An offset in seconds as minutes:seconds. */
export const formatOffset = (seconds: number) =>
	`${Math.floor(seconds / 60)}:${String(Math.floor(seconds % 60)).padStart(2, '0')}`;
