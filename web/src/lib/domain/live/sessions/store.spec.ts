import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Snapshot } from '../snapshot';
import { sessionTotals, SessionStatistics } from './session-stats.svelte';
import { recordOfPayload, sessionPayload } from './payload';
import {
	LiveSessions,
	normaliseActive,
	readSavedSession,
	type ActiveSession,
	type LiveSessionPorts,
	type SavedSession,
	type SessionCapture
} from './store.svelte';

class FakeCapture implements SessionCapture {
	supported = true;
	capturing = false;
	snapshot: Snapshot | null = null;
	reattached = false;
	pausedAnswer = true;
	stopSummary: unknown = null;
	#listeners = { snapshot: new Set<(s: Snapshot | null) => void>(), capturing: new Set<(c: boolean) => void>() };
	init = vi.fn(async () => {});
	start = vi.fn(async () => this.setCapturing(true));
	stop = vi.fn(async () => {
		this.setCapturing(false);
		return { summary: this.stopSummary };
	});
	setPaused = vi.fn(async () => this.capturing && this.pausedAnswer);
	autoStarter: (() => unknown) | null = null;
	setAutoStarter(starter: (() => unknown) | null) {
		this.autoStarter = starter;
	}
	subscribe(name: 'snapshot' | 'capturing', listener: never) {
		(this.#listeners[name] as Set<unknown>).add(listener);
		return () => {};
	}
	setCapturing(capturing: boolean) {
		this.capturing = capturing;
		for (const l of this.#listeners.capturing) l(capturing);
	}
	send(snapshot: Snapshot) {
		this.snapshot = snapshot;
		for (const l of this.#listeners.snapshot) l(snapshot);
	}
}

const RUN = 1_000_000;
const meterRow = (name: string, damage: number) => ({
	source: { name, kind: 'player' },
	damage,
	healing: 0,
	dps: damage / 10
});
const snap = (at: number, fields: Record<string, unknown> = {}, extra: Partial<Snapshot> = {}): Snapshot => ({
	session: {
		player: 'Aria',
		startedAt: RUN,
		lastAt: at,
		durationS: (at - RUN) / 1000,
		zone: '0004',
		zoneName: 'Thetford',
		...fields
	},
	...extra
});

function setup(
	options: {
		stored?: unknown;
		records?: unknown[];
		saveRecords?: boolean;
		filters?: { minMinutes: 0 | 5; skipSilverOnly: boolean; skipFameOnly: boolean };
		survey?: LiveSessionPorts['survey'];
		tierOf?: LiveSessionPorts['tierOf'];
	} = {}
) {
	const capture = new FakeCapture();
	let now = RUN;
	const written: (ActiveSession | null)[] = [];
	const saved: SavedSession[][] = [];
	const sessions = new LiveSessions({
		capture,
		loadActive: async () => options.stored ?? null,
		saveActive: async (s) => void written.push(s),
		loadRecords: () => options.records ?? [],
		saveRecords: (records) => {
			saved.push(records);
			return options.saveRecords ?? true;
		},
		saveFilters: () => options.filters ?? { minMinutes: 0, skipSilverOnly: true, skipFameOnly: true },
		filter: () => ({ meter: (row) => row.name !== 'Cid', loot: (p) => p.looter === 'Aria', instanced: () => false }),
		now: () => now,
		survey: options.survey,
		tierOf: options.tierOf
	});
	return { capture, sessions, written, saved, at: (t: number) => (now = t) };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('live sessions', () => {
	it('starts the capture and a session when the capture asks its auto-starter during the hydration', async () => {
		const { capture, sessions } = setup();
		capture.init.mockImplementation(async () => void (await capture.autoStarter?.()));
		await sessions.hydrate();
		expect(capture.start).toHaveBeenCalledTimes(1);
		expect(sessions.status).toBe('running');
	});

	it('begins with the capture, counts only what came after the start, and saves the session at the end', async () => {
		const { capture, sessions, saved, at } = setup();
		await sessions.hydrate();
		const early = { seq: 1, at: RUN + 5_000, looter: 'Aria', itemId: 'T4_BAG', quantity: 1 };
		capture.send(
			snap(RUN + 10_000, { fameGained: 100 }, { openWorldMeter: [meterRow('Aria', 500)], lootLog: [early] })
		);
		at(RUN + 10_000);
		await sessions.start();
		expect(sessions.status).toBe('running');
		// The same run later: 400 more fame, Aria 700 more damage, Cid is not followed.
		at(RUN + 70_000);
		capture.send(
			snap(
				RUN + 70_000,
				{ fameGained: 500 },
				{
					openWorldMeter: [meterRow('Aria', 1200), meterRow('Cid', 900)],
					lootLog: [
						early,
						{ seq: 2, at: RUN + 60_000, looter: 'Aria', itemId: 'T4_BAG', quantity: 2 },
						{ seq: 3, at: RUN + 61_000, looter: 'Bram', itemId: 'T4_ORE', quantity: 9 }
					]
				}
			)
		);
		// A snapshot seen twice adds nothing.
		capture.send(capture.snapshot!);
		capture.stopSummary = { startedAt: RUN, fame: 520 };
		at(RUN + 80_000);
		expect(await sessions.end()).toBe(true);
		const [segment] = sessions.ended!.segments;
		expect(segment).toMatchObject({ fame: 420, startedAt: RUN + 10_000, endedAt: RUN + 80_000, durationS: 70 });
		expect(segment.detail.meter.map((r) => [r.name, r.damage])).toEqual([['Aria', 700]]);
		expect(segment.detail.loot.map((r) => [r.looter, r.quantity])).toEqual([['Aria', 2]]);
		expect(saved.at(-1)!.map((r) => r.id)).toEqual([`s${RUN + 10_000}`]);
		expect(sessions.active).toBeNull();
		expect(sessions.status).toBe('idle');
	});

	it.each([
		['nothing at all', {}, null, 'emptyNotSaved'],
		['only silver', { silverGained: 300 }, null, 'silverOnly'],
		['only fame, with no fight or loot', { fameGained: 300 }, null, 'fameOnly'],
		['a 4-minute session under a 5-minute minimum', { fameGained: 300, might: 10 }, 5, 'short']
	])('saves nothing for %s', async (_, gains, minMinutes, reason) => {
		const { capture, sessions, saved, at } = setup({
			filters: { minMinutes: (minMinutes ?? 0) as 0 | 5, skipSilverOnly: true, skipFameOnly: true }
		});
		await sessions.hydrate();
		await sessions.start();
		at(RUN + 240_000);
		capture.send(snap(RUN + 240_000, gains));
		expect(await sessions.end()).toBe(false);
		expect(saved).toEqual([]);
		expect(sessions.skipped).toBe(reason === 'emptyNotSaved' ? null : reason);
		expect(sessions.active).toBeNull();
	});

	it('takes a loot share on the active session into its saved record, and refuses an unknown share', async () => {
		const { capture, sessions, at } = setup();
		await sessions.hydrate();
		await sessions.start();
		const id = sessions.active!.id;
		expect(sessions.shareable(id)).toBe(true);
		expect(() => sessions.setLootShare(id, 'all')).toThrow('A loot share is own, none, silver or chest');
		await sessions.setLootShare(id, { mode: 'none' });
		expect(sessions.active?.lootShare).toEqual({ mode: 'none' });
		at(RUN + 90_000);
		capture.send(snap(RUN + 90_000, { might: 40 }));
		expect(await sessions.end()).toBe(true);
		expect(sessions.history.map((r) => [r.id, r.lootShare])).toEqual([[id, { mode: 'none' }]]);
		await sessions.setLootShare(id, { mode: 'own' });
		expect(sessions.ended).not.toHaveProperty('lootShare');
	});

	it('prices what the session picked up and harvested, and splits each segment by zone tier, when it is saved', async () => {
		const survey = vi.fn(async (ids: string[]) => ({
			prices: Object.fromEntries(ids.map((id) => [id, id === 'T4_BAG' ? 900 : 40])),
			pricing: 'estimate-14d',
			pricedAt: RUN + 90_000
		}));
		const { capture, sessions, at } = setup({
			survey,
			tierOf: (zone) => (zone === '0004' || zone === 'Thetford' ? 4 : null)
		});
		await sessions.hydrate();
		await sessions.start();
		at(RUN + 90_000);
		capture.send(
			snap(RUN + 90_000, { fameGained: 300 }, {
				summary: {
					player: 'Aria',
					zones: ['0004'],
					startedAt: RUN,
					endedAt: RUN + 90_000,
					durationS: 90,
					fame: 300,
					harvest: { T5_ORE: 6 },
					countersByZone: [{ zone: '0004', durationS: 80, fame: 250 }]
				},
				lootLog: [{ seq: 1, at: RUN + 60_000, looter: 'Aria', itemId: 'T4_BAG', quantity: 2, zone: '0004' }]
			} as Partial<Snapshot>)
		);
		expect(await sessions.end()).toBe(true);
		const record = sessions.history[0];
		expect(survey.mock.calls[0][0].sort()).toEqual(['T4_BAG', 'T5_ORE']);
		expect(record).toMatchObject({
			prices: { T4_BAG: 900, T5_ORE: 40 },
			pricing: 'estimate-14d',
			pricedAt: RUN + 90_000
		});
		// The fame no zone accounts for goes to the tier with the most time; the segment's pickups count there too.
		expect(record.segments[0].byTier).toMatchObject([{ tier: 4, fame: 300, lootUnits: 2 }]);
		expect(record.segments[0].byTierFromZones).toBe(true);
		expect(readSavedSession(JSON.parse(JSON.stringify(record)))).toMatchObject({
			segments: [{ byTier: [{ tier: 4, fame: 300 }] }]
		});
	});

	it('keeps the PvP fights and the by-zone lists of a segment, saves a session with only PvP, and stores them whole', async () => {
		const { capture, sessions, at, written } = setup();
		await sessions.hydrate();
		await sessions.start();
		const pvp = (id: number, startedAt: number, extra: Record<string, unknown> = {}) => ({
			id,
			startedAt,
			endedAt: startedAt + 20_000,
			durationS: 20,
			zone: '3204',
			damageDone: 800,
			damageTaken: 300,
			kills: 1,
			deaths: 0,
			fame: 150,
			enemies: [{ name: 'Bram', damageDone: 300 }],
			gained: [{ at: startedAt + 5000, itemId: 'T5_BAG', quantity: 1, other: 'Bram' }],
			...extra
		});
		at(RUN + 90_000);
		// The fight that ended before the session began stays out.
		capture.send(
			snap(
				RUN + 90_000,
				{},
				{ pvpFights: [pvp(1, RUN - 60_000), pvp(2, RUN + 30_000), pvp(3, RUN + 60_000, { active: true })] }
			)
		);
		await vi.advanceTimersByTimeAsync(15_000);
		expect(written.at(-1)!.current.detail.pvpFights.map((f) => f.id)).toEqual([3, 2]);
		capture.stopSummary = {
			startedAt: RUN,
			player: 'Aria',
			conquerorByZone: [{ zone: '3204', might: 40, favor: 4, durationS: 60 }],
			countersByZone: [{ zone: '3204', durationS: 90, kills: 2 }]
		};
		expect(await sessions.end()).toBe(true);
		const [segment] = sessions.history[0].segments;
		expect(segment.pvp).toEqual({
			fights: 2,
			damageDone: 1600,
			damageTaken: 600,
			kills: 2,
			deaths: 0,
			fame: 300,
			durationS: 40
		});
		expect(segment.rows).toEqual({ meter: 0, loot: 0, fightLog: 0, pvpFights: 2 });
		expect(segment.detail.conquerorByZone).toEqual([{ zone: '3204', might: 40, favor: 4, durationS: 60 }]);
		expect(segment.detail.countersByZone).toMatchObject([{ zone: '3204', durationS: 90, kills: 2, fame: 0 }]);
		expect(segment).not.toHaveProperty('countersByZone');
		// Through the tab and through the account's stored form alike, the segment comes back as it was saved.
		expect(readSavedSession(JSON.parse(JSON.stringify(sessions.history[0])))).toEqual(sessions.history[0]);
		const payload = JSON.parse(JSON.stringify(sessionPayload(sessions.history[0])));
		expect(payload.segments[0].pvp.fights).toBe(2);
		const back = readSavedSession(recordOfPayload(payload)) as SavedSession;
		expect(back.segments[0].detail).toEqual(segment.detail);
		expect(back.segments[0].pvp).toEqual(segment.pvp);
	});

	it('reads a session saved before the PvP fights and by-zone lists joined the detail', () => {
		const record = readSavedSession({
			id: 's1',
			startedAt: 1,
			endedAt: 900,
			segments: [
				{
					startedAt: 1,
					endedAt: 900,
					fame: 5,
					countersByZone: [{ zone: 'Z1', durationS: 800, fame: 5 }],
					detail: { meter: [], loot: [], fightLog: [] }
				}
			]
		}) as SavedSession;
		expect(record.segments[0].detail).toMatchObject({
			pvpFights: [],
			countersByZone: [{ zone: 'Z1', durationS: 800, fame: 5 }],
			standingByZone: []
		});
		expect(record.segments[0].pvp.fights).toBe(0);
		// A server's list leaves the detail out and sends the totals.
		const listed = readSavedSession({
			id: 's2',
			startedAt: 1,
			endedAt: 900,
			segments: [{ startedAt: 1, endedAt: 900, pvp: { fights: 3, kills: 2, fame: 'x' } }]
		}) as SavedSession;
		expect(listed.segments[0].pvp).toEqual({
			fights: 3,
			damageDone: 0,
			damageTaken: 0,
			kills: 2,
			deaths: 0,
			fame: 0,
			durationS: 0
		});
	});

	it('saves the session without prices when pricing fails', async () => {
		vi.spyOn(console, 'error').mockImplementation(() => {});
		const { capture, sessions, at } = setup({ survey: async () => Promise.reject(new Error('market down')) });
		await sessions.hydrate();
		await sessions.start();
		at(RUN + 90_000);
		capture.send(
			snap(
				RUN + 90_000,
				{ might: 40 },
				{ lootLog: [{ seq: 1, at: RUN + 60_000, looter: 'Aria', itemId: 'T4_BAG', quantity: 2 }] }
			)
		);
		expect(await sessions.end()).toBe(true);
		expect(sessions.history[0]).not.toHaveProperty('prices');
	});

	it('keeps the session, paused, when the tab cannot save it', async () => {
		const { capture, sessions, at } = setup({ saveRecords: false });
		await sessions.hydrate();
		await sessions.start();
		at(RUN + 90_000);
		capture.send(snap(RUN + 90_000, { might: 40 }));
		expect(await sessions.end()).toBe(false);
		expect(sessions.status).toBe('paused');
		expect(sessions.active?.pausedAt).toBe(RUN + 90_000);
	});

	it('pauses only when the capture agrees, takes paused time off, and resumes', async () => {
		const { capture, sessions, at } = setup();
		await sessions.hydrate();
		await sessions.start();
		capture.pausedAnswer = false;
		await sessions.pause();
		expect(sessions.status).toBe('running');
		capture.pausedAnswer = true;
		at(RUN + 10_000);
		await sessions.pause();
		expect(sessions.status).toBe('paused');
		at(RUN + 40_000);
		await sessions.start();
		expect(sessions.status).toBe('running');
		expect(sessions.active?.current.pausedMs).toBe(30_000);
		expect(capture.setPaused.mock.calls.map((c) => (c as unknown[])[0])).toEqual([true, true, false]);
	});

	it('closes a stored session whose capture did not survive the reload, paused at its last snapshot', async () => {
		const stored = {
			id: 's5',
			startedAt: 5,
			segments: [],
			current: {
				startedAt: 5,
				zones: ['Thetford'],
				pausedMs: 0,
				carried: null,
				base: null,
				preview: { startedAt: RUN, endedAt: RUN + 50_000, fame: 70 },
				bestDps: 0,
				ended: null,
				detail: { meter: [], loot: [], fightLog: [] },
				marks: null
			},
			pausedAt: null
		};
		const { sessions, written } = setup({ stored });
		await sessions.hydrate();
		expect(sessions.status).toBe('paused');
		expect(sessions.active?.pausedAt).toBe(RUN + 50_000);
		expect(sessions.active?.current.carried?.fame).toBe(70);
		await vi.advanceTimersByTimeAsync(300);
		expect(written.at(-1)?.id).toBe('s5');
	});

	it('takes a pickup lost at a death back from the finished segment that holds it', async () => {
		const bag = { seq: 1, at: RUN + 10_000, looter: 'Aria', itemId: 'T6_BAG', quantity: 1, source: 'mob' };
		const kept = { ...bag, seq: 2, itemId: 'T4_HIDE' };
		const row = (p: typeof bag) => ({ ...p, looterGuild: null, looterAlliance: null, name: p.itemId, silver: false });
		const earlier = { startedAt: RUN, endedAt: RUN + 60_000, detail: { loot: [row(bag), row(kept)] } };
		const current = {
			startedAt: RUN + 60_000,
			detail: { loot: [] },
			marks: { epoch: `${RUN}:`, meter: {}, loot: { capture: RUN, seq: 2 } }
		};
		const { capture, sessions } = setup({
			stored: { id: 's1', startedAt: RUN, segments: [earlier], current, pausedAt: null }
		});
		capture.capturing = capture.reattached = true;
		await sessions.hydrate();
		const death = { at: RUN + 90_000, outcome: 'inventory', lostLoot: [bag] };
		capture.send(snap(RUN + 95_000, {}, { lootLog: [bag, kept], myDeaths: [death] }));
		const [segment] = sessions.active!.segments;
		expect(segment.detail.loot.map((p) => p.itemId)).toEqual(['T4_HIDE']);
		expect(segment.rows.loot).toBe(1);
		expect(sessions.active!.current.detail.loot).toEqual([]);
	});

	it('resumes a stored running session on an auto-start after a restart, but leaves one the user paused', async () => {
		const stored = (pausedAt: number | null, pausedBy?: string) => ({
			id: 's5',
			startedAt: 5,
			segments: [],
			current: {
				startedAt: 5,
				zones: ['Thetford'],
				pausedMs: 0,
				carried: null,
				base: null,
				preview: { startedAt: RUN, endedAt: RUN + 50_000, fame: 70 },
				bestDps: 0,
				ended: null,
				detail: { meter: [], loot: [], fightLog: [] },
				marks: null
			},
			pausedAt,
			...(pausedBy ? { pausedBy } : {})
		});
		// A pause stored without its cause is the user's, as before causes were kept.
		for (const [pausedAt, pausedBy, status] of [
			[null, undefined, 'running'],
			[RUN + 50_000, 'capture', 'running'],
			[RUN + 20_000, 'user', 'paused'],
			[RUN + 20_000, undefined, 'paused']
		] as const) {
			const { capture, sessions, at } = setup({ stored: stored(pausedAt, pausedBy) });
			capture.init.mockImplementation(async () => void (await capture.autoStarter?.()));
			at(RUN + 90_000);
			await sessions.hydrate();
			expect(sessions.status).toBe(status);
			expect(capture.start).toHaveBeenCalledTimes(status === 'running' ? 1 : 0);
			// The same session goes on, the time the program was closed counted as paused.
			expect(sessions.active?.id).toBe('s5');
			if (status === 'running') expect(sessions.active?.current.pausedMs).toBe(40_000);
		}
	});

	it('keeps why a session paused: the capture ending lets the next auto-start resume it, the user’s pause does not', async () => {
		const { capture, sessions, written } = setup();
		await sessions.hydrate();
		await sessions.start();
		capture.setCapturing(false);
		await vi.advanceTimersByTimeAsync(300);
		expect(sessions.status).toBe('paused');
		expect(written.at(-1)?.pausedBy).toBe('capture');
		capture.setCapturing(true);
		await vi.advanceTimersByTimeAsync(300);
		expect(sessions.status).toBe('running');
		expect(written.at(-1)).not.toHaveProperty('pausedBy');
		await sessions.pause();
		await vi.advanceTimersByTimeAsync(300);
		expect(written.at(-1)?.pausedBy).toBe('user');
	});

	it('writes snapshot changes at most every 15 s, other changes after 300 ms', async () => {
		const { capture, sessions, written } = setup();
		await sessions.hydrate();
		await sessions.start();
		await vi.advanceTimersByTimeAsync(300);
		const afterStart = written.length;
		capture.send(snap(RUN + 1000, { fameGained: 1 }));
		await vi.advanceTimersByTimeAsync(10_000);
		capture.send(snap(RUN + 11_000, { fameGained: 2 }));
		await vi.advanceTimersByTimeAsync(4_999);
		expect(written.length).toBe(afterStart);
		await vi.advanceTimersByTimeAsync(1);
		expect(written.length).toBe(afterStart + 1);
		expect(written.at(-1)?.current.preview?.fame).toBe(2);
	});

	it('reads stored records and refuses those without a start, an end or a segment', () => {
		expect(readSavedSession({ startedAt: 1 })).toBe('A live session summary needs a start and an end');
		expect(readSavedSession({ startedAt: 1, endedAt: 2, segments: [{ startedAt: 1 }] })).toBe(
			'A live session summary needs a segment'
		);
		expect(normaliseActive({ id: 7, startedAt: 1 })).toBeNull();
		// No segment in progress: a fresh one at the last segment's end, paused there.
		const restored = normaliseActive({ id: 's1', startedAt: 1, segments: [{ startedAt: 1, endedAt: 900, fame: 5 }] });
		expect(restored).toMatchObject({ pausedAt: 900, current: { startedAt: 900 } });
		// A segment in progress whose detail was stored wrong keeps going with what can be read of it.
		const odd = normaliseActive({
			id: 's1',
			startedAt: 1,
			current: {
				startedAt: 1,
				detail: { meter: 'x', pvpFights: [null, { startedAt: 5, kills: '3' }], countersByZone: [{ zone: 7 }] }
			}
		});
		expect(odd?.current.detail).toMatchObject({
			meter: [],
			pvpFights: [{ startedAt: 5, kills: 0 }],
			countersByZone: []
		});
	});
});

describe('session statistics', () => {
	it('adds up the segments and the one in progress, and counts from a reset only in its own session', async () => {
		const { capture, sessions, at } = setup();
		let now = RUN;
		const stats = new SessionStatistics({
			shown: () => sessions.shown,
			active: () => sessions.active,
			now: () => now,
			resetSegments: () => sessions.resetSegments()
		});
		await sessions.hydrate();
		await sessions.start();
		now = RUN + 3_600_000;
		capture.send(snap(now, { fameGained: 1000, gatherFame: 400, silverGained: 50 }));
		expect(stats.stats).toMatchObject({ fame: 1000, famePerHour: 1000, silver: 50, reset: false, durationS: 3600 });
		expect(stats.stats).toMatchObject({ gatherFame: 400, gatherFamePerHour: 400 });
		at(now);
		stats.reset();
		expect(stats.since).toBe(now);
		now += 1_800_000;
		capture.send(snap(now, { fameGained: 1600, gatherFame: 700, silverGained: 50 }));
		expect(stats.stats).toMatchObject({ fame: 600, famePerHour: 1200, silver: 0, reset: true, durationS: 1800 });
		// The gathering fame of the capture run counts from the reset too, as the fame it is part of.
		expect(stats.stats).toMatchObject({ gatherFame: 300, gatherFamePerHour: 600 });
		expect(sessionTotals(null, now).fame).toBe(0);
	});

	it('still counts since the reset after the page reloads, from the session as it was stored', async () => {
		const first = setup();
		await first.sessions.hydrate();
		await first.sessions.start();
		first.at(RUN + 3_600_000);
		first.capture.send(snap(RUN + 3_600_000, { fameGained: 1000 }));
		first.sessions.resetSegments();
		await first.sessions.flush();
		const stored = JSON.parse(JSON.stringify(first.written.at(-1)));
		expect(stored.resetAt).toBe(RUN + 3_600_000);

		// A new page life: the stored session comes back with its capture still running.
		const second = setup({ stored });
		second.capture.capturing = true;
		second.capture.reattached = true;
		let now = RUN + 3_600_000;
		const stats = new SessionStatistics({
			shown: () => second.sessions.shown,
			active: () => second.sessions.active,
			now: () => now,
			resetSegments: () => second.sessions.resetSegments()
		});
		await second.sessions.hydrate();
		now += 600_000;
		second.at(now);
		second.capture.send(snap(now, { fameGained: 1300 }));
		expect(stats.stats).toMatchObject({ fame: 300, durationS: 600, reset: true });
		expect(stats.since).toBe(RUN + 3_600_000);
		// A stored reset time before the session's start is not one.
		expect(normaliseActive({ ...stored, resetAt: RUN - 1 })?.resetAt).toBeUndefined();
	});
});
