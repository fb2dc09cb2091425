import { describe, expect, it } from 'vitest';
import {
	closeRun,
	closeSegment,
	isEmptySession,
	newSegment,
	applySnapshotSummary,
	skipReason,
	splitRounded,
	type SegmentContent
} from './segment';
import { normaliseSummary, summaryDifference } from './summary';

const run = (startedAt: number, fame: number, extra: Record<string, unknown> = {}) =>
	normaliseSummary({ startedAt, fame, ...extra });
const snapshot = (startedAt: number, fame: number, session: Record<string, unknown> = {}) => ({
	session: { startedAt, lastAt: startedAt + 1000, fameGained: fame, ...session }
});
const noContent: SegmentContent = { meterRows: 0, lootRows: 0, nonSilverPickups: 0, pvpFights: 0, harvestUnits: 0 };

describe('summary difference', () => {
	it('subtracts a baseline of the same run, never below 0, and keeps only positive per-key gains', () => {
		const base = run(1, 100, {
			silver: 50,
			harvest: { T4_ORE: 3, T4_WOOD: 2 },
			countersByZone: [{ zone: 'A', fame: 10, kills: 1 }]
		});
		const later = run(1, 160, {
			silver: 40,
			harvest: { T4_ORE: 5, T4_WOOD: 2 },
			countersByZone: [
				{ zone: 'A', fame: 30, kills: 1 },
				{ zone: 'B', fame: 4 }
			]
		});
		const d = summaryDifference(later, base);
		expect(d.fame).toBe(60);
		expect(d.silver).toBe(0);
		expect(d.harvest).toEqual({ T4_ORE: 2 });
		expect(d.countersByZone).toEqual([
			{ zone: 'A', fame: 20, kills: 0 },
			{ zone: 'B', fame: 4 }
		]);
		expect(summaryDifference(run(2, 30), base).fame).toBe(30);
	});
});

describe('segments', () => {
	it('does not count a restarted capture twice: the stop summary is carried, the new run starts from zero', () => {
		let segment = newSegment(1000, run(1, 100));
		segment = applySnapshotSummary(segment, snapshot(1, 150), false);
		segment = closeRun(segment, run(1, 170));
		// The old run's last snapshot arriving after the stop changes nothing.
		segment = applySnapshotSummary(segment, snapshot(1, 170), false);
		expect(segment.preview).toBeNull();
		segment = closeRun(segment, null);
		segment = applySnapshotSummary(segment, snapshot(5000, 25, { zoneName: 'Lymhurst' }), false);
		const closed = closeSegment(segment, 9000, null);
		expect(closed.fame).toBe(70 + 25);
		expect(closed.zones).toEqual(['Lymhurst']);
		expect(closed.durationS).toBe(8);
	});

	it('ends a paused segment where it was paused and takes paused time off', () => {
		const segment = { ...newSegment(1000, null), pausedMs: 2000 };
		const closed = closeSegment(segment, 20_000, 11_000);
		expect(closed.endedAt).toBe(11_000);
		expect(closed.durationS).toBe(8);
		expect(closed.pausedS).toBe(2);
		expect(closeSegment(segment, 500, null).durationS).toBe(0);
	});

	it('takes the best DPS of fights started in the segment only', () => {
		const snap = {
			...snapshot(1, 0),
			currentFight: { startedAt: 1500, dps: 80 },
			fights: [
				{ startedAt: 500, dps: 900 },
				{ startedAt: 1200, dps: 120 }
			]
		};
		expect(applySnapshotSummary(newSegment(1000, null), snap, false).bestDps).toBe(120);
		expect(applySnapshotSummary(newSegment(1000, null), snap, true).bestDps).toBe(0);
	});
});

describe('save filters', () => {
	const filters = { minMinutes: 0 as const, skipSilverOnly: true, skipFameOnly: true };
	const segment = (minutes: number, values: Record<string, unknown>, content: Partial<SegmentContent> = {}) => ({
		summary: {
			...closeSegment(newSegment(0, null), minutes * 60_000, null),
			...normaliseSummary(values),
			durationS: minutes * 60,
			startedAt: 0,
			endedAt: minutes * 60_000,
			pausedS: 0
		},
		content: { ...noContent, ...content }
	});

	it.each([
		['silver only', [segment(10, { silver: 500 })], filters, 'silverOnly'],
		['silver only, kept when allowed', [segment(10, { silver: 500 })], { ...filters, skipSilverOnly: false }, null],
		['fame only', [segment(10, { fame: 500 })], filters, 'fameOnly'],
		['a pickup of an item counts as play', [segment(10, { silver: 5 }, { nonSilverPickups: 1 })], filters, null],
		[
			'4 minutes under a 5-minute minimum, whatever it holds',
			[segment(4, { damageDone: 1e6 })],
			{ ...filters, minMinutes: 5 as const },
			'short'
		],
		['fights are play', [segment(10, { fights: 2 })], filters, null]
	])('%s', (_, segments, f, reason) => {
		expect(skipReason(segments, f)).toBe(reason);
	});

	it('knows an empty session', () => {
		expect(isEmptySession([segment(3, {})])).toBe(true);
		expect(isEmptySession([segment(3, {}, { lootRows: 1 })])).toBe(false);
	});
});

describe('rounded tiers', () => {
	it('gives floors first, then the largest remainders, ties to the earlier tier', () => {
		expect(splitRounded([10.4, 10.4, 10.2])).toEqual([11, 10, 10]);
		expect(splitRounded([0.5, 0.5], 1)).toEqual([1, 0]);
		expect(splitRounded([3, 4])).toEqual([3, 4]);
	});
});
