/**
 * The saved Live sessions of the desktop program wired to the real account modules (client, data source,
 * tab side, pending files) over the loopback account API: what a player whose connection fails goes through.
 */
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CloudClient, ingestBudgetEnd } from '$lib/domain/account/client';
import type { DataSource } from '$lib/domain/account/data-source.svelte';
import { createPendingRecords } from '$lib/domain/account/pending-records';
import { accountSource, useAccountApiFake } from '$lib/domain/account/use-account-api-fake';
import { fakeLocalStore } from '$lib/platform/bridge/testing/fake-local-store';
import { LocalStore } from '$lib/platform/storage/local-store';
import { onTabDataForgotten } from '$lib/platform/storage/tab-store';
import { SessionHistory, UNKNOWN_ANSWER_TRIES, type SessionApi } from './history.svelte';
import { sessionPayload } from './payload';
import { recordShelf } from './record-shelf';
import { readSavedSession, type SavedSession } from './saved';

const api = useAccountApiFake();

const session = (id: string, at: number) =>
	readSavedSession({
		id,
		startedAt: at,
		endedAt: at + 60_000,
		segments: [{ startedAt: at, endedAt: at + 60_000, durationS: 60, fame: 10 }]
	}) as SavedSession;

/** What outlives a restart of the program: its local store and the pending files of the native side. */
function newDisk() {
	const files = new Map<string, string>();
	const invoke = async <T>(command: string, args: Record<string, unknown>): Promise<T> => {
		const name = args.name as string;
		if (command === 'write_pending') files.set(name, args.text as string);
		else if (command === 'delete_pending') files.delete(name);
		else if (command === 'list_pending') return [...files].map(([n, text]) => ({ name: n, text })) as T;
		return null as T;
	};
	return { store: fakeLocalStore(), files, pending: createPendingRecords({ desktop: true, invoke }) };
}

/** The program's page over the disk: signed in as `account` (by its token) or signed out. */
async function desktopPage(disk: ReturnType<typeof newDisk>, account: string | null) {
	const who = { account };
	const client = new CloudClient({
		origin: api.fake.origin,
		auth: { mode: 'bearer', token: () => (who.account ? 'good-token' : null) },
		sleep: async () => {},
		hooks: {
			onUnreachable: () => void source.reportFailure(),
			onUnauthorized: () => void source.reportUnauthorized(),
			accountId: () => source.account
		}
	});
	const source: DataSource = accountSource(client, [], () => true);
	const local = new LocalStore(disk.store.invoke);
	await local.hydrate();
	const shelf = recordShelf({ store: local, legacy: { read: () => null, remove: () => {} }, now: () => 1 });
	let forgotten: Promise<void> = Promise.resolve();
	const stopForgetting = onTabDataForgotten((resource) => {
		if (resource('live-sessions')) forgotten = shelf.clear();
	});
	/** Holds the next post back until the test lets it go. */
	const gate = { held: null as Promise<void> | null, entered: 0 };
	const unused = () => Promise.reject(new Error('Not asked for here'));
	const sessionApi: SessionApi = {
		post: async (path, body) => {
			gate.entered++;
			await gate.held;
			return client.call('POST', path, { body });
		},
		// No period is shown: nothing is listed.
		list: async () => [],
		get: unused,
		patch: unused,
		delete: async (path) => void (await client.call('DELETE', path))
	};
	const toasts: string[] = [];
	const history = new SessionHistory({
		loadRecords: () => shelf.load(),
		saveRecords: (records, previous) => shelf.save(records, previous),
		pending: disk.pending,
		api: sessionApi,
		account: () => (source.signedIn ? source.account : null),
		keptOnServer: () => source.modeFor('live-sessions') === 'server',
		budgetSpent: () => source.budgetSpent(),
		budgetReached: (error) => source.reportIngestBudget(ingestBudgetEnd(error)),
		toast: (key) => void toasts.push(key),
		keepSent: () => true
	});
	source.onServerBack(() => history.sendEnded());
	await source.refresh();
	await history.ensureTab();
	/** The window closes: what the local store still had to write is written. */
	const close = async () => {
		await forgotten;
		await local.flush();
		stopForgetting();
		source.stop();
	};
	return { who, source, history, toasts, gate, close };
}

const posts = () => api.fake.state.requests.filter((r) => r.method === 'POST' && r.path === '/live/sessions');
const held = (account = 'acc-1') =>
	(api.fake.state.liveSessions.get(account) ?? []).map((s) => (s as { id: string }).id);
const down = { path: '/live/sessions', status: 503, body: { error: 'database-unavailable' } };

let logged: unknown[][];
beforeEach(() => {
	logged = [];
	vi.spyOn(console, 'error').mockImplementation((...args) => void logged.push(args));
});
afterEach(() => vi.restoreAllMocks());

describe('finished Live sessions through an outage', () => {
	it('keeps a session finished signed out through a failed send, a down time and a restart, and sends it once', async () => {
		const disk = newDisk();
		const page = await desktopPage(disk, null);
		expect(page.history.saveEnded(session('s1', 1000))).toBe(true);
		await page.history.sendEnded();
		expect(disk.files.size).toBe(0);

		// Signed in: the first send fails as the server goes away.
		api.fake.state.script.push(down);
		page.who.account = 'acc-1';
		await page.source.refresh();
		expect(page.source.mode).toBe('server');
		api.fake.state.down = true;
		await page.history.sendEnded();
		await page.source.reportFailure();
		expect(page.source.degraded).toBe(true);
		// Taken for sending, it waits on disk for the account.
		expect(JSON.parse(disk.files.get('s1')!).account).toBe('acc-1');

		// The server is back: the adoption forgets the tab's copy, and the send fails once more.
		api.fake.state.down = false;
		api.fake.state.script.push(down);
		await page.source.reportFailure();
		expect(page.source.mode).toBe('server');
		expect(posts()).toHaveLength(2);
		await page.close();

		// After a restart it is still there, and the next send is the one the server keeps.
		const again = await desktopPage(disk, 'acc-1');
		expect(again.history.tab.map((r) => r.id)).toEqual(['s1']);
		await again.history.sendEnded();
		expect(held()).toEqual(['s1']);
		expect(disk.files.size).toBe(0);
		expect(again.history.tab.map((r) => [r.id, r.sentTo])).toEqual([['s1', 'acc-1']]);
		await again.close();
	});
});

describe('a send whose answer was lost after the server kept it', () => {
	it.each([
		['the server knows the repeat', null, 'sent'],
		['another conflict', { status: 409, body: { error: 'version-conflict' } }, 'waits'],
		['a conflict without a body', { status: 409 }, 'waits'],
		['an answer of no known code', { status: 418, body: { error: 'teapot' } }, 'waits']
	] as const)('%s: never refused, never doubled', async (_name, repeat, result) => {
		const disk = newDisk();
		const page = await desktopPage(disk, 'acc-1');
		api.fake.state.script.push({ path: '/live/sessions', lost: true });
		page.history.saveEnded(session('s1', 1000));
		// The send that followed the end has met the lost answer and its run is over.
		await vi.waitFor(() => expect(logged.some(([m]) => m === 'Saving the Live session s1 failed:')).toBe(true));
		await new Promise((resolve) => setTimeout(resolve, 0));
		expect(posts()).toHaveLength(1);
		expect(held()).toEqual(['s1']);
		expect(disk.files.has('s1')).toBe(true);

		for (let i = 0; i < UNKNOWN_ANSWER_TRIES + 1; i++) {
			if (repeat) api.fake.state.script.push({ path: '/live/sessions', ...repeat });
			await page.history.sendEnded();
		}
		expect(held()).toEqual(['s1']);
		expect(page.toasts).toEqual([]);
		expect(page.history.tab.map((r) => r.refused ?? false)).toEqual([false]);
		if (result === 'sent') {
			// Counted as sent: the file goes and nothing is posted again.
			expect(posts()).toHaveLength(2);
			expect(disk.files.size).toBe(0);
			expect(page.history.tab.map((r) => r.sentTo)).toEqual(['acc-1']);
		} else {
			// Kept for a later run, and tried a bounded number of times in this one.
			expect(posts()).toHaveLength(1 + UNKNOWN_ANSWER_TRIES);
			expect(disk.files.has('s1')).toBe(true);
			expect(page.history.tab.map((r) => r.sentTo)).toEqual([undefined]);
		}
		await page.close();
	});
});

describe('a session the server refuses', () => {
	it.each([
		['a refusing code', { status: 400, body: { error: 'bad-request' } }],
		['an answer that says it refuses', { status: 422, body: { error: 'invalid-session', action: 'refused' } }]
	] as const)('%s: stays in the tab, marked, and its file goes', async (_name, answer) => {
		const disk = newDisk();
		const page = await desktopPage(disk, 'acc-1');
		api.fake.state.script.push({ path: '/live/sessions', ...answer });
		page.history.saveEnded(session('s1', 1000));
		await vi.waitFor(() => expect(page.toasts).toEqual(['sessionRefused']));
		expect(page.history.tab.map((r) => [r.id, r.refused])).toEqual([['s1', true]]);
		expect(disk.files.size).toBe(0);
		await page.close();
	});
});

describe('one run of sending', () => {
	it('stops at the first expired sign-in and keeps every waiting session', async () => {
		const disk = newDisk();
		const page = await desktopPage(disk, 'acc-1');
		for (const [id, at] of [
			['s1', 1000],
			['s2', 2000],
			['s3', 3000]
		] as const)
			await disk.pending.keep('session', id, sessionPayload(session(id, at)), 'acc-1');
		// The token has expired: the server no longer knows it.
		page.who.account = null;
		await page.history.sendEnded();
		expect(posts()).toHaveLength(1);
		expect([...disk.files.keys()].sort()).toEqual(['s1', 's2', 's3']);
		await vi.waitFor(() => expect(page.source.expired).toBe(true));
		await page.close();
	});

	it('sends a session that ends while a send runs in that same run', async () => {
		const disk = newDisk();
		const page = await desktopPage(disk, 'acc-1');
		let release = () => {};
		page.gate.held = new Promise<void>((resolve) => (release = resolve));
		page.history.saveEnded(session('s1', 1000));
		const run = page.history.sendEnded();
		// The run has taken what waited and is sending it when the next session ends.
		await vi.waitFor(() => expect(page.gate.entered).toBe(1));
		page.history.saveEnded(session('s2', 2000));
		await vi.waitFor(() => expect(disk.files.has('s2')).toBe(true));
		page.gate.held = null;
		release();
		await run;
		expect(held().sort()).toEqual(['s1', 's2']);
		expect(disk.files.size).toBe(0);
		await page.close();
	});
});

describe('a session deleted while a send runs', () => {
	// The tab lists the newer session first, and so does the run: s2's post goes first.
	it.each([
		['waiting for its turn', 's1', ['s2']],
		['while its post is under way', 's2', ['s1']]
	] as const)('%s is neither kept on disk nor sent, then or after a restart', async (_name, deleted, sent) => {
		const disk = newDisk();
		const page = await desktopPage(disk, null);
		page.history.saveEnded(session('s1', 1000));
		page.history.saveEnded(session('s2', 2000));
		await page.history.sendEnded();
		expect(disk.files.size).toBe(0);

		let release = () => {};
		page.gate.held = new Promise<void>((resolve) => (release = resolve));
		page.who.account = 'acc-1';
		await page.source.refresh();
		const run = page.history.sendEnded();
		await vi.waitFor(() => expect(page.gate.entered).toBe(1));
		expect(await page.history.remove(deleted)).toBe(true);
		page.gate.held = null;
		release();
		await run;
		await page.history.sendEnded();
		expect(held()).toEqual(sent);
		expect([...disk.files.keys()]).toEqual([]);
		// The device keeps the account's copy of the one sent, and nothing of the one deleted.
		expect(page.history.tab.map((r) => [r.id, r.sentTo])).toEqual([[sent[0], 'acc-1']]);
		await page.close();

		const again = await desktopPage(disk, 'acc-1');
		await again.history.sendEnded();
		expect(held()).toEqual(sent);
		expect(posts().filter((p) => (p.body as { session: { id: string } }).session.id === deleted).length).toBe(
			deleted === 's2' ? 1 : 0
		);
		expect(again.history.tab.map((r) => r.id)).toEqual(sent);
		await again.close();
	});
});
