import { describe, expect, it } from 'vitest';
import { perHour, sessionStatistics, statsFor } from './stats';
import { normaliseSummary } from './summary';

const totals = (fields: Record<string, unknown>) => normaliseSummary({ startedAt: 1, ...fields });

describe('per-hour rates', () => {
	it.each([
		[100, 59, null],
		[100, 60, 6000],
		[0, 3600, 0],
		[100, 0, null],
		[100, Number.NaN, null]
	])('%d over %d s gives %s', (value, seconds, rate) => {
		expect(perHour(value, seconds)).toBe(rate);
	});
});

describe('session statistics', () => {
	it('rates every counter over the session and gives no rate under a minute', () => {
		const short = sessionStatistics('s1', totals({ durationS: 59, fame: 1000, silver: 500 }), null);
		expect(short).toMatchObject({ fame: 1000, famePerHour: null, silverPerHour: null, reset: false });
		const hour = sessionStatistics('s1', totals({ durationS: 1800, fame: 1000, might: 30 }), null);
		expect(hour).toMatchObject({ famePerHour: 2000, mightPerHour: 60, silverPerHour: 0 });
		expect(hour.activities).toBeUndefined();
	});

	it('counts only what came after a reset of the same session, never below zero, and forgets it in the next session', () => {
		const baseline = {
			sessionId: 's1',
			totals: totals({
				durationS: 600,
				fame: 400,
				silver: 900,
				countersByActivity: [{ activity: 'pve', fame: 400, durationS: 600 }]
			})
		};
		const later = totals({
			durationS: 4200,
			fame: 1000,
			silver: 800,
			countersByActivity: [
				{ activity: 'pve', fame: 1000, durationS: 900 },
				{ activity: 'gathering', fame: 0 }
			]
		});
		const stats = sessionStatistics('s1', later, baseline);
		expect(stats).toMatchObject({ durationS: 3600, fame: 600, famePerHour: 600, silver: 0, reset: true });
		expect(stats.activities).toEqual({ pve: { fame: 600, durationS: 300 } });
		const next = sessionStatistics('s2', later, baseline);
		expect(next).toMatchObject({ fame: 1000, reset: false });
	});

	it('takes an activity’s own fame and silver, rated over its own time or else the session’s', () => {
		const stats = sessionStatistics(
			's1',
			totals({
				durationS: 7200,
				fame: 5000,
				might: 100,
				countersByActivity: [
					{ activity: 'pve', fame: 3000, silver: 600, durationS: 3600 },
					{ activity: 'pvp', fame: 720 }
				]
			}),
			null
		);
		expect(statsFor(stats, 'pve')).toMatchObject({
			fame: 3000,
			famePerHour: 3000,
			silver: 600,
			silverPerHour: 600,
			might: 100,
			mightPerHour: 50,
			durationS: 7200
		});
		expect(statsFor(stats, 'pvp')).toMatchObject({ fame: 720, famePerHour: 360 });
		expect(statsFor(stats, 'gathering')).toMatchObject({ fame: 0, famePerHour: 0, fameCredits: 0, silver: 0 });
		const unsplit = sessionStatistics('s1', totals({ durationS: 3600, fame: 500 }), null);
		expect(statsFor(unsplit, 'pve')).toMatchObject({ fame: 500, famePerHour: 500 });
	});
});
