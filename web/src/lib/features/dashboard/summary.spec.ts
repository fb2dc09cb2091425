import { describe, expect, it } from 'vitest';
import { applyEffect, createLot } from '$lib/domain/flips/lots';
import { presetPeriod } from '$lib/domain/live/sessions/periods';
import type { SessionRecord } from '$lib/domain/live/sessions/sessions';
import { changePct, dashboardSummary } from './summary';

const TZ = 'UTC';
const NOW = Date.UTC(2026, 5, 15, 12);
const DAY = 86_400_000;

const session = (id: string, startedAt: number, silver: number): SessionRecord => ({
	id,
	startedAt,
	endedAt: startedAt + 3_600_000,
	segments: [{ durationS: 3600, silver }]
});

describe('the dashboard summary', () => {
	const bought = createLot({
		id: 'l',
		itemId: 'T4_BAG',
		quality: 1,
		quantity: 2,
		buy: { kind: 'instantBuy', unitPrice: 1000, city: 'lymhurst', at: NOW - 3 * DAY },
		source: 'manual'
	});
	const sold = applyEffect(
		bought,
		{
			type: 'sale',
			kind: 'instantSell',
			unitPrice: 1500,
			quantity: 2,
			city: 'lymhurst',
			premium: true,
			impliesFilled: true
		},
		NOW - 2 * DAY,
		's'
	);
	const inputs = {
		period: presetPeriod('7d', NOW, TZ),
		sessions: [session('a', NOW - DAY, 1000), session('b', NOW - 10 * DAY, 400), session('c', NOW - 30 * DAY, 99)],
		lots: [sold],
		premium: true,
		launches: [{ finishedAt: NOW - 5 * DAY, profit: 250.4 }]
	};

	it('sums production, Live gains and flip profit per day, with the week before as the previous span', () => {
		const s = dashboardSummary(inputs);
		expect(s.bucket).toBe('day');
		expect(s.series).toHaveLength(7);
		// 2 × 1500 less 4 % tax, less the cost of 2000.
		expect(s.totals).toEqual({ production: 250, live: 1000, flips: 880, total: 2130 });
		expect(s.series.find((b) => b.flips !== 0)?.bucket.date).toBe('2026-06-13');
		expect(s.previous).toMatchObject({ live: 400, production: 0, flips: 0, total: 400 });
		expect(s.flips).toMatchObject({ realized: 880, closed: 1 });
		expect(changePct(s.totals.total, s.previous?.total)).toMatchObject({ direction: 'up', pct: 432.5 });
	});

	it('starts "all" at the earliest record and has no previous span', () => {
		const s = dashboardSummary({ ...inputs, period: presetPeriod('all', NOW, TZ) });
		expect(s.previous).toBeNull();
		expect(s.from).toBe(Date.UTC(2026, 4, 16));
		expect(s.totals.live).toBe(1499);
	});
});
