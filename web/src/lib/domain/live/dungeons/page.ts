/**
 * What the dungeons page shows of the runs: the session's runs with their loot grouped and valued, a run's
 * meter as the PvE page draws it, and the page figures over the instanced PvP fights.
 */
import { lootGroups, lootTotals, type LootGroup } from '../loot-groups';
import { perHour } from '../sessions/stats';
import { asRecord, listOf, type Pickup, type Snapshot } from '../snapshot';
import type { LiveTarget } from '../settings';
import { matchesTarget, type Viewer } from '../viewer';
import { runKind, type DungeonRun, type RunMeterRow } from './runs';
import { instancedByRules } from './zones';

export interface LootDetail {
	items: { key: string; name: string; quantity: number; unitPrice: number | null; value: number | null }[];
	silver: number;
	value: number;
	total: number;
}

export interface SessionRun {
	run: DungeonRun;
	kind: string;
	groups: LootGroup[];
	lootValue: number;
	lootDetail: LootDetail;
}

export type UnitPrice = (marketId: string) => number | null;

/** A run's loot rows as pickups, so the page groups them like every other live table. */
export function runPickups(run: DungeonRun): Pickup[] {
	return run.loot.map((row) => ({
		looter: row.looter,
		looterGuild: row.looterGuild,
		looterAlliance: row.looterAlliance,
		itemId: row.itemId,
		name: row.name,
		quantity: row.quantity,
		silver: row.silver,
		from: row.sources[0]?.name,
		source: row.sources[0]?.kind === 'none' ? undefined : row.sources[0]?.kind,
		instanced: true,
		at: run.startedAt
	}));
}

/** A run's loot of the target's players, grouped by looter, with the value of its items. */
export function runLoot(
	run: DungeonRun,
	viewer: Viewer,
	target: LiveTarget | string,
	unitPrice: UnitPrice
): { groups: LootGroup[]; detail: LootDetail } {
	const pickups = runPickups(run).filter((p) =>
		matchesTarget(viewer, target, { name: p.looter, guild: p.looterGuild, alliance: p.looterAlliance })
	);
	const groups = lootGroups(pickups, unitPrice);
	const items = new Map<string, LootDetail['items'][number]>();
	for (const group of groups) {
		for (const item of group.items) {
			const kept = items.get(item.key) ?? {
				key: item.key,
				name: item.name,
				quantity: 0,
				unitPrice: item.marketId ? unitPrice(item.marketId) : null,
				value: null
			};
			kept.quantity += item.quantity;
			kept.value = kept.unitPrice === null ? null : kept.unitPrice * kept.quantity;
			items.set(item.key, kept);
		}
	}
	const totals = lootTotals(groups, run.durationS);
	return {
		groups,
		detail: { items: [...items.values()], silver: totals.silver, value: totals.value, total: totals.total }
	};
}

/**
 * The figures a run's share picture carries: the token is the larger of the run's favor and the tokens the
 * player picked up, the reputation the largest of might and the two standings.
 */
export function runShareFigures(run: DungeonRun, me: string, lootValue: number) {
	const own = me.trim().toLowerCase();
	const tokens = run.loot
		.filter((r) => r.looter.trim().toLowerCase() === own && r.itemId && /TOKEN/i.test(r.itemId))
		.reduce((sum, r) => sum + r.quantity, 0);
	return {
		silver: run.silver,
		fame: run.fame,
		fameCredits: run.fameCredits,
		kills: run.kills,
		deaths: run.deaths,
		token: Math.max(run.favor, tokens, 0),
		reputation: Math.max(run.might, run.standing, run.smugglersStanding, 0),
		lootValue
	};
}

/** The finished runs of the shown session, none when the session's dungeons page was removed. */
export function sessionRuns(
	history: readonly DungeonRun[],
	options: { since: number | null; removed: boolean; viewer: Viewer; target: LiveTarget | string; unitPrice: UnitPrice }
): SessionRun[] {
	if (options.removed || options.since === null) return [];
	return history
		.filter((run) => run.startedAt >= options.since!)
		.map((run) => {
			const { groups, detail } = runLoot(run, options.viewer, options.target, options.unitPrice);
			return { run, kind: runKind(run), groups, lootValue: detail.value, lootDetail: detail };
		});
}

export interface RunMeterLine extends RunMeterRow {
	dps: number;
	share: number;
	lead: number;
}

/** The run's meter: DPS over the run's time, each row's share of the damage and its lead over the largest. */
export function runMeter(rows: readonly RunMeterRow[], durationS: number): RunMeterLine[] {
	const total = rows.reduce((s, r) => s + r.damage, 0);
	const top = Math.max(0, ...rows.map((r) => r.damage));
	return [...rows]
		.sort((a, b) => b.damage - a.damage)
		.map((r) => ({
			...r,
			dps: durationS > 0 ? r.damage / durationS : 0,
			share: total > 0 ? r.damage / total : 0,
			lead: top > 0 ? r.damage / top : 0
		}));
}

export interface DungeonPageFigures {
	pvpFame: number;
	kills: number;
	deaths: number;
	lootValue: number;
	lootPerHour: number | null;
}

/** PvP fame, kills and deaths of the instanced fights (by the zone-id rules alone), and the runs' loot per hour. */
export function pageFigures(snapshot: Snapshot | null, runs: readonly SessionRun[]): DungeonPageFigures {
	let pvpFame = 0;
	let kills = 0;
	let deaths = 0;
	for (const fight of listOf<unknown>(snapshot?.pvpFights).map(asRecord)) {
		if (!fight || instancedByRules(fight.zone) !== true) continue;
		pvpFame += positive(fight.fame);
		kills += positive(fight.kills);
		deaths += positive(fight.deaths);
	}
	const lootValue = runs.reduce((s, r) => s + r.lootValue, 0);
	const seconds = runs.reduce((s, r) => s + r.run.durationS, 0);
	return { pvpFame, kills, deaths, lootValue, lootPerHour: lootValue > 0 ? perHour(lootValue, seconds) : null };
}

const positive = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0);
