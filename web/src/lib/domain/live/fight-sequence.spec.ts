import { describe, expect, it } from 'vitest';
import { emptySequence, mergeSequence, readSequenceAnswer } from './fight-sequence';

describe('reading a fight sequence answer', () => {
	it.each([
		['no answer', undefined],
		['null', null],
		['a number', 7],
		['no fight id', { events: [] }],
		['a fight id in text', { fightId: '3', events: [] }],
		['events that are not a list', { fightId: 3, events: { 0: { seq: 1 } } }],
		['null events', { fightId: 3, events: null }]
	])('refuses %s', (_, answer) => expect(readSequenceAnswer(answer)).toBeNull());

	it('takes a fight id of null and an answer without events', () => {
		expect(readSequenceAnswer({ fightId: null })).toEqual({ fightId: null });
	});

	it('leaves out events without a sequence number and a drop count that is not a number', () => {
		const kept = { seq: 2, kind: 'hit', by: { name: 'A' } };
		const answer = readSequenceAnswer({
			fightId: 3,
			dropped: 'many',
			events: [null, { seq: '1' }, kept, 'x', { kind: 'no seq' }]
		});
		expect(answer).toEqual({ fightId: 3, dropped: undefined, events: [kept] });
		expect(answer?.events?.[0]).toBe(kept);
		expect(mergeSequence(emptySequence(3), answer!)).toEqual({ fightId: 3, dropped: 1, events: [kept] });
	});

	it('counts the dropped events the answer names when it brings none', () => {
		const answer = readSequenceAnswer({ fightId: 4, dropped: 12, events: [] })!;
		expect(mergeSequence(emptySequence(3), answer)).toEqual({ fightId: 4, dropped: 12, events: [] });
	});
});
