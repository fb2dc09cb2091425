/** The PvE meter page's rows: the open-world meter of the players the page targets, and its fights. */
import { matchesTarget, type Viewer } from './viewer';
import {
	asRecord,
	listOf,
	type MeterRow,
	type MeterTotals,
	type PveFight,
	type ScopeName,
	type Snapshot,
	type SpellValue
} from './snapshot';
import { count } from './sessions/summary';

/**
 * Seconds counted for a scope: since the later of the capture start and the scope's last reset, up to the
 * last packet or, given the page clock of a running capture, up to now: rates on one screen then share the
 * clock of its Session tile instead of standing still between packets.
 */
export function scopeSeconds(snapshot: Snapshot | null, scope: ScopeName | null, now: number | null = null): number {
	const session = asRecord(snapshot?.session);
	if (!session) return 0;
	const started = typeof session.startedAt === 'number' ? session.startedAt : null;
	const reset = scope === null ? null : asRecord(session.scopeResetAt)?.[scope];
	const resetAt = typeof reset === 'number' ? reset : null;
	const start = started === null ? resetAt : resetAt === null ? started : Math.max(started, resetAt);
	if (start === null || typeof session.lastAt !== 'number') return count(session.durationS);
	const end = now === null ? session.lastAt : Math.max(session.lastAt, now);
	return Math.max(0, (end - start) / 1000);
}

export interface MeterSpell {
	id: number | null;
	name: string;
	value: number;
	share: number;
	autoAttack: boolean;
}

export interface PveMeterRow {
	id: number | null;
	name: string;
	guild: string | null;
	weapon: string | null;
	damage: number;
	healing: number;
	dps: number;
	share: number;
	lead: number;
	spells: MeterSpell[];
	topSpells: MeterSpell[];
	consumables: { id: number | null; name: string; value: number; share: number }[];
}

const ratio = (a: number, b: number) => (b > 0 ? a / b : 0);

function spellOf(s: SpellValue, damage: number): MeterSpell {
	const value = count(s.value);
	const id = typeof s.id === 'number' ? s.id : null;
	return {
		id,
		name: typeof s.name === 'string' ? s.name : '',
		value,
		share: ratio(value, damage),
		autoAttack: id === -1
	};
}

/** The first `limit` spells of a list (all without a limit), as given. */
function spellsOf(list: unknown, damage: number, limit = Infinity): MeterSpell[] {
	const out: MeterSpell[] = [];
	for (const s of listOf<SpellValue>(list)) {
		if (out.length >= limit) break;
		if (asRecord(s) !== null) out.push(spellOf(s, damage));
	}
	return out;
}

/**
 * The damage the shares of a target are measured against. The snapshot's meter lists only its first rows, but
 * the own character and the party are always among them; for a guild, an alliance or everyone the sums over
 * every row come beside the meter. Without them (or with sums below the listed rows) the listed rows count.
 */
function targetDamage(totals: MeterTotals | null | undefined, target: string, listed: number): number {
	const sums =
		target === 'me' || target === 'party'
			? null
			: target === 'guild'
				? totals?.guild
				: target === 'alliance'
					? totals?.alliance
					: totals;
	const damage = sums?.damage;
	return typeof damage === 'number' && Number.isFinite(damage) && damage >= listed ? damage : listed;
}

export function pveMeterRows(snapshot: Snapshot | null, viewer: Viewer, target: string): PveMeterRow[] {
	const openWorld = Array.isArray(snapshot?.openWorldMeter);
	const meter = openWorld ? snapshot!.openWorldMeter! : listOf<MeterRow>(snapshot?.damageMeter);
	const totals = openWorld ? snapshot?.openWorldMeterTotals : snapshot?.damageMeterTotals;
	const kept = meter.filter((row) => {
		const source = asRecord(row?.source);
		return (
			source?.kind === 'player' &&
			matchesTarget(viewer, target, { name: source.name, guild: source.guild, alliance: source.alliance })
		);
	});
	const seconds = scopeSeconds(snapshot, 'meter');
	const total = targetDamage(
		totals,
		target,
		kept.reduce((sum, row) => sum + count(row.damage), 0)
	);
	const largest = kept.reduce((max, row) => Math.max(max, count(row.damage)), 0);
	return kept.map((row) => {
		const source = row.source!;
		const damage = count(row.damage);
		// Only the rows of the shown page show their top spells, and only the one row opened its full spells
		// and consumables: each list is made when first read.
		let spells: MeterSpell[] | null = null;
		let topSpells: MeterSpell[] | null = null;
		let consumables: PveMeterRow['consumables'] | null = null;
		return {
			id: typeof source.id === 'number' ? source.id : null,
			name: typeof source.name === 'string' ? source.name : '',
			guild: typeof source.guild === 'string' && source.guild ? source.guild : null,
			weapon: typeof row.weapon === 'string' ? row.weapon : null,
			damage,
			healing: count(row.healing),
			dps: seconds > 0 ? damage / seconds : count(row.dps),
			share: ratio(damage, total),
			lead: ratio(damage, largest),
			get spells() {
				return (spells ??= spellsOf(row.spells, damage));
			},
			get topSpells() {
				return (topSpells ??= spellsOf(row.spells, damage, 3));
			},
			get consumables() {
				return (consumables ??= spellsOf(row.consumables, damage).map(({ id, name, value, share }) => ({
					id,
					name,
					value,
					share
				})));
			}
		};
	});
}

export interface PveFightRow {
	startedAt: number;
	mob: string;
	durationS: number;
	kills: number;
	died: boolean;
	fame: number;
	fameCredits: number;
}

const TIER_PREFIX = /^T\d_/;

/**
 * The mob's name from the locale's table, by id and then by the id without its tier prefix; otherwise the
 * id made readable ("T5_MOB_FOREST_WOLF" reads "forest wolf").
 */
export function mobName(id: string, names: Readonly<Record<string, string>> | null): string {
	const upper = id.toUpperCase();
	const stripped = upper.replace(TIER_PREFIX, '');
	const known = names?.[upper] ?? names?.[stripped];
	if (known) return known;
	return stripped.replace(/^MOB_/, '').replace(/_/g, ' ').toLowerCase().trim() || id;
}

/**
 * The current fight, then the recorded ones; fights inside instances belong to the Dungeons page. A row's mob
 * name is made when first read: the page counts every fight but lists one page of them, and only when open.
 */
export function pveFightRows(snapshot: Snapshot | null, names: Readonly<Record<string, string>> | null): PveFightRow[] {
	const fights = [snapshot?.currentFight, ...listOf<PveFight>(snapshot?.fights)];
	return fights
		.filter((f): f is PveFight => asRecord(f) !== null && f!.instanced !== true && typeof f!.startedAt === 'number')
		.map((f) => {
			let mob: string | null = null;
			return {
				startedAt: f.startedAt!,
				get mob() {
					return (mob ??= mobName(typeof f.mainTarget?.name === 'string' ? f.mainTarget.name : '', names));
				},
				durationS: count(f.durationS),
				kills: count(f.kills),
				died: f.died === true,
				fame: count(f.fame),
				fameCredits: count(f.fameCredits)
			};
		});
}
