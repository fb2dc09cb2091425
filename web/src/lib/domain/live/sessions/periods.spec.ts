import { describe, expect, it } from 'vitest';
import { allPeriodStart, bucketIndex, buckets, presetPeriod, readPreset, sumByBucket } from './periods';

const HOUR = 3_600_000;
const BERLIN = 'Europe/Berlin';

describe('summary periods', () => {
	it.each([
		['30d', 30, 'day'],
		['90d', 90, 'day'],
		['7d', 7, 'day'],
		['today', 1, 'day']
	] as const)('a %s period ending today gives %i %s buckets', (preset, count, size) => {
		const p = presetPeriod(preset, Date.UTC(2026, 4, 20, 15), BERLIN);
		const result = buckets(p.from!, p.to, p.tz);
		expect(result.bucket).toBe(size);
		expect(result.buckets).toHaveLength(count);
		expect(result.buckets.at(-1)?.date).toBe('2026-05-20');
	});

	it('starts each day at the local midnight, 23 or 25 hours apart across daylight saving', () => {
		const spring = buckets(Date.UTC(2026, 2, 27, 23), Date.UTC(2026, 2, 30, 22), BERLIN).buckets;
		expect(spring.map((b) => b.date)).toEqual(['2026-03-28', '2026-03-29', '2026-03-30']);
		expect(spring[1].start - spring[0].start).toBe(24 * HOUR);
		expect(spring[2].start - spring[1].start).toBe(23 * HOUR);
		expect(spring[0].start).toBe(Date.UTC(2026, 2, 27, 23));
		const autumn = buckets(Date.UTC(2026, 9, 24, 22), Date.UTC(2026, 9, 26, 23), BERLIN).buckets;
		expect(autumn[1].start - autumn[0].start).toBe(25 * HOUR);
	});

	it('chooses weeks for long spans and months beyond 106 weeks', () => {
		const to = Date.UTC(2026, 0, 5);
		const twoYears = buckets(to - 700 * 24 * HOUR, to, 'UTC');
		expect(twoYears.bucket).toBe('week');
		expect(new Date(twoYears.buckets[0].start).getUTCDay()).toBe(1);
		const fourYears = buckets(to - 4 * 365 * 24 * HOUR, to, 'UTC');
		expect(fourYears.bucket).toBe('month');
		expect(fourYears.buckets[1].date.endsWith('-01')).toBe(true);
	});

	it.each([
		[[10, 5, 'UTC', null], 'A period needs whole from and to, to after from'],
		[[0.5, 5, 'UTC', null], 'A period needs whole from and to, to after from'],
		[[0, 3661 * 24 * HOUR, 'UTC', null], 'A period spans 3660 days at most'],
		[[0, HOUR, 'Mars/Olympus', null], 'Unknown time zone: Mars/Olympus'],
		[[0, HOUR, 'UTC', 'year'], 'Unknown bucket: year'],
		[[0, 200 * 24 * HOUR, 'UTC', 'day'], 'More than 120 day buckets']
	] as const)('refuses %j', (args, message) => {
		expect(() => buckets(args[0], args[1], args[2], args[3] as never)).toThrow(message);
	});

	it('reads only the stored presets and starts "all" at the earliest record', () => {
		expect([readPreset('90d'), readPreset('today'), readPreset(null)]).toEqual(['90d', '30d', '30d']);
		const to = Date.UTC(2026, 0, 10);
		expect(allPeriodStart(null, to, 'UTC')).toBe(to - 30 * 24 * HOUR);
		expect(allPeriodStart(Date.UTC(2025, 11, 3, 17), to, 'UTC')).toBe(Date.UTC(2025, 11, 3));
		expect(allPeriodStart(0, to, 'UTC')).toBe(to - 3660 * 24 * HOUR);
	});

	it('sums values into the bucket of their time', () => {
		const list = buckets(Date.UTC(2026, 0, 1), Date.UTC(2026, 0, 4), 'UTC').buckets;
		expect(bucketIndex(list, Date.UTC(2025, 11, 31))).toBe(-1);
		const items = [Date.UTC(2026, 0, 1, 5), Date.UTC(2026, 0, 3, 23), Date.UTC(2026, 0, 4), Date.UTC(2025, 0, 1)];
		expect(
			sumByBucket(
				items,
				list,
				Date.UTC(2026, 0, 4),
				(t) => t,
				() => 10
			)
		).toEqual([10, 0, 10]);
	});
});
