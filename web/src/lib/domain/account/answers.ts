/**
 * The shapes of the account API's answers that its resources share: a row, a page of a list and the
 * signed-in user. A resource reads its own data out of a row where it is kept.
 */
import * as v from 'valibot';
import { anyObject, readOr, readOrNull } from '$lib/platform/schemas';
import type { Row } from './client';

/** A row as the server answers it: any object (its version comes from the ETag where it has none). */
export const readRow = (body: unknown): Row | null => readOrNull(anyObject, body) as Row | null;

/** The row's data: everything but its id and version. */
export function rowData(row: unknown): Record<string, unknown> {
	const { id: _id, version: _version, ...data } = row as Record<string, unknown>;
	return data;
}

/** The id of a row as the collections key it. */
export const rowId = (row: unknown): string => String((row as { id?: unknown }).id);

const listPageSchema = v.object({
	items: v.array(v.unknown()),
	/** Anything but a cursor ends the list. */
	next: v.fallback(v.nullable(v.string()), null)
});
export type ListPageAnswer = v.InferOutput<typeof listPageSchema>;

/** A page of a list, or null when the answer has no list of items. */
export const readListPage = (body: unknown): ListPageAnswer | null => readOrNull(listPageSchema, body);

const lenientListPageSchema = v.object({
	items: v.fallback(v.array(v.unknown()), () => []),
	next: listPageSchema.entries.next
});

/** A page of a list where an answer without items counts as an empty last page. */
export const readListPageOrEmpty = (body: unknown): ListPageAnswer =>
	readOr(lenientListPageSchema, body, { items: [], next: null });

/** The user an answer names: a non-empty id and a name; an e-mail that is given must be text. */
export const userSchema = v.pipe(
	v.object({ id: v.pipe(v.string(), v.nonEmpty()), email: v.nullish(v.string()), name: v.string() }),
	v.transform(({ id, email, name }) => ({ id, email: email ?? null, name }))
);
export type User = v.InferOutput<typeof userSchema>;

export const readUser = (value: unknown): User | null => readOrNull(userSchema, value);
