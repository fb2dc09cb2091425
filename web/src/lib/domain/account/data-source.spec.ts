import { describe, expect, it, vi } from 'vitest';
import { DataSource, LAST_ACCOUNT_KEY, RETRY_MS, type TabSide } from './data-source.svelte';

/** A data source over scripted answers; the tab side records what was done to it. */
function harness(
	options: {
		session?: () => Promise<{ id: string } | null>;
		hasToken?: () => Promise<boolean>;
		health?: () => Promise<boolean>;
	} = {}
) {
	const state = { healthy: true, account: 'acc-1' as string | null, carryUnreachable: false };
	const done: string[] = [];
	let owner: string | null = null;
	let aside: string | null = null;
	let unsent = false;
	const tab: TabSide = {
		owner: () => owner,
		setOwner: (a) => void ((owner = a), done.push(`owner ${a}`)),
		clear: (keepUnsent) => void done.push(keepUnsent ? 'clear keeping unsent' : 'clear'),
		leave: (a) => void ((owner = null), done.push(`leave ${a}`)),
		hasUnsent: () => unsent,
		asideAccount: () => aside,
		restoreAside: () => void ((aside = null), done.push('restore aside')),
		dropAside: () => void ((aside = null), done.push('drop aside')),
		setAside: (a) => void ((aside = a), done.push(`aside ${a}`)),
		carry: async (a, carry) => {
			done.push(`carry ${a}${carry ? '' : ' unsent'}`);
			return { unreachable: state.carryUnreachable };
		}
	};
	const timers: (() => void)[] = [];
	const device = new Map<string, string>();
	const session = vi.fn(options.session ?? (async () => (state.account ? { id: state.account } : null)));
	const online: (() => void)[] = [];
	const source = new DataSource({
		health: options.health ?? (async () => state.healthy),
		session,
		hasToken: options.hasToken,
		tab,
		device: {
			get: (k) => device.get(k) ?? null,
			set: (k, v) => void device.set(k, v),
			remove: (k) => void device.delete(k)
		},
		setTimer: (run, ms) => {
			expect(ms).toBe(RETRY_MS);
			timers.push(run);
			return timers.length;
		},
		clearTimer: () => void timers.splice(0),
		onOnline: (listener) => {
			online.push(listener);
			return () => {};
		},
		log: () => {}
	});
	const fireTimer = async () => {
		const run = timers.shift();
		expect(run).toBeDefined();
		run!();
		await vi.waitFor(() => expect(source.whenAdopted).toBeNull());
		await new Promise((r) => setTimeout(r, 0));
	};
	return {
		source,
		state,
		done,
		session,
		device,
		timers,
		fireTimer,
		goOnline: () => online.forEach((listener) => listener()),
		tab: {
			setOwner: (a: string | null) => (owner = a),
			setUnsent: (u: boolean) => (unsent = u),
			aside: () => aside
		}
	};
}

describe('the account data source', () => {
	it('starts signed out on a desktop without a token, asking the server nothing', async () => {
		const h = harness({ hasToken: async () => false });
		expect(h.source.awaits('settings')).toBe(true);
		await h.source.ready();
		expect(h.session).not.toHaveBeenCalled();
		expect(h.source).toMatchObject({ signedIn: false, started: true, mode: 'session', epoch: 0 });
		expect(h.source.awaits('settings')).toBe(false);
		// What the tab made while signed out is kept for the next sign-in.
		await h.source.refresh();
		expect(h.done).toEqual([]);
	});

	it('signs in: confirms the session, carries the ownerless tab into the account and keeps data on the server', async () => {
		const h = harness();
		await h.source.ready();
		expect(h.source).toMatchObject({
			signedIn: true,
			reachable: true,
			adopted: true,
			mode: 'server',
			account: 'acc-1'
		});
		expect(h.done).toEqual(['carry acc-1', 'owner acc-1']);
		expect(h.device.get(LAST_ACCOUNT_KEY)).toBe('acc-1');
		// The same account again with nothing unsent carries nothing more.
		await h.source.refresh();
		expect(h.done).toEqual(['carry acc-1', 'owner acc-1']);
	});

	it('falls back to the tab while the server is down and catches up once it is back', async () => {
		const h = harness();
		await h.source.ready();
		const back = vi.fn();
		h.source.onServerBack(back);
		h.state.healthy = false;
		await h.source.reportFailure();
		expect(h.source).toMatchObject({ degraded: true, mode: 'session', signedIn: true });
		expect(h.source.holds('settings')).toBe(true);
		expect(h.timers).toHaveLength(1);
		// Still down at the next look: another look is scheduled, nothing reloads.
		await h.fireTimer();
		expect(h.timers).toHaveLength(1);
		expect(back).not.toHaveBeenCalled();
		h.state.healthy = true;
		h.tab.setUnsent(true);
		h.done.length = 0;
		await h.fireTimer();
		expect(h.source).toMatchObject({ degraded: false, mode: 'server', adopted: true });
		expect(h.done).toEqual(['clear keeping unsent', 'carry acc-1 unsent', 'owner acc-1']);
		expect(back).toHaveBeenCalledOnce();
		expect(h.timers).toHaveLength(0);
	});

	it('looks again when the network returns during a look that asked while it was gone', async () => {
		let answer: ((healthy: boolean) => void) | null = null;
		let healthy = true;
		const h = harness({
			health: () => (answer ? new Promise<boolean>((resolve) => (answer = resolve)) : Promise.resolve(healthy))
		});
		await h.source.ready();
		healthy = false;
		await h.source.reportFailure();
		expect(h.source.degraded).toBe(true);
		// The next look asks while the server is still gone, and its answer comes only after the network is back.
		answer = () => {};
		const look = h.source.reportFailure();
		healthy = true;
		h.goOnline();
		const late = answer as (healthy: boolean) => void;
		answer = null;
		late(false);
		await look;
		await vi.waitFor(() => expect(h.source.degraded).toBe(false));
		expect(h.timers).toHaveLength(0);
	});

	it('counts an adoption the server broke off as unreachable and tries again later', async () => {
		const h = harness();
		h.state.carryUnreachable = true;
		await h.source.ready();
		expect(h.source).toMatchObject({ signedIn: true, degraded: true, adopted: false, mode: 'session' });
		expect(h.timers).toHaveLength(1);
		h.state.carryUnreachable = false;
		await h.fireTimer();
		expect(h.source.mode).toBe('server');
	});

	it('sets the tab aside when the session ends and gives it back to the same account only', async () => {
		const h = harness();
		await h.source.ready();
		await h.source.reportUnauthorized();
		expect(h.source).toMatchObject({ signedIn: false, expired: true, mode: 'session', epoch: 1 });
		expect(h.tab.aside()).toBe('acc-1');
		expect(h.done.slice(2)).toEqual(['aside acc-1', 'leave acc-1']);

		h.done.length = 0;
		await h.source.refresh();
		expect(h.source).toMatchObject({ signedIn: true, expired: false, mode: 'server' });
		expect(h.done).toEqual(['restore aside', 'carry acc-1', 'owner acc-1']);

		// Another account finds an older account's set-aside copy: it is dropped, not given to it.
		await h.source.reportUnauthorized();
		h.state.account = 'acc-2';
		h.done.length = 0;
		await h.source.refresh();
		expect(h.done).toEqual(['drop aside', 'carry acc-2', 'owner acc-2']);
		expect(h.source.epoch).toBe(3);
	});

	it('keeps the tab owner signed in when the session cannot be read, and looks again', async () => {
		const h = harness({
			session: async () => {
				throw new Error('offline');
			}
		});
		h.tab.setOwner('acc-1');
		h.state.healthy = false;
		await h.source.ready();
		expect(h.source).toMatchObject({ signedIn: true, account: 'acc-1', degraded: true, mode: 'session' });
		expect(h.timers).toHaveLength(1);
	});

	it('grows the epoch when another account signs in, and a later ingest-budget end moves the pause', async () => {
		const h = harness();
		await h.source.ready();
		h.state.account = 'acc-2';
		await h.source.refresh();
		expect(h.source).toMatchObject({ account: 'acc-2', epoch: 1, mode: 'server' });
		expect(h.done).toContain('clear');
		expect(h.source.reportIngestBudget(Date.now() + 1000)).toBe(true);
		expect(h.source.reportIngestBudget(Date.now() - 1000)).toBe(false);
		expect(h.source.budgetSpent()).toBe(true);
	});
});
