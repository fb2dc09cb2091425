/**
 * The pieces every schema of an outside shape is built from: the tab's and the device's stored records,
 * the account API's answers, the capture's snapshots and the shell's replies. A shape is declared once as a
 * schema and its type is inferred from it (`v.InferOutput`).
 *
 * Valibot rather than a larger validator: every schema and check is a function of its own, so the bundle
 * carries only those the schemas use (all of them together are about 13 KB minified, 3 KB gzipped, where
 * zod's method-chaining design brings most of the library along), which keeps the page within its weight;
 * it has no dependencies of its own, and a schema's type follows from it without a second declaration.
 */
import * as v from 'valibot';

/** Whether a value is an object and not an array (null is not an object here). */
export const isPlainObject = (value: unknown): value is Record<string, unknown> =>
	value !== null && typeof value === 'object' && !Array.isArray(value);

/** An object that is not an array, its keys unread. */
export const plainObject = v.custom<Record<string, unknown>>(isPlainObject);

/** Any object, arrays included, its keys unread: the laxest test a stored record ever had. */
export const anyObject = v.custom<Record<string, unknown>>((value) => !!value && typeof value === 'object');

/**
 * An object that is not an array, with `entries` read and every other key left out. (valibot's own object
 * schemas take arrays for objects.)
 */
export const plainObjectWith = <const E extends v.ObjectEntries>(entries: E) => v.pipe(plainObject, v.object(entries));

/**
 * An object that is not an array and whose `entries` check out, kept whole as it came (every key, in its
 * order): for stored rows that are checked for what the pages rely on and otherwise passed on untouched.
 * The entries only check; what they would make of a value is not used.
 */
export function plainObjectHaving<const E extends v.ObjectEntries>(entries: E) {
	const object = v.object(entries);
	return v.custom<Record<string, unknown> & v.InferOutput<typeof object>>(
		(value) => isPlainObject(value) && v.is(object, value)
	);
}

/**
 * A lenient record: each entry falls back on its own, and a value that is not an object (`accepts` says
 * which are) or a missing one reads as an empty one does, so a stored record never fails as a whole.
 */
export function lenientObject<const E extends v.ObjectEntries>(entries: E, accepts = anyObject) {
	const object = v.object(entries);
	return v.fallback(
		v.pipe(
			v.fallback(accepts, () => ({})),
			object
		),
		() => v.parse(object, {})
	);
}

/** The value as `schema` reads it, or null when it does not fit (the value null included). */
export const orNull = <S extends v.GenericSchema>(schema: S) => v.fallback(v.nullable(schema), null);

/** A list of the items that `item` reads, in order; the others are left out. */
export function listOfValid<S extends v.GenericSchema>(item: S) {
	return v.pipe(
		v.array(v.unknown()),
		v.transform((list) => {
			const out: v.InferOutput<S>[] = [];
			for (const value of list) {
				const read = v.safeParse(item, value);
				if (read.success) out.push(read.output);
			}
			return out;
		})
	);
}

/** A map of the entries whose value `item` reads; the others are left out. */
export function mapOfValid<S extends v.GenericSchema>(item: S) {
	return v.pipe(
		plainObject,
		v.transform((map) => {
			const out: Record<string, v.InferOutput<S>> = {};
			for (const [key, value] of Object.entries(map)) {
				const read = v.safeParse(item, value);
				if (read.success) out[key] = read.output;
			}
			return out;
		})
	);
}

/** A number that is finite. */
export const finiteNumber = v.pipe(v.number(), v.finite());

/** A finite number brought into [lo, hi], or `fallback` when the value is not one. */
export const clampedNumber = (lo: number, hi: number, fallback: number) =>
	v.fallback(
		v.pipe(
			finiteNumber,
			v.transform((x) => Math.min(hi, Math.max(lo, x)))
		),
		fallback
	);

/** A whole number that is safe and not negative: counts, versions and times in milliseconds. */
export const wholeNumber = v.pipe(v.number(), v.safeInteger(), v.minValue(0));

/** A string with at least one character. */
export const nonEmptyString = v.pipe(v.string(), v.nonEmpty());

/** The value as `schema` reads it, or `fallback` when it does not fit. */
export function readOr<S extends v.GenericSchema, F>(schema: S, value: unknown, fallback: F): v.InferOutput<S> | F {
	const result = v.safeParse(schema, value);
	return result.success ? result.output : fallback;
}

/** The value as `schema` reads it, or null when it does not fit. */
export const readOrNull = <S extends v.GenericSchema>(schema: S, value: unknown): v.InferOutput<S> | null =>
	readOr(schema, value, null);

/** The object, or null when the value is not a plain object. */
export const objectOrNull = (value: unknown): Record<string, unknown> | null => (isPlainObject(value) ? value : null);

/** The object, or an empty one when the value is not a plain object: for lenient readers of stored settings. */
export const objectOrEmpty = (value: unknown): Record<string, unknown> => (isPlainObject(value) ? value : {});
