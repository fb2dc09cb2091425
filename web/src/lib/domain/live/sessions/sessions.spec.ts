import { describe, expect, it } from 'vitest';
import { presetPeriod } from './periods';
import { summarizeSessions, type SessionRecord } from './sessions';

const TZ = 'Europe/Berlin';
// The night of 29 March 2026 loses an hour in Berlin.
const NOW = Date.UTC(2026, 3, 2, 10);
const HOUR = 3_600_000;

function session(
	id: string,
	startedAt: number,
	fields: Partial<SessionRecord> & { durationS?: number; silver?: number } = {}
): SessionRecord {
	return {
		id,
		startedAt,
		endedAt: startedAt + (fields.durationS ?? 3600) * 1000,
		prices: { T4_HIDE: 100, T5_ORE: 50, T4_BAG: 1000 },
		segments: [
			{
				durationS: fields.durationS ?? 3600,
				silver: fields.silver ?? 1000,
				fame: 500,
				player: 'Me',
				loot: [
					{ looter: 'Me', itemId: 'T4_BAG', quantity: 1 },
					{ looter: 'me ', itemId: 'T4_HIDE', quantity: 5 },
					{ looter: 'Other', itemId: 'T4_BAG', quantity: 3 },
					{ looter: 'Me', itemId: 'SILVER', quantity: 900, silver: true }
				],
				harvest: { T5_ORE: 10, T4_HIDE: 5 }
			}
		],
		...fields
	};
}

describe('the Live session summary', () => {
	const period = presetPeriod('7d', NOW, TZ);

	it('sums the own loot at the session’s prices, never a silver bag or another player’s pickup', () => {
		const s = summarizeSessions([session('a', NOW - 2 * HOUR)], { from: period.from, to: period.to, tz: TZ });
		expect(s.totals).toMatchObject({
			sessions: 1,
			silver: 1000,
			loot: 1500,
			harvestValue: 1000,
			gains: 3500,
			lootItems: 6,
			fame: 500
		});
	});

	it.each([
		['none', 0],
		['own', 1500]
	] as const)('with the loot share %s counts %d of loot', (share, loot) => {
		const s = summarizeSessions([session('a', NOW - HOUR, { lootShare: share })], {
			from: period.from,
			to: period.to,
			tz: TZ
		});
		expect(s.totals.loot).toBe(loot);
	});

	it('puts sessions in local day buckets across the daylight saving change and leaves out older ones', () => {
		const records = [
			session('a', Date.UTC(2026, 2, 28, 22, 30)),
			session('b', Date.UTC(2026, 2, 29, 23, 30)),
			session('old', NOW - 20 * 24 * HOUR)
		];
		const s = summarizeSessions(records, { from: period.from, to: period.to, tz: TZ });
		expect(s.series).toHaveLength(7);
		const used = s.series.filter((b) => b.sessions > 0).map((b) => b.bucket.date);
		expect(used).toEqual(['2026-03-28', '2026-03-30']);
		const i = s.series.findIndex((b) => b.bucket.date === '2026-03-29');
		expect(s.series[i + 1].bucket.start - s.series[i].bucket.start).toBe(23 * HOUR);
		expect(s.totals.sessions).toBe(2);
	});

	it('ranks sessions of ten minutes or more by gains per hour, and loot by value, item id, loot before harvest', () => {
		const records = [
			session('short', NOW - HOUR, { durationS: 599, silver: 99999 }),
			session('slow', NOW - 2 * HOUR, { durationS: 7200 }),
			session('fast', NOW - 3 * HOUR)
		];
		const s = summarizeSessions(records, { from: period.from, to: period.to, tz: TZ, top: 5 });
		expect(s.bestSessions.map((b) => b.id)).toEqual(['fast', 'slow']);
		expect(s.bestLoot.map((l) => `${l.origin}:${l.itemId}`)).toEqual([
			'loot:T4_BAG',
			'loot:T4_HIDE',
			'harvest:T4_HIDE',
			'harvest:T5_ORE'
		]);
		expect(s.bestLoot[0]).toMatchObject({ quantity: 3, value: 3000, sessionId: 'short' });
	});
});
