import { describe, expect, it, vi } from 'vitest';
import { presetPeriod } from '$lib/domain/live/sessions/periods';
import { summarizeSessions, type SessionRecord } from '$lib/domain/live/sessions/sessions';
import { KeptAnswers, mergeRunningSession, readServerSummary, summaryPath } from './server-summary';
import { ServerSummary } from './server-summary.svelte';

const TZ = 'UTC';
const NOW = Date.UTC(2026, 5, 10, 12);
const HOUR = 3_600_000;

function session(id: string, startedAt: number, silver: number, durationS = 3600): SessionRecord {
	return {
		id,
		startedAt,
		endedAt: startedAt + durationS * 1000,
		prices: { T4_BAG: 1000 },
		segments: [{ durationS, silver, fame: 100, player: 'Me', loot: [{ looter: 'Me', itemId: 'T4_BAG', quantity: 2 }] }]
	};
}

describe('the Live summary from the server', () => {
	const today = presetPeriod('today', NOW, TZ);

	it('asks with the period keys, leaving out what is not set', () => {
		expect(summaryPath({ from: 10, to: 20, tz: 'Europe/Paris', bucket: null, activity: 'pvp', top: 5 })).toBe(
			'/live/summary?from=10&to=20&tz=Europe%2FParis&activity=pvp&top=5'
		);
		expect(summaryPath({ from: null, to: 20, tz: 'UTC', bucket: 'week', activity: null, top: 50 })).toBe(
			'/live/summary?to=20&tz=UTC&bucket=week&top=50'
		);
	});

	it('takes an answer of the summary’s shape, and refuses one that is not', () => {
		const good = JSON.parse(
			JSON.stringify(summarizeSessions([session('a', NOW - HOUR, 500)], { from: today.from, to: today.to, tz: TZ }))
		);
		expect(readServerSummary(good)).toMatchObject({ totals: { sessions: 1, silver: 500, loot: 2000 }, bucket: 'day' });
		// Old answers without the optional lists still read.
		const { activities: _a, byDungeonType: _b, ...short } = good;
		expect(readServerSummary(short)?.activities).toEqual([]);
		const broken = [
			{ ...good, bucket: 'year' },
			{ ...good, from: 1.5 },
			{ ...good, totals: { ...good.totals, silver: '500' } },
			{ ...good, series: [{ bucket: { start: 0 }, sessions: 1 }] },
			{ ...good, bestSessions: [{ id: 7 }] },
			{ ...good, bestLoot: [{ ...good.bestLoot[0], origin: 'chest' }] },
			null,
			[]
		];
		for (const answer of broken) expect(readServerSummary(answer)).toBeNull();
	});

	it('keeps the last answers, dropping the oldest first; one read again moves to the end', () => {
		const kept = new KeptAnswers<number>(3);
		for (const k of ['a', 'b', 'c']) kept.set(k, { value: 1, etag: null });
		kept.set('a', { value: 2, etag: null });
		kept.set('d', { value: 3, etag: null });
		expect([kept.size, kept.get('b'), kept.get('a')?.value]).toEqual([3, undefined, 2]);
	});

	it('adds the running session to today, once, and only when it started in the period', () => {
		const saved = summarizeSessions([session('a', NOW - 3 * HOUR, 500)], {
			from: today.from,
			to: today.to,
			tz: TZ,
			top: 50
		});
		const running = session('live', NOW - HOUR, 300, 1200);
		const merged = mergeRunningSession(saved, running, { tz: TZ, activity: null, top: 50 });
		const both = summarizeSessions([session('a', NOW - 3 * HOUR, 500), running], {
			from: today.from,
			to: today.to,
			tz: TZ,
			top: 50
		});
		expect(merged.totals).toEqual(both.totals);
		expect(merged.series).toEqual(both.series);
		expect(merged.bestSessions.map((b) => b.id)).toEqual(both.bestSessions.map((b) => b.id));
		expect(merged.bestLoot).toEqual(both.bestLoot);
		expect(merged.activities).toEqual(both.activities);
		// Already counted by the server, or started the day before: nothing changes.
		expect(mergeRunningSession(merged, running, { tz: TZ, activity: null, top: 50 })).toBe(merged);
		expect(
			mergeRunningSession(saved, session('old', today.from! - HOUR, 300), { tz: TZ, activity: null, top: 50 })
		).toBe(saved);
	});

	it('offers the kept answer for reuse and keeps it when the server says nothing changed', async () => {
		const answer = summarizeSessions([session('a', NOW - HOUR, 500)], { from: today.from, to: today.to, tz: TZ });
		const revalidate = vi.fn(async (_path: string, _reader: unknown, kept?: { value: unknown; etag: string | null }) =>
			kept ? kept : { value: answer, etag: 'W/"1"' }
		);
		const store = new ServerSummary(() => ({ revalidate }) as never);
		const request = { from: today.from, to: today.to, tz: TZ, bucket: null, activity: null, top: 50 };
		await store.follow('acc', request);
		await store.follow('acc', request);
		expect(revalidate.mock.calls[1][2]).toEqual({ value: answer, etag: 'W/"1"' });
		expect([store.status, store.summary]).toEqual(['ready', answer]);
		revalidate.mockRejectedValueOnce(new Error('down'));
		vi.spyOn(console, 'error').mockImplementation(() => {});
		await store.follow('acc', { ...request, top: 5 });
		expect(store.status).toBe('failed');
		await store.follow(null, request);
		expect([store.status, store.summary]).toEqual(['idle', null]);
	});
});
