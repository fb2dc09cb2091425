import { describe, expect, it, vi } from 'vitest';
import { DungeonRuns } from '$lib/domain/live/dungeons/store.svelte';
import { keptPickups } from '$lib/domain/live/loot-view';
import { lootValue } from '$lib/domain/live/overlay/view';
import { expandDetail, recordOfPayload, sessionPayload } from '$lib/domain/live/sessions/payload';
import { SessionStatistics } from '$lib/domain/live/sessions/session-stats.svelte';
import { summarizeSessions } from '$lib/domain/live/sessions/sessions';
import { LiveSessions, readSavedSession, type SessionCapture } from '$lib/domain/live/sessions/store.svelte';
import type { Snapshot } from '$lib/domain/live/snapshot';
import { runningRecord, sessionRecord } from './records';
import { sessionView } from './session-view';

const CAPTURE = 1_000_000;
const MIN = 60_000;
const PRICES: Record<string, number> = { T4_HIDE: 100, T4_ORE: 40, T6_BAG: 5000, T5_BAG: 2000 };

/**
 * The Live sessions wired as the page wires them, to a dungeon-run store that sees every snapshot before
 * the sessions do and closes its run when the capture stops; the saved records kept as the tab keeps them.
 */
function evening(records: unknown[] = []) {
	let now = CAPTURE;
	let tab: unknown = null;
	const runs = new DungeonRuns({
		loadTab: () => tab,
		saveTab: (value) => ((tab = JSON.parse(JSON.stringify(value))), true),
		listSaved: async () => null,
		catalogue: { load: async () => false, isMap: () => null, describe: () => null }
	});
	const listeners = { snapshot: [] as ((s: Snapshot | null) => void)[], capturing: [] as ((c: boolean) => void)[] };
	const capture = {
		supported: true,
		capturing: false,
		snapshot: null as Snapshot | null,
		reattached: false,
		init: () => runs.load(),
		start: async () => capture.setCapturing(true),
		stop: async () => {
			runs.closeCurrentRun();
			capture.setCapturing(false);
			return { summary: null };
		},
		setPaused: async () => false,
		subscribe: (name: 'snapshot' | 'capturing', listener: never) => (listeners[name].push(listener), () => {}),
		setAutoStarter: () => {},
		setCapturing(capturing: boolean) {
			capture.capturing = capturing;
			listeners.capturing.forEach((l) => l(capturing));
		}
	};
	const survey = vi.fn(async (ids: string[]) => ({
		prices: Object.fromEntries(ids.filter((id) => PRICES[id]).map((id) => [id, PRICES[id]])),
		pricing: 'live',
		pricedAt: now
	}));
	const sessions = new LiveSessions({
		capture: capture as SessionCapture,
		runs,
		loadActive: async () => null,
		saveActive: async () => {},
		loadRecords: () => records,
		saveRecords: (kept) => ((records = JSON.parse(JSON.stringify(kept))), true),
		saveFilters: () => ({ minMinutes: 0, skipSilverOnly: false, skipFameOnly: false }),
		filter: () => ({
			meter: () => true,
			loot: (p) => p.looter === 'Aria',
			instanced: (zone) => typeof zone === 'string' && runs.isDungeon(zone)
		}),
		now: () => now,
		survey
	});
	const stats = new SessionStatistics({
		shown: () => sessions.shown,
		active: () => sessions.active,
		now: () => now,
		resetSegments: () => sessions.resetSegments()
	});
	return {
		runs,
		sessions,
		stats,
		survey,
		saved: () => records,
		at: (t: number) => (now = t),
		send(snapshot: Snapshot) {
			now = snapshot.session!.lastAt as number;
			capture.snapshot = snapshot;
			runs.recordSnapshot(snapshot);
			listeners.snapshot.forEach((l) => l(snapshot));
		}
	};
}

const pickup = (seq: number, at: number, itemId: string, quantity = 1, zone = 'FOREST') => ({
	seq,
	at,
	looter: 'Aria',
	itemId,
	quantity,
	source: 'mob',
	zone
});

function shot(at: number, zone: string, fields: Record<string, unknown> = {}, extra: Partial<Snapshot> = {}): Snapshot {
	return {
		session: {
			player: 'Aria',
			startedAt: CAPTURE,
			lastAt: at,
			durationS: (at - CAPTURE) / 1000,
			zone,
			zoneName: zone,
			zoneTier: 6,
			...fields
		},
		...extra
	};
}

const period = { from: CAPTURE - 86_400_000, to: CAPTURE + 86_400_000, tz: 'UTC' };
const viewOf = (record: Parameters<typeof sessionView>[0], page: Parameters<typeof sessionView>[1] = null) =>
	sessionView(record, page, { tierOf: () => null, livePrice: () => null });
const items = (list: { itemId: string; quantity: number }[]) => list.map((i) => [i.itemId, i.quantity]);

describe('a saved Live session', () => {
	it('leaves out what the player lost at their own death, while it runs and once saved', async () => {
		const { sessions, stats, send, saved, at } = evening();
		await sessions.hydrate();
		await sessions.start();
		const bag = pickup(1, CAPTURE + 2 * MIN, 'T6_BAG');
		const ore = pickup(2, CAPTURE + 3 * MIN, 'T4_ORE', 5);
		const hide = pickup(3, CAPTURE + 4 * MIN, 'T4_HIDE');
		send(shot(CAPTURE + 5 * MIN, 'FOREST', { fameGained: 300 }, { lootLog: [bag, ore, hide] }));
		const died = shot(
			CAPTURE + 9 * MIN,
			'FOREST',
			{ fameGained: 300 },
			{
				lootLog: [bag, ore, hide],
				myDeaths: [{ at: CAPTURE + 8 * MIN, outcome: 'full', carriedSince: CAPTURE + 4 * MIN, lostLoot: [bag, ore] }]
			}
		);
		send(died);

		// The live pages and the overlay count what the player still has.
		expect(keptPickups(died).map((p) => p.itemId)).toEqual(['T4_HIDE']);
		const context = { snapshot: died, stats: null, estimatePrice: () => null, itemName: () => null };
		const unitPrice = (id: string) => PRICES[id] ?? null;
		expect(lootValue({ ...context, unitPrice, since: CAPTURE, take: { loot: stats.take } })).toBe(100);

		at(CAPTURE + 15 * MIN);
		expect(await sessions.end()).toBe(true);
		const [record] = sessions.history;
		expect(record.segments[0].detail.loot.map((p) => [p.itemId, p.quantity])).toEqual([['T4_HIDE', 1]]);
		const payload = sessionPayload(readSavedSession(saved()[0]) as never);
		expect(expandDetail(payload.segments[0].detail).loot.map((p) => p.itemId)).toEqual(['T4_HIDE']);
		expect(items(viewOf(record).loot)).toEqual([['T4_HIDE', 1]]);
		const summary = summarizeSessions([sessionRecord(record, [])], period);
		expect([summary.totals.loot, summary.totals.gains]).toEqual([100, 100]);
		expect(summary.bestLoot.map((l) => l.itemId)).toEqual(['T4_HIDE']);
		expect(summary.bestSessions.map((s) => s.loot)).toEqual([100]);
	});

	it('keeps its dungeon runs: in the record, its payload and its history view, here and on another device', async () => {
		const here = evening();
		const { sessions, runs, send } = here;
		await sessions.hydrate();
		await sessions.start();
		const hide = pickup(1, CAPTURE + 2 * MIN, 'T4_HIDE');
		const bag = pickup(2, CAPTURE + 10 * MIN, 'T5_BAG', 1, '@RANDOMDUNGEON_A');
		send(shot(CAPTURE + 3 * MIN, 'FOREST', {}, { lootLog: [hide] }));
		send(shot(CAPTURE + 5 * MIN, '@RANDOMDUNGEON_A', { zoneEnteredAt: CAPTURE + 5 * MIN }, { lootLog: [hide] }));
		const gains = { fameGained: 1000, silverGained: 480 };
		const loot = [{ kind: 'bag', at: CAPTURE + 9 * MIN }];
		send(shot(CAPTURE + 15 * MIN, '@RANDOMDUNGEON_A', gains, { lootLog: [hide, bag], loot }));
		send(shot(CAPTURE + 20 * MIN, 'FOREST', { ...gains, zoneEnteredAt: CAPTURE + 20 * MIN }, { lootLog: [hide, bag] }));
		here.at(CAPTURE + 30 * MIN);
		expect(await sessions.end()).toBe(true);

		const stored = readSavedSession(here.saved()[0]);
		if (typeof stored === 'string') throw new Error(stored);
		const run = { kind: 'random', tier: 6, zone: 'FOREST', count: 1, fame: 1000, silver: 480, lootBags: 1 };
		expect(stored.dungeons).toEqual([expect.objectContaining({ ...run, durationS: 900 })]);
		expect(stored.runs?.map((r) => [r.zone, r.fame, r.silver])).toEqual([['@RANDOMDUNGEON_A', 1000, 480]]);
		expect(here.survey.mock.calls[0][0].sort()).toEqual(['T4_HIDE', 'T5_BAG']);
		expect(stored.prices).toEqual({ T4_HIDE: 100, T5_BAG: 2000 });

		// The payload sends the run with its loot, and the segment without the run's pickups.
		const payload = sessionPayload(stored);
		expect(payload.session.dungeons).toEqual([expect.objectContaining(run)]);
		expect(payload.runs.map((r) => [r.kind, r.silver, r.lootBags, (r.loot as { itemId: string }[])[0].itemId])).toEqual(
			[['random', 480, 1, 'T5_BAG']]
		);
		expect(expandDetail(payload.segments[0].detail).loot.map((p) => p.itemId)).toEqual(['T4_HIDE']);

		// A session saved by an earlier build, with no runs, is read and shown as it was.
		const older = { id: 'old', startedAt: 10, endedAt: 20, segments: [{ startedAt: 10, endedAt: 20, silver: 5 }] };
		const other = evening([older, recordOfPayload(payload)]);
		await other.sessions.hydrate();
		await other.sessions.loadHistory();
		for (const device of [here, other]) {
			const record = device.sessions.history.find((r) => r.id === stored.id)!;
			const view = viewOf(record, 'dungeons');
			expect(view.tables).toContain('runs');
			expect(view.runs.map((r) => [r.kind, r.fame, r.silver, r.value])).toEqual([['random', 1000, 480, 2000]]);
			// The run's loot counts once, with the pickups of the open world.
			expect(items(viewOf(record).loot)).toEqual([
				['T5_BAG', 1],
				['T4_HIDE', 1]
			]);
			const summary = summarizeSessions([sessionRecord(record, device.runs.history)], period);
			expect(summary.byDungeonType.map((d) => [d.kind, d.runs, d.loot])).toEqual([['random', 1, 2000]]);
			expect([summary.totals.dungeonTime, summary.totals.loot]).toEqual([900, 2100]);
		}
		const old = other.sessions.history.find((r) => r.id === 'old')!;
		expect(old.runs).toBeUndefined();
		expect(viewOf(old).tables).not.toContain('runs');
		expect(sessionPayload(old).runs).toEqual([]);

		// The next session drops the runs of the one saved: its record keeps them.
		expect(runs.ended.map((r) => r.sessionId)).toEqual([stored.id]);
		here.at(CAPTURE + 40 * MIN);
		await sessions.start();
		expect(runs.ended).toEqual([]);
		expect(sessions.history[0].runs).toHaveLength(1);
	});

	it('leaves out a dungeon run that "Reset segments" dropped: from the record, its prices, payload and views', async () => {
		const evening1 = evening();
		const { sessions, runs, stats, send } = evening1;
		await sessions.hydrate();
		await sessions.start();
		const bag = pickup(1, CAPTURE + 10 * MIN, 'T5_BAG', 1, '@RANDOMDUNGEON_A');
		send(shot(CAPTURE + 3 * MIN, 'FOREST'));
		send(shot(CAPTURE + 5 * MIN, '@RANDOMDUNGEON_A', { zoneEnteredAt: CAPTURE + 5 * MIN }));
		const gains = { fameGained: 1000, silverGained: 480 };
		send(shot(CAPTURE + 15 * MIN, '@RANDOMDUNGEON_A', gains, { lootLog: [bag] }));
		send(shot(CAPTURE + 20 * MIN, 'FOREST', { ...gains, zoneEnteredAt: CAPTURE + 20 * MIN }, { lootLog: [bag] }));
		expect(runs.ended.map((r) => r.zone)).toEqual(['@RANDOMDUNGEON_A']);
		evening1.at(CAPTURE + 21 * MIN);
		stats.reset();
		// Twenty minutes in the open world after the reset.
		const hide = pickup(2, CAPTURE + 30 * MIN, 'T4_HIDE');
		send(shot(CAPTURE + 31 * MIN, 'FOREST', { fameGained: 1300, silverGained: 480 }, { lootLog: [bag, hide] }));
		send(shot(CAPTURE + 41 * MIN, 'FOREST', { fameGained: 1600, silverGained: 480 }, { lootLog: [bag, hide] }));
		const running = runningRecord(sessions.active!, runs.history, CAPTURE + 41 * MIN);
		expect(running.runs).toEqual([]);
		expect(await sessions.end()).toBe(true);

		const stored = readSavedSession(evening1.saved()[0]);
		if (typeof stored === 'string') throw new Error(stored);
		expect(stored.segments.map((s) => [s.startedAt, s.fame])).toEqual([[CAPTURE + 21 * MIN, 600]]);
		expect([stored.runs, stored.dungeons]).toEqual([undefined, undefined]);
		expect(evening1.survey.mock.calls[0][0]).toEqual(['T4_HIDE']);
		expect(stored.prices).toEqual({ T4_HIDE: 100 });
		const payload = sessionPayload(stored);
		expect([payload.runs, payload.session.dungeons]).toEqual([[], []]);
		const record = sessions.history[0];
		expect(viewOf(record, 'dungeons').tables).not.toContain('runs');
		expect(items(viewOf(record).loot)).toEqual([['T4_HIDE', 1]]);
		const summary = summarizeSessions([sessionRecord(record, runs.history)], period);
		expect([summary.byDungeonType, summary.totals.dungeonTime, summary.totals.loot]).toEqual([[], 0, 100]);
		// The run is no session's: it stays in the run list, and the next session does not take it either.
		expect(runs.ended.map((r) => r.sessionId)).toEqual([undefined]);
	});

	it('forgets its dungeon runs when it is deleted', async () => {
		const { sessions, runs, send, at } = evening();
		await sessions.hydrate();
		await sessions.start();
		send(shot(CAPTURE + 5 * MIN, '@HELLGATE_A', { fameGained: 10 }));
		send(shot(CAPTURE + 15 * MIN, '@HELLGATE_A', { fameGained: 500 }));
		at(CAPTURE + 20 * MIN);
		expect(await sessions.end()).toBe(true);
		const id = sessions.history[0].id;
		expect(runs.ended.map((r) => r.sessionId)).toEqual([id]);
		expect(await sessions.remove(id)).toBe(true);
		expect(runs.ended).toEqual([]);
		expect(sessions.history).toEqual([]);
	});
});
