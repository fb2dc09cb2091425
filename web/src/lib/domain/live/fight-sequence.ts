/** The event sequence of one PvP fight, fetched in pieces after the last sequence number held. */
import * as v from 'valibot';
import { readOrNull } from '$lib/platform/schemas';

export const SEQUENCE_LIMIT = 5000;

const sequenceEventSchema = v.looseObject({ seq: v.number() });
export type SequenceEvent = v.InferOutput<typeof sequenceEventSchema>;

/** The shell's answer to a sequence request. */
const sequenceAnswerSchema = v.looseObject({
	fightId: v.nullable(v.number()),
	/** How many events before the first were dropped; anything but a number counts as none. */
	dropped: v.fallback(v.optional(v.number()), undefined),
	/** The events in order; one without a sequence number is left out (and kept as it came otherwise). */
	events: v.optional(
		v.pipe(
			v.array(v.unknown()),
			v.transform((list) => list.filter((e): e is SequenceEvent => v.is(sequenceEventSchema, e)))
		)
	)
});
export type SequenceAnswer = v.InferOutput<typeof sequenceAnswerSchema>;

/** The answer, or null when it has no fight id (a number or null) or its events are not a list. */
export const readSequenceAnswer = (value: unknown): SequenceAnswer | null => readOrNull(sequenceAnswerSchema, value);

export interface FightSequence {
	fightId: number | null;
	dropped: number;
	events: SequenceEvent[];
}

export const emptySequence = (fightId: number | null): FightSequence => ({ fightId, dropped: 0, events: [] });

/** The `after` argument of the next request: the last sequence number held, 0 before any. */
export function lastSeq(sequence: FightSequence): number {
	return sequence.events.length ? sequence.events[sequence.events.length - 1].seq : 0;
}

/**
 * Appends what follows on without a gap; a gap or another fight replaces the held events. Events at or
 * below the last held number (a repeated answer) are never added twice.
 */
export function mergeSequence(held: FightSequence, answer: SequenceAnswer): FightSequence {
	const incoming = answer.events ?? [];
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
	const dropped = events.length ? events[0].seq - 1 : (answer.dropped ?? 0);
	return { fightId: answer.fightId, dropped, events };
}
