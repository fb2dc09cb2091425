/** Small helpers over numbers and lists. */

/** The unique values of a list in first-seen order. */
export function unique<T>(values: Iterable<T>): T[] {
	return [...new Set(values)];
}
