/** The activity feed: batched entries, the joined list, the tracked character and the feed filter. */
import { normaliseName } from './viewer';
import { asRecord, type Snapshot } from './snapshot';

export const FEED_LIMIT = 300;
export const JOINED_LIMIT = 50;

export interface GameEvent {
	type: string;
	at?: number;
	[key: string]: unknown;
}

export interface FeedEntry {
	event: GameEvent;
	text: string;
	at: number;
}

/** Feed entries of one `feed` message: only object items count; a missing time takes the page clock. */
export function feedEntries(events: unknown, now: number): FeedEntry[] {
	const out: FeedEntry[] = [];
	if (!Array.isArray(events)) return out;
	for (const item of events) {
		const record = asRecord(item);
		if (!record) continue;
		const event = (asRecord(record.event) ?? {}) as GameEvent;
		out.push({
			event,
			text: typeof record.text === 'string' ? record.text : '',
			at: typeof event.at === 'number' ? event.at : now
		});
	}
	return out;
}

/** The batch in front of the feed, newest first, cut to the feed's length. */
export function prependBatch(feed: readonly FeedEntry[], batch: readonly FeedEntry[]): FeedEntry[] {
	return [...batch].reverse().concat(feed).slice(0, FEED_LIMIT);
}

export function appendJoined(joined: readonly GameEvent[], batch: readonly FeedEntry[]): GameEvent[] {
	const added = batch.filter((entry) => entry.event.type === 'joined').map((entry) => entry.event);
	// A batch without a zone change keeps the list as it is, and what is made of it stays.
	if (added.length === 0) return joined as GameEvent[];
	return joined.concat(added).slice(-JOINED_LIMIT);
}

export interface TrackedCharacter {
	name: string;
	id: number | null;
}

export function trackCharacter(
	setting: string,
	joined: readonly GameEvent[],
	snapshot: Snapshot | null
): TrackedCharacter {
	const name = normaliseName(setting);
	let id: number | null = null;
	if (!name) return { name, id };
	for (const event of joined) {
		if (normaliseName(event.name) === name && typeof event.playerId === 'number') id = event.playerId;
	}
	if (id === null) {
		const row = (Array.isArray(snapshot?.damageMeter) ? snapshot.damageMeter : []).find((r) => {
			const source = r?.source;
			return (
				source?.kind === 'player' &&
				typeof source.id === 'number' &&
				source.id > 0 &&
				normaliseName(source.name) === name
			);
		});
		if (row) id = row.source!.id!;
	}
	return { name, id };
}

export function feedShows(entry: FeedEntry, tracked: TrackedCharacter): boolean {
	if (!tracked.name) return true;
	const event = entry.event;
	const idIs = (value: unknown) => tracked.id !== null && value === tracked.id;
	switch (event.type) {
		case 'joined':
			return normaliseName(event.name) === tracked.name;
		case 'chat':
			return normaliseName(event.sender) === tracked.name;
		case 'lootBag':
			return normaliseName(event.owner) === tracked.name;
		case 'harvested':
			return idIs(event.harvester);
		case 'fameGained':
		case 'silverTaken':
			return idIs(event.player);
		case 'marketOrders':
			return true;
		default:
			return false;
	}
}
