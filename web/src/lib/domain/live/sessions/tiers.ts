/**
 * A saved segment's figures split by the tier of the zones they were made in. Per-zone counters go to
 * their zone's tier; the split is then made to add up to the segment's own totals, so a counter the zones
 * do not fully account for still shows where most of the time was spent.
 */
import { count, type KeyedRow, type SessionSummary } from './summary';

export const TIER_COUNTERS = [
	'durationS',
	'fame',
	'fameCredits',
	'gatherFame',
	'silver',
	'kills',
	'deaths',
	'damageDone',
	'might',
	'favor',
	'standing',
	'lootUnits'
] as const;
export type TierCounter = (typeof TIER_COUNTERS)[number];
export type TierKey = number | null | 'mixed';
export type TierRow = { tier: TierKey } & Record<TierCounter, number>;

export const MAX_TIERS = 50;

/** The tier of a zone by its id or name, or null when unknown. */
export type ZoneTier = (zone: string) => number | null;

/** What the split reads of a segment: its summary and the player's own pickups. */
export interface TierInput {
	summary: Pick<SessionSummary, 'zones' | 'countersByZone' | 'conquerorByZone' | 'standingByZone'> &
		Partial<Record<TierCounter, number>>;
	ownPickups: readonly { quantity: number; silver: boolean; zone?: string }[];
}

const emptyRow = (tier: TierKey): TierRow => ({
	tier,
	...(Object.fromEntries(TIER_COUNTERS.map((c) => [c, 0])) as Record<TierCounter, number>)
});

const validTier = (tier: number | null): number | null =>
	tier !== null && Number.isInteger(tier) && tier >= 1 && tier <= 8 ? tier : null;

export function splitByTier(input: TierInput, tierOf: ZoneTier): TierRow[] {
	const { summary } = input;
	const rows = new Map<TierKey, TierRow>();
	const rowOf = (tier: TierKey) => {
		let row = rows.get(tier);
		if (!row) rows.set(tier, (row = emptyRow(tier)));
		return row;
	};
	const zoneTier = (zone: unknown) => (typeof zone === 'string' ? validTier(tierOf(zone)) : null);
	const add = (list: readonly KeyedRow[], fields: [TierCounter, string][]) => {
		for (const r of list) {
			const row = rowOf(zoneTier(r.zone));
			for (const [counter, field] of fields) row[counter] += count(r[field]);
		}
	};
	const lootUnits = input.ownPickups.filter((p) => !p.silver).reduce((sum, p) => sum + count(p.quantity), 0);
	const totals = {
		...(Object.fromEntries(TIER_COUNTERS.map((c) => [c, count(summary[c])])) as Record<TierCounter, number>),
		lootUnits
	};

	if (summary.countersByZone.length) {
		add(summary.countersByZone, [
			['durationS', 'durationS'],
			['fame', 'fame'],
			['fameCredits', 'fameCredits'],
			['gatherFame', 'gatherFame'],
			['silver', 'silver'],
			['kills', 'kills'],
			['deaths', 'deaths'],
			['damageDone', 'damageDone']
		]);
		add(summary.conquerorByZone, [
			['might', 'might'],
			['favor', 'favor']
		]);
		add(summary.standingByZone, [['standing', 'standing']]);
		for (const p of input.ownPickups) if (!p.silver) rowOf(zoneTier(p.zone)).lootUnits += count(p.quantity);
	} else {
		// Without per-zone counters the whole segment goes to its tier: mixed when its zones differ.
		const tiers = new Set(summary.zones.map(zoneTier).filter((t): t is number => t !== null));
		rowOf(tiers.size > 1 ? 'mixed' : tiers.size === 1 ? [...tiers][0] : null);
	}

	const all = [...rows.values()];
	const byTime = [...all].sort((a, b) => b.durationS - a.durationS);
	for (const counter of TIER_COUNTERS) {
		let gap = totals[counter] - all.reduce((sum, row) => sum + row[counter], 0);
		if (gap > 0) byTime[0][counter] += gap;
		for (const row of byTime) {
			if (gap >= 0) break;
			const taken = Math.min(row[counter], -gap);
			row[counter] -= taken;
			gap += taken;
		}
	}
	const rank = (tier: TierKey) => (tier === null ? 9 : tier === 'mixed' ? 10 : tier);
	return all
		.filter((row) => TIER_COUNTERS.some((c) => row[c] > 0))
		.sort((a, b) => rank(a.tier) - rank(b.tier))
		.slice(0, MAX_TIERS);
}
