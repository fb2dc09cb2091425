import { describe, expect, it } from 'vitest';
import { journalSeen } from './journal-capture.svelte';

describe("the snapshot's journal summary", () => {
	const seen = { seenAt: 10, updatedAt: 8, player: 'Aria', completed: 3 };

	it('reads the summary and leaves out what it does not know', () => {
		expect(journalSeen({ ...seen, extra: true })).toEqual(seen);
	});

	it.each([
		['nothing', null],
		['a number', 4],
		['no read time', { ...seen, seenAt: undefined }],
		['a read time in text', { ...seen, seenAt: '10' }],
		['no change time', { ...seen, updatedAt: null }],
		['no player', { ...seen, player: 7 }]
	])('has none in %s', (_, raw) => expect(journalSeen(raw)).toBeNull());

	it('counts no entries done when the count is missing or not a number', () => {
		expect(journalSeen({ ...seen, completed: undefined })?.completed).toBe(0);
		expect(journalSeen({ ...seen, completed: 'x' })?.completed).toBe(0);
	});
});
