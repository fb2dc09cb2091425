import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PendingRecord, PendingRecords } from '$lib/domain/account/pending-records';
import { CloudError } from '$lib/domain/account/client';
import { emptyDetail } from './detail';
import { emptySummary } from './summary';
import { LOOT_SHARE_ERROR } from './loot-share';
import { SessionHistory, type HistoryPorts, type SessionApi } from './history.svelte';
import { compactDetail, expandDetail, isPayloadOf, recordOfPayload, sessionPayload, tierSplitToSend } from './payload';
import { readSavedSession, type FinishedSegment, type SavedSession } from './store.svelte';

const pickup = (looter: string, itemId: string | null, quantity: number, extra: Record<string, unknown> = {}) => ({
	looter,
	looterGuild: looter === 'Aria' ? 'Oak' : null,
	looterAlliance: null,
	itemId,
	name: itemId ?? 'Silver',
	quantity,
	silver: itemId === null,
	at: 2000,
	source: 'mob',
	...extra
});

function segment(extra: Partial<FinishedSegment> = {}): FinishedSegment {
	return {
		...emptySummary(),
		player: 'Aria',
		startedAt: 1000,
		endedAt: 61_000,
		durationS: 60,
		pausedS: 0,
		silver: 1234.6,
		kills: 2.4,
		fame: 500,
		harvest: { T4_FIBER: 12 },
		detail: {
			...emptyDetail(),
			meter: [
				{
					name: 'Aria',
					guild: 'Oak',
					alliance: null,
					weapon: 'T4_SWORD',
					damage: 900,
					healing: 0,
					combatS: 30,
					spells: {},
					consumables: {}
				}
			],
			loot: [
				pickup('Aria', 'T4_BAG', 2),
				pickup('Bram', 'T5_CAPE', 1),
				pickup('Aria', null, 300),
				pickup('Aria', 'T6_RING', 1, { instanced: true, at: 5000 })
			],
			fightLog: []
		},
		...extra
	} as FinishedSegment;
}

const record = (id: string, startedAt: number, extra: Partial<SavedSession> = {}): SavedSession => ({
	id,
	startedAt,
	endedAt: startedAt + 60_000,
	segments: [segment()],
	...extra
});

describe('session payload', () => {
	it('keeps the player own loot outside dungeon runs, rounds the counters and prices only the items it holds', () => {
		const payload = sessionPayload(
			record('s1', 1000, {
				prices: { T4_BAG: 1500.4, T4_FIBER: 0.5, T8_SWORD: 90000, T6_RING: 7 },
				runs: [{ id: 'r1', startedAt: 4000, endedAt: 6000, silver: 10.6, lootBags: 1.2, loot: [] }]
			})
		);
		const [seg] = payload.segments;
		expect([seg.silver, seg.kills, seg.lootUnits]).toEqual([1235, 2, 3]);
		const loot = expandDetail(seg.detail).loot;
		expect(loot.map((r) => [r.looter, r.itemId])).toEqual([
			['Aria', 'T4_BAG'],
			['Aria', null]
		]);
		expect(payload.prices).toEqual({ T4_BAG: 1500, T6_RING: 7 });
		expect(payload.runs).toEqual([
			{ id: 'r1', kind: 'dungeon', startedAt: 4000, endedAt: 6000, silver: 11, lootBags: 1, loot: [] }
		]);
	});

	it('stores each player once and reads the compact detail back unchanged', () => {
		const detail = segment().detail;
		const compact = compactDetail(detail);
		expect(compact.players).toEqual([
			['Aria', 'Oak', null],
			['Bram', null, null]
		]);
		expect(expandDetail(JSON.parse(JSON.stringify(compact)))).toEqual(detail);
	});

	it('reads a kept payload back as the saved record', () => {
		const share = { mode: 'silver' as const, amount: 2500 };
		const saved = record('s1', 1000, { lootShare: share, removedPages: ['pvp'] });
		const payload = JSON.parse(JSON.stringify(sessionPayload(saved)));
		expect(isPayloadOf(payload, 's1')).toBe(true);
		expect(isPayloadOf(payload, 's2')).toBe(false);
		const back = readSavedSession(recordOfPayload(payload)) as SavedSession;
		expect(back).toMatchObject({ id: 's1', lootShare: share, removedPages: ['pvp'], startedAt: 1000 });
		expect(back.segments[0].detail.meter[0]).toMatchObject({ name: 'Aria', guild: 'Oak', damage: 900 });
	});

	it('sends a tier split only from per-zone counters without a mixed tier, its silver in whole units', () => {
		const split = [
			{ tier: 4, silver: 10.4 },
			{ tier: 5, silver: 10.4 },
			{ tier: 6, silver: 10.2 }
		];
		expect(tierSplitToSend(split, true, 31)?.map((r) => r.silver)).toEqual([11, 10, 10]);
		expect(tierSplitToSend(split, false, 31)).toBeUndefined();
		expect(tierSplitToSend([...split, { tier: 'mixed', silver: 1 }], true, 32)).toBeUndefined();
	});
});

function memoryPending(): PendingRecords & { files: Map<string, PendingRecord> } {
	const files = new Map<string, PendingRecord>();
	return {
		files,
		keep: async (_kind, name, value, account) => (
			files.set(name, { name, account, value: JSON.parse(JSON.stringify(value)) }),
			true
		),
		list: async <T>() => [...files.values()] as PendingRecord<T>[],
		drop: async (_kind, name) => void files.delete(name),
		clear: async () => files.clear()
	};
}

type Answer = (path: string, body?: unknown) => unknown;
function fakeApi(answers: Partial<Record<'post' | 'list' | 'get' | 'patch' | 'delete', Answer>> = {}) {
	const calls: [string, string, unknown?][] = [];
	const run = async (method: keyof typeof answers, path: string, body?: unknown) => {
		calls.push([method, path, body]);
		const answer = answers[method];
		return answer ? answer(path, body) : null;
	};
	const api: SessionApi = {
		post: (path, body) => run('post', path, body),
		list: async (path, query) => ((await run('list', path, query)) as unknown[]) ?? [],
		get: (path) => run('get', path),
		patch: (path, body) => run('patch', path, body),
		delete: async (path) => void (await run('delete', path))
	};
	return { api, calls, answers };
}

const refusal = () => new CloudError(400, 'bad-request', 'no');
/** A session as the server lists it. */
const sessionPayloadRow = (id: string) => ({ ...record(id, 1000) });

function setup(
	options: {
		server?: boolean;
		tab?: SavedSession[];
		api?: ReturnType<typeof fakeApi>;
		budget?: boolean;
		keepSent?: boolean;
	} = {}
) {
	const pending = memoryPending();
	const api = options.api ?? fakeApi();
	const toasts: string[] = [];
	let stored: unknown[] = options.tab ?? [];
	const state = {
		server: options.server ?? true,
		budgetSpent: options.budget ?? false,
		account: 'acc1' as string | null
	};
	const ports: HistoryPorts = {
		loadRecords: () => stored,
		saveRecords: (records) => ((stored = JSON.parse(JSON.stringify(records))), true),
		pending,
		api: api.api,
		account: () => state.account,
		keptOnServer: () => state.server,
		budgetSpent: () => state.budgetSpent,
		budgetReached: () => true,
		toast: (key) => void toasts.push(key),
		keepSent: () => options.keepSent ?? false
	};
	const history = new SessionHistory(ports);
	// The records here are read at once: nothing is left to wait for.
	void history.loadTab();
	return { history, pending, api, toasts, state, stored: () => stored };
}

let logged: unknown[][];
beforeEach(() => {
	logged = [];
	vi.spyOn(console, 'error').mockImplementation((...args) => void logged.push(args));
});
afterEach(() => vi.restoreAllMocks());

describe('sending finished sessions', () => {
	it('keeps the payload on disk before sending, then drops the file and the tab record once the server has it', async () => {
		let fileWhilePosting = false;
		const api = fakeApi();
		const { history, pending, calls } = { ...setup({ api }), calls: api.calls };
		api.answers.post = () => void (fileWhilePosting = pending.files.has('s1'));
		history.saveEnded(record('s1', 1000));
		expect(history.tab.map((r) => r.id)).toEqual(['s1']);
		await vi.waitFor(() => expect(calls.some(([m]) => m === 'post')).toBe(true));
		await history.sendEnded();
		expect(fileWhilePosting).toBe(true);
		expect(
			calls
				.filter(([m]) => m === 'post')
				.map(([, path, body]) => [path, (body as { session: { id: string } }).session.id])
		).toEqual([['/live/sessions', 's1']]);
		expect(pending.files.size).toBe(0);
		expect(history.tab).toEqual([]);
	});

	it('keeps a sent session on the desktop as the account copy: shown once signed out, never sent to another account', async () => {
		const api = fakeApi({ list: () => [sessionPayloadRow('s1')] });
		const { history, pending, state, stored } = setup({ api, keepSent: true });
		await history.showPeriod({ from: null, to: 10_000_000 });
		history.saveEnded(record('s1', 1000));
		await vi.waitFor(() => expect(pending.files.size).toBe(0));
		await history.sendEnded();
		// The server lists it: it shows once, as the server's.
		expect(history.history.map((r) => [r.id, r.sentTo])).toEqual([['s1', undefined]]);
		expect((stored() as SavedSession[]).map((r) => [r.id, r.sentTo])).toEqual([['s1', 'acc1']]);

		// Signed out: the device's copy shows, and only the device's.
		state.server = false;
		state.account = null;
		await history.reloadServer();
		expect(history.history.map((r) => r.id)).toEqual(['s1']);
		// One made while signed out, and one that still waits in the first account's own file.
		history.saveEnded(record('mine', 3000));
		history.saveEnded(record('waits', 2000));
		await pending.keep('session', 'waits', sessionPayload(record('waits', 2000)), 'acc1');
		await history.sendEnded();

		// Another account signs in: only the session made on the device is sent to it.
		state.server = true;
		state.account = 'acc2';
		api.calls.length = 0;
		await history.sendEnded();
		expect(
			api.calls.filter(([m]) => m === 'post').map(([, , b]) => (b as { session: { id: string } }).session.id)
		).toEqual(['mine']);
		expect(history.tab.map((r) => [r.id, r.sentTo])).toEqual([['mine', 'acc2']]);
		expect([...pending.files.keys()]).toEqual(['waits']);
	});

	it('marks a refused session in the tab, even one only its file held, and keeps both after another failure', async () => {
		const api = fakeApi({
			post: (_p, body) => {
				const id = (body as { session: { id: string } }).session.id;
				if (id === 's3') throw new CloudError(503, 'database-unavailable', 'down');
				throw refusal();
			}
		});
		const { history, pending, toasts } = setup({ api, tab: [record('s1', 1000), record('s3', 3000)] });
		await pending.keep('session', 's2', sessionPayload(record('s2', 2000)), 'acc1');
		await pending.keep('session', 's3', sessionPayload(record('s3', 3000)), 'acc1');
		await pending.keep('session', 'other', sessionPayload(record('other', 500)), 'acc2');
		await history.sendEnded();
		expect(history.tab.map((r) => [r.id, r.refused ?? false])).toEqual([
			['s3', false],
			['s2', true],
			['s1', true]
		]);
		expect([...pending.files.keys()].sort()).toEqual(['other', 's3']);
		expect(logged.some(([m]) => m === 'Saving the Live session s3 failed:')).toBe(true);
		expect(toasts).toEqual(['sessionRefused']);
		// A refused record is not sent again.
		api.calls.length = 0;
		await history.sendEnded();
		expect(api.calls.map(([, , b]) => (b as { session: { id: string } }).session.id)).toEqual(['s3']);
	});

	it('stops at a spent budget and sends nothing while it lasts', async () => {
		const api = fakeApi({
			post: () => {
				throw new CloudError(429, 'ingest-budget', 'spent');
			}
		});
		const { history, toasts, state } = setup({ api, tab: [record('s1', 1000), record('s2', 2000)] });
		await history.sendEnded();
		expect(api.calls).toHaveLength(1);
		expect(toasts).toEqual(['budget']);
		state.budgetSpent = true;
		await history.sendEnded();
		expect(api.calls).toHaveLength(1);
		expect(history.tab).toHaveLength(2);
	});

	it('takes the account pending files into the tab while its data lives there, and leaves the files', async () => {
		const { history, pending, api } = setup({ server: false, tab: [record('s1', 1000)] });
		await pending.keep('session', 's1', sessionPayload(record('s1', 1000, { lootShare: { mode: 'none' } })), 'acc1');
		await pending.keep('session', 's2', sessionPayload(record('s2', 2000)), 'acc1');
		await pending.keep('session', 's9', sessionPayload(record('s9', 9000)), 'acc2');
		await pending.keep('session', 'bad', { session: { id: 'other' }, segments: [] }, 'acc1');
		await history.sendEnded();
		expect(api.calls).toEqual([]);
		expect(history.tab.map((r) => [r.id, r.lootShare ?? 'own'])).toEqual([
			['s2', 'own'],
			['s1', 'own']
		]);
		expect(pending.files.size).toBe(4);
	});
});

describe('the saved sessions of the account', () => {
	const serverRow = (id: string, startedAt: number, extra: Record<string, unknown> = {}) => ({
		...record(id, startedAt),
		segments: [{ ...segment(), detail: undefined }],
		...extra
	});

	it('lists the period from the server besides the tab, and drops the answer of a period left meanwhile', async () => {
		let release: (rows: unknown[]) => void = () => {};
		const api = fakeApi({
			list: (_path, query) =>
				(query as { from?: number }).from === 0
					? new Promise((r) => (release = r))
					: [serverRow('s1', 1000, { lootShare: { mode: 'none' } }), serverRow('s5', 5000)]
		});
		const { history } = setup({ api, tab: [record('s1', 1000), record('s3', 3000)] });
		const first = history.showPeriod({ from: 0, to: 10 });
		await history.showPeriod({ from: 100, to: 200 });
		release([serverRow('old', 1)]);
		await first;
		expect(api.calls.map(([, path, q]) => [path, q])).toEqual([
			['/live/sessions', { from: 0, to: 10 }],
			['/live/sessions', { from: 100, to: 200 }]
		]);
		expect(history.history.map((r) => [r.id, r.lootShare ?? 'own'])).toEqual([
			['s5', 'own'],
			['s3', 'own'],
			['s1', 'own']
		]);
		await history.showPeriod(null);
		expect(history.history.map((r) => r.id)).toEqual(['s3', 's1']);
	});

	it('loads the detail of a server record, and logs a failed read leaving the record as it was', async () => {
		const api = fakeApi({
			list: () => [serverRow('s5', 5000)],
			get: (path) => {
				if (path !== '/live/sessions/s5') throw new CloudError(404, 'not-found', 'gone');
				return { ...sessionPayload(record('s5', 5000, { prices: { T4_BAG: 10 } })), detailPurgeAt: 99 };
			}
		});
		const { history } = setup({ api });
		await history.showPeriod({ from: null, to: 10 });
		expect(api.calls[0][2]).toEqual({ to: 10 });
		await history.loadDetails('s5');
		const [shown] = history.history;
		expect(shown.segments[0].detail.meter[0].name).toBe('Aria');
		expect(shown.prices).toEqual({ T4_BAG: 10 });
		api.answers.get = () => {
			throw new CloudError(500, 'internal', 'x');
		};
		await history.loadDetails('s5');
		expect(logged.some(([m]) => m === 'Reading a Live session failed:')).toBe(true);
		expect(history.history[0]).toBe(shown);
	});

	it('removes server records and their pages with DELETE, and tells when the server refuses', async () => {
		const api = fakeApi({ list: () => [serverRow('s/5', 5000), serverRow('s6', 6000)] });
		const { history, toasts } = setup({ api });
		await history.showPeriod({ from: 0, to: 10 });
		expect(await history.removePage('s6', 'pvp')).toBe(true);
		expect(await history.removePage('s6', 'market')).toBe(false);
		expect(await history.remove('s/5')).toBe(true);
		expect(api.calls.filter(([m]) => m === 'delete').map(([, p]) => p)).toEqual([
			'/live/sessions/s6/pages/pvp',
			'/live/sessions/s%2F5'
		]);
		expect(history.history.map((r) => [r.id, r.removedPages])).toEqual([['s6', ['pvp']]]);
		api.answers.delete = () => {
			throw refusal();
		};
		expect(await history.remove('s6')).toBe(false);
		expect(logged.some(([m]) => m === 'Deleting the Live session s6 failed:')).toBe(true);
		expect(toasts).toEqual(['refused']);
		expect(history.removable('s6')).toBe(true);
	});

	it('changes tab records together with their waiting file, and removing one drops the file', async () => {
		const { history, pending } = setup({ server: false, tab: [record('s1', 1000), record('s2', 2000)] });
		await pending.keep('session', 's1', sessionPayload(record('s1', 1000)), 'acc1');
		await history.setLootShare('s1', { mode: 'silver', amount: 1200 });
		await history.removePage('s1', 'loot');
		expect((pending.files.get('s1')!.value as { session: unknown }).session).toMatchObject({
			lootShare: { mode: 'silver', amount: 1200 },
			removedPages: ['loot']
		});
		await history.setLootShare('s1', { mode: 'own' });
		expect(history.tab.find((r) => r.id === 's1')).not.toHaveProperty('lootShare');
		await history.remove('s1');
		expect(pending.files.has('s1')).toBe(false);
		expect(history.tab.map((r) => r.id)).toEqual(['s2']);
	});

	it('shows a server loot share at once and takes it back when the server refuses it; an unknown share is an error', async () => {
		let answer: (() => void) | null = null;
		const api = fakeApi({ list: () => [serverRow('s5', 5000)] });
		api.answers.patch = () =>
			new Promise<void>((resolve, reject) => {
				answer = () => reject(refusal());
				void resolve;
			});
		const { history } = setup({ api });
		await history.showPeriod({ from: 0, to: 10 });
		// A form with a key too many, a bare mode that needs figures, and an unknown mode are all refused.
		for (const share of ['half', 'silver', { mode: 'silver', amount: 100, extra: 1 }, { mode: 'silver', amount: -1 }])
			await expect(history.setLootShare('s5', share)).rejects.toThrow(LOOT_SHARE_ERROR);
		const chest = { mode: 'chest', since: 0, takes: [{ item: 'T6_BAG', quality: 2, quantity: 1, value: 900 }] };
		const change = history.setLootShare('s5', chest);
		expect(history.history[0].lootShare).toEqual(chest);
		await vi.waitFor(() => expect(answer).not.toBeNull());
		answer!();
		expect(await change).toBe(false);
		expect(history.history[0].lootShare).toBeUndefined();
		expect(api.calls.find(([m]) => m === 'patch')).toEqual(['patch', '/live/sessions/s5', { lootShare: chest }]);
	});
});
