/** The quality model: craft roll chances, reroll transitions and the expected cost of reaching a quality. */
import { QUALITIES, type Quality } from '$lib/domain/game-data/item-ids';
import { SILVER_FACTOR } from './fees';
import { ceilUnits, num } from './numbers';

export { QUALITIES, type Quality };
/** A quality by name or index (0 = normal); anything else is an unknown quality. */
export type QualityRef = Quality | number | (string & {});

export const CRAFT_ROLL: readonly number[] = [0.689, 0.25, 0.05, 0.01, 0.001];
/** Reroll transition chances from each quality below masterpiece, by destination quality. */
export const REROLL_TRANSITIONS: readonly (readonly number[])[] = [
	[0, 0.8, 0.15, 0.0495, 0.0005],
	[0, 0.3, 0.6, 0.09925, 0.00075],
	[0, 0, 0.5, 0.499, 0.001],
	[0, 0, 0, 0.995, 0.005]
];
export const REROLL_COST_MODIFIER: readonly number[] = [4.4, 5.5, 6.6, 27.5];
export const FOCUS_QUALITY_POINTS = 50;
export const ITEM_POWER_BY_QUALITY: readonly number[] = [0, 20, 40, 60, 100];

const indexOf = (q: QualityRef | undefined): number => {
	if (typeof q === 'number') return Number.isInteger(q) && q >= 0 && q < QUALITIES.length ? q : -1;
	return QUALITIES.indexOf(q as Quality);
};

/** The chance of each quality for a craft with these quality points. */
export function qualityDistribution(qualityPoints: number): number[] {
	const a = 1 + Math.max(0, num(qualityPoints)) / 100;
	const o = Math.floor(a);
	const s = a - o;
	const atLeast = [1];
	let r = 0;
	for (let k = 1; k < QUALITIES.length; k++) {
		r += CRAFT_ROLL[k - 1];
		atLeast.push(1 - r ** o * (1 - s) - s * r ** (o + 1));
	}
	return atLeast.map((p, k) => p - (k + 1 < atLeast.length ? atLeast[k + 1] : 0));
}

/** Silver of one reroll at a quality. */
export function rerollCost(itemValue: number, quality: number): number {
	const modifier = REROLL_COST_MODIFIER[quality];
	if (modifier === undefined) return 0;
	return Math.max(0, ceilUnits(num(itemValue) * modifier * SILVER_FACTOR));
}

/** Expected cost from each quality to reach the target, each attempt at q costing cost(q). */
function expectedToTarget(target: number, cost: (q: number) => number): number[] {
	const expected = new Array<number>(QUALITIES.length).fill(0);
	for (let q = target - 1; q >= 0; q--) {
		const chances = REROLL_TRANSITIONS[q];
		const stay = chances[q];
		let move = 0;
		for (let d = 0; d < chances.length; d++) if (d !== q && d < target) move += chances[d] * expected[d];
		expected[q] = stay < 1 ? (cost(q) + move) / (1 - stay) : 0;
	}
	return expected;
}

export interface RerollExpectation {
	distribution: number[];
	costsByQuality: number[];
	avgRerollCost: number;
}

export function rerollExpectation(input: {
	targetQuality: QualityRef;
	itemValue: number;
	qualityBonus?: number;
}): RerollExpectation {
	const distribution = qualityDistribution(num(input.qualityBonus));
	const target = indexOf(input.targetQuality);
	if (target <= 0) return { distribution, costsByQuality: new Array(QUALITIES.length).fill(0), avgRerollCost: 0 };
	const costsByQuality = expectedToTarget(target, (q) => rerollCost(input.itemValue, q));
	const avgRerollCost = distribution.reduce((sum, p, q) => sum + p * costsByQuality[q], 0);
	return { distribution, costsByQuality, avgRerollCost };
}

export function rerollFromTo(input: {
	currentQuality: QualityRef;
	targetQuality: QualityRef;
	itemValue: number;
	stationFeePct?: number;
}): { costPerAttempt: number; expectedAttempts: number; expectedCost: number } {
	const current = indexOf(input.currentQuality);
	const target = indexOf(input.targetQuality);
	if (current < 0 || target < 0 || current >= target)
		return { costPerAttempt: 0, expectedAttempts: 0, expectedCost: 0 };
	const fee = 1 + Math.max(0, num(input.stationFeePct)) / 100;
	return {
		costPerAttempt: rerollCost(input.itemValue, current) * fee,
		expectedAttempts: expectedToTarget(target, () => 1)[current],
		expectedCost: expectedToTarget(target, (q) => rerollCost(input.itemValue, q))[current] * fee
	};
}
