/**
 * Changes that a signed-in tab made while the server could not take them. Each waits in the tab's unsent
 * list, with the version of the server's row it was made on, until the account is adopted again; then it is
 * made on the server's row (carry-over). Several changes of one row while the server is away are one
 * change: the latest data on the first version, so each row is sent once, after the rows changed before it.
 */
import type { Counters } from './launch-counters';
import { keptCopy, readTabJson, UNSENT_KEY, writeTabJsonMakingRoom } from '$lib/platform/storage/tab-store';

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
	return (
		!!unit &&
		typeof unit === 'object' &&
		'base' in unit &&
		(typeof (unit as UnsentChange).base === 'number' || (unit as UnsentChange).base === null)
	);
}

/** Whether a unit of the unsent list holds only the progress counters of a launched craft, not the launch. */
export function isCountersOnly(unit: unknown): boolean {
	return !!unit && typeof unit === 'object' && !('data' in unit) && 'counters' in unit;
}

function unsentUnits(): unknown[] {
	const stored = readTabJson<unknown>(UNSENT_KEY, []);
	return Array.isArray(stored) ? [...stored] : [];
}

function indexOf(units: unknown[], resource: string, id: string): number {
	return units.findIndex((unit) => {
		const u = unit as { resource?: unknown; id?: unknown } | null;
		return !!u && u.resource === resource && u.id === id;
	});
}

/** Adds a change to the unsent list; false when the tab could not keep it. */
export function keepUnsentChange(change: UnsentChange): boolean {
	const units = unsentUnits();
	let base = change.base;
	let counters: unknown;
	const index = indexOf(units, change.resource, change.id);
	if (index >= 0) {
		const earlier = units[index];
		// A row still waiting to be carried in was never on the server: the change creates it.
		if (!isCountersOnly(earlier)) base = isUnsentChange(earlier) ? earlier.base : null;
		counters = (earlier as { counters?: unknown }).counters;
		units.splice(index, 1);
	}
	units.push({
		resource: change.resource,
		id: change.id,
		data: change.data,
		base,
		...(counters === undefined ? {} : { counters })
	});
	return writeTabJsonMakingRoom(UNSENT_KEY, units);
}

/**
 * The progress counters of a launched craft, changed while the server could not take them: once it is back
 * they are set to these values, after the launch itself when that waits too. Only the latest values wait.
 */
export function keepUnsentCounters(id: string, counters: Counters): boolean {
	const units = unsentUnits();
	const index = indexOf(units, 'launched-crafts', id);
	if (index >= 0) units[index] = { ...(units[index] as object), counters };
	else units.push({ resource: 'launched-crafts', id, counters });
	return writeTabJsonMakingRoom(UNSENT_KEY, units);
}

/**
 * A change made while signed out on the copy an account left on the device. Edited and new rows are found in
 * the copy itself at the next sign-in, but a removed row is gone from it: the removal of one of the account's
 * rows (one with a server version) waits in the unsent list instead, so that the account's next sign-in
 * removes it on the server too. A later change of a row already waiting there updates it, so that the
 * latest change is the one sent. Without a kept copy nothing is kept; false when the tab could not keep it.
 */
export function keepSignedOutChange(change: UnsentChange): boolean {
	if (keptCopy() === null) return true;
	const waiting = indexOf(unsentUnits(), change.resource, change.id) >= 0;
	if (!waiting && (change.data !== null || change.base === null)) return true;
	return keepUnsentChange(change);
}
