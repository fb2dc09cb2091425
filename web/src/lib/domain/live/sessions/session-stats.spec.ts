import { describe, expect, it } from 'vitest';
import { sessionTotals } from './session-stats.svelte';
import {
	closeCurrent,
	normaliseActive,
	readSavedSession,
	summaryOf,
	type ActiveSession,
	type SavedSession
} from './store.svelte';
import { emptySummary, summarySum, type SessionSummary } from './summary';

const T0 = 1_800_000_000_000;
const MIN = 60_000;

/** The totals as every segment, the one in progress closed with its whole detail, adds them up. */
function plainTotals(session: ActiveSession | SavedSession, now: number): SessionSummary {
	const segments = 'current' in session ? [...session.segments, closeCurrent(session, now)] : session.segments;
	return (
		segments.reduce<SessionSummary | null>((sum, segment) => summarySum(sum, summaryOf(segment)), null) ??
		emptySummary()
	);
}

const summaryFields = (summary: SessionSummary) =>
	Object.fromEntries(Object.keys(emptySummary()).map((key) => [key, summary[key as keyof SessionSummary]]));

const longName = 'Z'.repeat(200);
const zones = (scale: number) => ({
	countersByZone: [
		{ zone: 'Thetford', durationS: 60 * scale, fame: 100 * scale, silver: 5 * scale, kills: scale },
		// Two names that are one once cut to the kept length add up.
		{ zone: `${longName}a`, durationS: 10 * scale, fame: scale },
		{ zone: `${longName}b`, durationS: 5 * scale, fame: 2 * scale },
		...Array.from({ length: 210 }, (_, i) => ({ zone: `Zone ${i}`, durationS: i, fame: i * scale }))
	],
	conquerorByZone: [{ zone: 'Thetford', might: 4 * scale, favor: scale, durationS: 60 * scale }],
	standingByZone: [{ zone: 'Thetford', standing: 3 * scale, durationS: 60 * scale }],
	countersByActivity: [
		{ activity: 'pve', durationS: 50 * scale, fame: 90 * scale, silver: 4 * scale },
		{ activity: 'gathering', durationS: 10 * scale, gatherFame: 7 * scale }
	]
});
const summary = (scale: number, startedAt = T0) => ({
	startedAt,
	durationS: 60 * scale,
	fame: 100 * scale,
	silver: 5 * scale,
	might: 4 * scale,
	standing: 3 * scale,
	...zones(scale)
});
const meter = [
	{
		name: 'Aria',
		guild: null,
		alliance: null,
		weapon: null,
		damage: 900,
		healing: 0,
		combatS: 9,
		spells: { Slash: 500, Cleave: 300, Kick: 60, Stab: 40 },
		consumables: { Stew: 2 }
	}
];

describe('session totals', () => {
	const finished = { ...summary(1), startedAt: T0, endedAt: T0 + 10 * MIN, detail: { meter, ...zones(1) } };
	const current = {
		startedAt: T0 + 10 * MIN,
		base: summary(2),
		preview: summary(5),
		carried: summary(1),
		pausedMs: 30_000,
		detail: { meter, ...zones(3) }
	};
	const cases: [string, unknown][] = [
		['one segment in progress', { id: 's1', startedAt: T0, current }],
		['finished segments and one in progress', { id: 's1', startedAt: T0, segments: [finished, finished], current }],
		[
			'a paused segment in progress',
			{ id: 's1', startedAt: T0, segments: [finished], current, pausedAt: T0 + 12 * MIN }
		],
		[
			'a segment in progress without a snapshot yet',
			{ id: 's1', startedAt: T0, segments: [finished], current: { startedAt: T0 + 10 * MIN } }
		],
		['a session without a segment in progress', { id: 's1', startedAt: T0, segments: [finished] }]
	];
	it.each(cases)('add up as the segments closed with their whole detail do: %s', (_, raw) => {
		const session = normaliseActive(raw)!;
		const now = T0 + 15 * MIN;
		expect(summaryFields(sessionTotals(session, now))).toEqual(summaryFields(plainTotals(session, now)));
	});

	it('add up the segments of a saved session', () => {
		const saved = readSavedSession({
			id: 's2',
			startedAt: T0,
			endedAt: T0 + 20 * MIN,
			segments: [finished, { ...finished, startedAt: T0 + 10 * MIN, endedAt: T0 + 20 * MIN }]
		}) as SavedSession;
		expect(summaryFields(sessionTotals(saved, T0 + 30 * MIN))).toEqual(
			summaryFields(plainTotals(saved, T0 + 30 * MIN))
		);
		expect(sessionTotals(null, T0)).toEqual(emptySummary());
	});
});
