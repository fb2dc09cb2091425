/** Small helpers over numbers and lists. */

/** The unique values of a list in first-seen order. */
export function unique<T>(values: Iterable<T>): T[] {
	return [...new Set(values)];
}

export function numberOr0(value: unknown): number {
	return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

export function nonNegative(value: unknown): number {
	return Math.max(0, numberOr0(value));
}

export function sumBy<T>(items: readonly T[], pick: (item: T) => unknown): number {
	return items.reduce((sum, item) => sum + numberOr0(pick(item)), 0);
}

/** The mean of the positive values; 0 when there are none. */
export function meanOfPositive(values: readonly number[]): number {
	const positive = values.filter((v) => typeof v === 'number' && v > 0);
	return positive.length ? positive.reduce((a, b) => a + b, 0) / positive.length : 0;
}
