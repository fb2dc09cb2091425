/**
 * Changes that a signed-in tab made while the server could not take them. Each waits in the tab's unsent
 * list, with the version of the server's row it was made on, until the account is adopted again; then it is
 * made on the server's row (carry-over). Several changes of one row while the server is away are one
 * change: the latest data on the first version, so each row is sent once, after the rows changed before it.
 */
import { readTabJson, UNSENT_KEY, writeTabJsonMakingRoom } from './tab-store';

export interface UnsentChange {
	resource: string;
	id: string;
	/** The row's new data, or null when it was removed. */
	data: unknown;
	/** The version of the server's row the change was made on; null when the server had no such row. */
	base: number | null;
}

/** Whether a unit of the unsent list is a change of a row (rather than a row to carry into the account). */
export function isUnsentChange(unit: unknown): unit is UnsentChange {
	return !!unit && typeof unit === 'object' && 'base' in unit && (typeof (unit as UnsentChange).base === 'number' || (unit as UnsentChange).base === null);
}

/** Adds a change to the unsent list; false when the tab could not keep it. */
export function keepUnsentChange(change: UnsentChange): boolean {
	const stored = readTabJson<unknown>(UNSENT_KEY, []);
	const units: unknown[] = Array.isArray(stored) ? [...stored] : [];
	let base = change.base;
	const index = units.findIndex((unit) => {
		const u = unit as { resource?: unknown; id?: unknown } | null;
		return !!u && u.resource === change.resource && u.id === change.id;
	});
	if (index >= 0) {
		const earlier = units[index];
		// A row still waiting to be carried in was never on the server: the change creates it.
		base = isUnsentChange(earlier) ? earlier.base : null;
		units.splice(index, 1);
	}
	units.push({ resource: change.resource, id: change.id, data: change.data, base });
	return writeTabJsonMakingRoom(UNSENT_KEY, units);
}
