/** Number rules every production figure follows: what is not a number counts as 0, a zero denominator gives
 * 0, and rounding to whole units forgives the last bits of floating-point error. */

/** A finite number, else 0 (NaN, infinities, strings and absent values count as 0). */
export function num(value: unknown): number {
	return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/** A quantity: a finite number of at least 1, else 1. */
export function qtyOf(value: unknown): number {
	return Math.max(1, typeof value === 'number' && Number.isFinite(value) ? value : 1);
}

/** a / b, or 0 when the denominator is not positive or either side is not a number. */
export function ratio(a: number, b: number): number {
	if (!(b > 0) || !Number.isFinite(b)) return 0;
	const r = a / b;
	return Number.isFinite(r) ? r : 0;
}

/** a / b in percent, under the same rules as `ratio`: a share of a denormal cost that overflows gives 0. */
export function percent(a: number, b: number): number {
	const r = ratio(a, b) * 100;
	return Number.isFinite(r) ? r : 0;
}

export const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

// A computed amount that is whole but for rounding error (2.9999999997) keeps its unit. The tolerance is
// fixed: one that grew with the value would swallow whole units of large amounts.
const SLACK = 1e-9;

// Adding 0 turns a -0 (the ceiling of a tiny negative) into 0, which prints without a sign.
export function floorUnits(x: number): number {
	return Math.floor(x + SLACK) + 0;
}

export function ceilUnits(x: number): number {
	return Math.ceil(x - SLACK) + 0;
}

/** Rounds to one decimal. */
export const oneDecimal = (x: number) => Math.round(x * 10) / 10;
