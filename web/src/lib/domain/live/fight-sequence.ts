/** The event sequence of one PvP fight, fetched in pieces after the last sequence number held. */
export const SEQUENCE_LIMIT = 5000;

export interface SequenceEvent {
	seq: number;
	[key: string]: unknown;
}

export interface FightSequence {
	fightId: number | null;
	dropped: number;
	events: SequenceEvent[];
}

export const emptySequence = (fightId: number | null): FightSequence => ({ fightId, dropped: 0, events: [] });

export interface SequenceAnswer {
	fightId: number | null;
	dropped?: number;
	events?: SequenceEvent[];
}

export function isSequenceAnswer(value: unknown): value is SequenceAnswer {
	if (value === null || typeof value !== 'object') return false;
	const answer = value as Record<string, unknown>;
	return (
		(answer.fightId === null || typeof answer.fightId === 'number') &&
		(answer.events === undefined || Array.isArray(answer.events))
	);
}

/** The `after` argument of the next request: the last sequence number held, 0 before any. */
export function lastSeq(sequence: FightSequence): number {
	return sequence.events.length ? sequence.events[sequence.events.length - 1].seq : 0;
}

/**
 * Appends what follows on without a gap; a gap or another fight replaces the held events. Events at or
 * below the last held number (a repeated answer) are never added twice.
 */
export function mergeSequence(held: FightSequence, answer: SequenceAnswer): FightSequence {
	const incoming = (answer.events ?? []).filter(
		(e) => e !== null && typeof e === 'object' && typeof e.seq === 'number'
	);
	const last = lastSeq(held);
	let events: SequenceEvent[];
	if (answer.fightId === held.fightId && (incoming.length === 0 || incoming[0].seq <= last + 1)) {
		const added = incoming.filter((e) => e.seq > last);
		if (added.length === 0) return held;
		events = held.events.concat(added);
	} else {
		events = incoming;
	}
	events = events.slice(-SEQUENCE_LIMIT);
	const dropped = events.length ? events[0].seq - 1 : typeof answer.dropped === 'number' ? answer.dropped : 0;
	return { fightId: answer.fightId, dropped, events };
}
