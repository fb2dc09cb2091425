/** Whose rows a live page shows: the viewer built from the snapshot, and the page's target. */
import type { LiveTarget } from './settings';
import type { Snapshot } from './snapshot';

export interface Viewer {
	me: string;
	guild: string | null;
	alliance: string | null;
	party: Set<string>;
}

export const normaliseName = (name: unknown) => (typeof name === 'string' ? name.trim().toLowerCase() : '');
const nonEmpty = (text: unknown) => (typeof text === 'string' && text !== '' ? text : null);

export function buildViewer(snapshot: Snapshot | null, trackedCharacter: string): Viewer {
	const session = snapshot?.session;
	const player = normaliseName(session?.player);
	const party = new Set<string>();
	for (const name of Array.isArray(snapshot?.party) ? snapshot.party : []) {
		const n = normaliseName(name);
		if (n) party.add(n);
	}
	return {
		me: player || normaliseName(trackedCharacter),
		guild: nonEmpty(session?.guild),
		alliance: nonEmpty(session?.alliance),
		party
	};
}

/** Whether two viewers follow the same rows. */
export function sameViewer(a: Viewer, b: Viewer): boolean {
	if (a.me !== b.me || a.guild !== b.guild || a.alliance !== b.alliance || a.party.size !== b.party.size) return false;
	for (const name of a.party) if (!b.party.has(name)) return false;
	return true;
}

export interface NamedRow {
	name: unknown;
	guild?: unknown;
	alliance?: unknown;
}

const isMe = (viewer: Viewer, row: NamedRow) => viewer.me !== '' && normaliseName(row.name) === viewer.me;

export function matchesTarget(viewer: Viewer, target: LiveTarget | string, row: NamedRow): boolean {
	// Every row of every snapshot passes through here: the name is normalised only for a target that needs it.
	switch (target) {
		case 'me':
			return isMe(viewer, row);
		case 'party':
			return isMe(viewer, row) || viewer.party.has(normaliseName(row.name));
		case 'guild':
			return (viewer.guild !== null && row.guild === viewer.guild) || isMe(viewer, row);
		case 'alliance':
			return (viewer.alliance !== null && row.alliance === viewer.alliance) || isMe(viewer, row);
		default:
			return true;
	}
}

/** Distinct non-empty names among the party and the player. */
export function groupSize(viewer: Viewer): number {
	const names = new Set(viewer.party);
	if (viewer.me) names.add(viewer.me);
	return names.size;
}
