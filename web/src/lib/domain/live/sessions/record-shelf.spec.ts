import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeLocalStore } from '$lib/platform/bridge/testing/fake-local-store';
import { LIVE_SESSIONS_AREA, LocalStore } from '$lib/platform/storage/local-store';
import { resetWarnings } from '$lib/platform/storage/warnings';
import { SessionHistory } from './history.svelte';
import { recordShelf, shelfKey } from './record-shelf';
import type { SavedSession } from './store.svelte';

const record = (id: string, startedAt: number) =>
	({ id, startedAt, endedAt: startedAt + 60000, segments: [] }) as unknown as SavedSession;
const storedRecord = (id: string, startedAt: number) =>
	JSON.stringify({
		id,
		startedAt,
		endedAt: startedAt + 60000,
		segments: [{ startedAt, endedAt: startedAt + 60000, fame: 10 }]
	});

beforeEach(() => {
	vi.useFakeTimers();
	resetWarnings();
});
afterEach(() => vi.useRealTimers());

async function shelfOver(seed: Record<string, string>, legacy: unknown = null) {
	const store = fakeLocalStore();
	for (const [key, value] of Object.entries(seed)) store.fake.localStore.setItem(key, value);
	const local = new LocalStore(store.invoke);
	await local.hydrate();
	const old = { value: legacy, removed: false };
	const shelf = recordShelf({
		store: local,
		legacy: { read: () => old.value, remove: () => void (old.removed = true) },
		now: () => 1700000000000
	});
	return { store, local, shelf, old };
}

describe('the saved Live sessions kept one a key', () => {
	it.each([
		['s1702000000000', `${LIVE_SESSIONS_AREA}r/s1702000000000`],
		['a b', `${LIVE_SESSIONS_AREA}h/612062`],
		['ü/x', `${LIVE_SESSIONS_AREA}h/c3bc2f78`]
	])('keeps %s under %s', (id, key) => expect(shelfKey(id)).toBe(key));

	it('is not read at start, and is read whole when the sessions are first shown', async () => {
		const { store, local, shelf } = await shelfOver({
			[shelfKey('s1')]: JSON.stringify(record('s1', 1)),
			[shelfKey('s2')]: JSON.stringify(record('s2', 2))
		});
		expect(local.getItem(shelfKey('s1'))).toBeNull();
		expect(store.calls.map((c) => c.args.prefix)).not.toContain(LIVE_SESSIONS_AREA);
		const records = (await shelf.load()) as SavedSession[];
		expect(records.map((r) => r.id).sort()).toEqual(['s1', 's2']);
	});

	it('writes only the record that changed, and removes the one that went', async () => {
		const { store, shelf } = await shelfOver({});
		const a = record('a', 1);
		const b = record('b', 2);
		expect(shelf.save([a, b], [])).toBe(true);
		await vi.advanceTimersByTimeAsync(300);
		store.calls.length = 0;
		const b2 = { ...b, lootShare: { mode: 'none' } } as SavedSession;
		const c = record('c', 3);
		expect(shelf.save([b2, c], [a, b])).toBe(true);
		await vi.advanceTimersByTimeAsync(300);
		expect(store.writes()).toEqual([[shelfKey('b'), shelfKey('c')]]);
		expect(store.calls.filter((call) => call.command === 'local_store_remove').map((call) => call.args.keys)).toEqual([
			[shelfKey('a')]
		]);
		expect(JSON.parse(store.stored(shelfKey('b'))!).lootShare).toEqual({ mode: 'none' });
	});

	it('sets an unreadable record aside and moves the records of the older single list onto the shelf once', async () => {
		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		const { store, shelf, old } = await shelfOver(
			{ [shelfKey('bad')]: '{"id":"bad",', [shelfKey('s1')]: JSON.stringify(record('s1', 1)) },
			[record('s1', 1), record('s0', 0)]
		);
		const records = (await shelf.load()) as SavedSession[];
		expect(records.map((r) => r.id).sort()).toEqual(['s0', 's1']);
		expect(old.removed).toBe(true);
		await vi.advanceTimersByTimeAsync(300);
		expect(store.stored(`${shelfKey('bad')}:corrupt-1700000000000`)).toBe('{"id":"bad",');
		expect(store.stored(shelfKey('bad'))).toBeNull();
		expect(JSON.parse(store.stored(shelfKey('s0'))!).id).toBe('s0');
		error.mockRestore();
	});

	it('clears the account copies, also those not read yet, and keeps every record no account accepted yet', async () => {
		const { store, shelf } = await shelfOver({
			[shelfKey('s1')]: JSON.stringify({ ...record('s1', 1), sentTo: 'acc1' }),
			[shelfKey('s2')]: JSON.stringify(record('s2', 2)),
			[shelfKey('s3')]: JSON.stringify({ ...record('s3', 3), refused: true })
		});
		await shelf.clear();
		await vi.advanceTimersByTimeAsync(300);
		expect(store.stored(shelfKey('s1'))).toBeNull();
		expect([store.stored(shelfKey('s2')), store.stored(shelfKey('s3'))].map((t) => JSON.parse(t!).id)).toEqual([
			's2',
			's3'
		]);
	});

	it('keeps a session that ends before the history was read, and then lists it with the older ones', async () => {
		const { store, shelf } = await shelfOver({ [shelfKey('s1')]: storedRecord('s1', 1000) });
		const history = new SessionHistory({
			pending: { keep: async () => false, list: async () => [], drop: async () => {}, clear: async () => {} },
			api: null,
			account: () => null,
			keptOnServer: () => false,
			budgetSpent: () => false,
			budgetReached: () => false,
			toast: () => {},
			loadRecords: () => shelf.load(),
			saveRecords: (records, previous) => shelf.save(records, previous)
		});
		const ended = JSON.parse(storedRecord('s2', 2000)) as SavedSession;
		expect(history.saveEnded(ended)).toBe(true);
		await history.ensureTab();
		expect(history.history.map((r) => r.id)).toEqual(['s2', 's1']);
		await vi.advanceTimersByTimeAsync(300);
		expect([store.stored(shelfKey('s1')), JSON.parse(store.stored(shelfKey('s2'))!).id]).toEqual([
			storedRecord('s1', 1000),
			's2'
		]);
	});
});
