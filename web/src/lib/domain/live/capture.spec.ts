import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Channel, invoke, resetShellState } from '$lib/platform/bridge/shell/core';
import { FakeShell, failWith } from '$lib/platform/bridge/testing/fake-shell';
import { LiveCapture, type LiveCapturePorts } from './capture.svelte';
import { memorySyncedSettings } from './settings';

const g = globalThis as unknown as { window?: unknown; __TQ_SHELL__?: unknown };

interface Rig {
	shell: FakeShell;
	store: LiveCapture;
	runs: { snapshots: number; closed: number };
	uploads: number[];
	saved: unknown[];
	/** The channel id handed over by the n-th call (0-based) that carried an `onEvent`. */
	channel(n?: number): number;
}

function rig(options: { running?: boolean; local?: unknown; start?: unknown } = {}): Rig {
	const shell = new FakeShell();
	g.window = globalThis;
	shell.install(g as never);
	shell
		.on('subscribe_capture', { running: options.running ?? false, device: options.running ? 'eth0' : null })
		.on('start_capture', options.start ?? { device: 'eth0', recording: false })
		.on('stop_capture', { summary: { fame: 10 }, path: '/tmp/s.json' })
		.on('set_pvp_settings', null)
		.on('set_private_mode', null)
		.on('set_keep_meter_across_zones', null)
		.on('reset_capture_scope', true)
		.on('set_capture_paused', true);
	const runs = { snapshots: 0, closed: 0 };
	const uploads: number[] = [];
	const saved: unknown[] = [];
	const ports: LiveCapturePorts = {
		supported: true,
		call: (command, args) => invoke(command, args),
		channel: (handler) => new Channel(handler),
		loadLocal: async () => options.local ?? { autoStart: false },
		saveLocal: async (value) => void saved.push(value),
		synced: memorySyncedSettings(),
		itemLocale: () => 'EN-US',
		dungeonRuns: {
			load: async () => {},
			recordSnapshot: () => void runs.snapshots++,
			closeCurrentRun: () => void runs.closed++
		},
		recordUploads: (sent) => void uploads.push(sent),
		now: () => Date.now()
	};
	const store = new LiveCapture(ports);
	const channel = (n = -1) => {
		const calls = shell.calls.filter((c) => 'onEvent' in c.args);
		return shell.channelOf(calls.at(n)!.args.onEvent);
	};
	return { shell, store, runs, uploads, saved, channel };
}

const tick = (ms = 1) => vi.advanceTimersByTimeAsync(ms);

/** Runs the fake clock in small steps until the operation (a chain of shell calls) has finished. */
async function settle<T>(operation: Promise<T>): Promise<T> {
	let done = false;
	operation.then(
		() => (done = true),
		() => (done = true)
	);
	for (let i = 0; i < 50 && !done; i++) await tick(1);
	return operation;
}

let current: Rig | null = null;
async function started(options: Parameters<typeof rig>[0] = {}): Promise<Rig> {
	current = rig(options);
	await settle(current.store.init());
	if (!current.store.capturing) await settle(current.store.start());
	return current;
}

beforeEach(() => {
	vi.useFakeTimers({ now: 1_000_000 });
	vi.spyOn(console, 'warn').mockImplementation(() => {});
	vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
	current?.store.dispose();
	current = null;
	resetShellState();
	delete g.window;
	delete g.__TQ_SHELL__;
	vi.useRealTimers();
	vi.restoreAllMocks();
});

describe('starting and attaching', () => {
	it('starts with the settings and pushes the PvP settings first', async () => {
		const { shell, store } = await started({ local: { autoStart: false, device: 'wlan0', privateMode: false } });
		expect(store.capturing).toBe(true);
		expect(store.device).toBe('eth0');
		const commands = shell.calls.map((c) => c.command);
		expect(commands.indexOf('set_pvp_settings')).toBeLessThan(commands.indexOf('start_capture'));
		const args = shell.callsOf('start_capture')[0].args;
		expect(args).toMatchObject({
			device: 'wlan0',
			record: false,
			locale: 'EN-US',
			privateMode: false,
			keepMeterAcrossZones: true
		});
		expect(shell.callsOf('set_pvp_settings')[0].args).toEqual({ target: 'party', manualEnd: false });
	});

	it('re-attaches to a running capture on reload and pushes the three settings', async () => {
		const { shell, store } = await started({ running: true });
		expect(store.reattached).toBe(true);
		expect(store.capturing).toBe(true);
		expect(shell.callsOf('start_capture')).toHaveLength(0);
		for (const command of ['set_private_mode', 'set_keep_meter_across_zones', 'set_pvp_settings']) {
			expect(shell.callsOf(command)).toHaveLength(1);
		}
	});

	it('auto-starts through the registered starter when nothing runs', async () => {
		current = rig({ local: { autoStart: true } });
		const starter = vi.fn();
		current.store.setAutoStarter(starter);
		const init = current.store.init();
		await settle(init);
		expect(starter).toHaveBeenCalledOnce();
		expect(current.shell.callsOf('start_capture')).toHaveLength(0);
		expect(current.store.init()).toBe(init);
	});

	it('shows a start failure as the capture error with its code', async () => {
		const { store } = await started({ start: failWith('capture-permission', 'no access to eth0') });
		expect(store.capturing).toBe(false);
		expect(store.starting).toBe(false);
		expect(store.error).toEqual({ code: 'capture-permission', detail: 'no access to eth0' });
		expect(store.state).toBe('error');
	});
});

describe('channel messages', () => {
	it('stores the snapshot without silver bags and hands it to the dungeon runs', async () => {
		const { shell, store, runs, channel } = await started();
		const seen: unknown[] = [];
		store.subscribe('snapshot', (s) => seen.push(s));
		shell.send(channel(), {
			type: 'snapshot',
			snapshot: {
				lootLog: [
					{ seq: 1, itemId: 't4_silverbag_nontradable', quantity: 1 },
					{ seq: 2, itemId: 'T4_BAG', quantity: 1 },
					{ seq: 3, itemId: 'UNIQUE_SILVERBAG_ADC_GENERAL_01', quantity: 1 },
					{ seq: 4, itemId: null, silver: true, quantity: 300 }
				]
			}
		});
		expect(store.snapshot?.lootLog?.map((r) => r.seq)).toEqual([2, 4]);
		expect(seen).toHaveLength(1);
		expect(runs.snapshots).toBe(1);
		shell.send(channel(), { type: 'snapshot', snapshot: 'not an object' });
		expect(store.snapshot).toBeNull();
	});

	it('batches feed items for 250 ms, newest first, capped at 300, and ignores non-objects', async () => {
		const { shell, store, channel } = await started();
		const item = (n: number) => ({ event: { type: 'chat', at: n, sender: 'a' }, text: `line ${n}` });
		shell.send(channel(), { type: 'feed', events: [item(1), 'junk', item(2)] });
		shell.send(channel(), { type: 'feed', events: [item(3)] });
		expect(store.feed).toEqual([]);
		await tick(250);
		expect(store.feed.map((e) => e.at)).toEqual([3, 2, 1]);
		shell.send(channel(), { type: 'feed', events: Array.from({ length: 310 }, (_, i) => item(10 + i)) });
		await tick(250);
		expect(store.feed).toHaveLength(300);
		expect(store.feed[0].at).toBe(319);
	});

	it('takes status fields, tells the server once and counts uploads', async () => {
		const { shell, store, uploads, channel } = await started();
		const servers: string[] = [];
		store.subscribe('server', (s) => servers.push(s));
		const status = {
			type: 'status',
			capturing: true,
			device: 'eth0',
			lastPacketAt: Date.now(),
			packets: 12,
			server: 'europe',
			tqdp: { sent: 3, failed: 0, dropped: 0, lastError: null }
		};
		shell.send(channel(), status);
		shell.send(channel(), { ...status, server: 'europe' });
		shell.send(channel(), { ...status, server: null, packets: 'x', tqdp: null });
		expect(servers).toEqual(['europe']);
		expect(store.server).toBe('europe');
		expect(store.packets).toBe(0);
		expect(store.tqdp).toEqual({ sent: 0, failed: 0, dropped: 0, lastError: null });
		expect(uploads).toEqual([3, 3]);
		expect(store.state).toBe('connected');
	});

	it('tells lost packets until dismissed and a device that went away while it is gone', async () => {
		const { shell, store, channel } = await started();
		const status = { type: 'status', capturing: true, device: 'veth0', dropped: 0, deviceLost: false };
		shell.send(channel(), status);
		expect(store.droppedUntold).toBe(0);
		shell.send(channel(), { ...status, dropped: 40, deviceLost: true });
		expect([store.dropped, store.droppedUntold, store.deviceLost]).toEqual([40, 40, true]);
		store.dismissDropped();
		expect(store.droppedUntold).toBe(0);
		shell.send(channel(), { ...status, dropped: 45 });
		expect([store.droppedUntold, store.deviceLost]).toEqual([5, false]);
		shell.send(channel(), { ...status, dropped: 'x' });
		expect(store.dropped).toBe(45);
		shell.send(channel(), { type: 'status', capturing: false, dropped: 0, deviceLost: true });
		expect([store.dropped, store.deviceLost]).toEqual([45, false]);
	});

	it('says how long a device that came back was away, until dismissed or the next start', async () => {
		const { shell, store, channel } = await started();
		const status = { type: 'status', capturing: true, device: 'veth0', dropped: 0, deviceLost: false };
		shell.send(channel(), status);
		shell.send(channel(), { ...status, deviceLost: true });
		vi.advanceTimersByTime(2000);
		shell.send(channel(), { ...status, deviceLost: true });
		expect(store.deviceAway).toBeNull();
		vi.advanceTimersByTime(1400);
		shell.send(channel(), status);
		// The traffic until the capture had the device again was not seen: the whole time is told.
		expect(store.deviceAway).toEqual({ device: 'veth0', seconds: 3 });
		store.dismissDeviceAway();
		expect(store.deviceAway).toBeNull();
		shell.send(channel(), { ...status, deviceLost: true });
		shell.send(channel(), status);
		expect(store.deviceAway).toEqual({ device: 'veth0', seconds: 1 });
		await settle(store.stop());
		await settle(store.start());
		expect(store.deviceAway).toBeNull();
	});

	it('ends the capture on a status that says it stopped, closing the dungeon run', async () => {
		const { shell, store, runs, channel } = await started();
		const flags: boolean[] = [];
		store.subscribe('capturing', (c) => flags.push(c));
		const closedBefore = runs.closed;
		shell.send(channel(), { type: 'status', capturing: false });
		expect(store.capturing).toBe(false);
		expect(runs.closed).toBe(closedBefore + 1);
		expect(flags).toEqual([false]);
	});

	it('an error while idle only fills the message; while capturing it shows until a newer packet', async () => {
		const idle = rig();
		current = idle;
		await settle(idle.store.init());
		// The idle page listens on its init subscription.
		idle.shell.send(idle.channel(), { type: 'error', code: 'worker-stopped', message: 'gone' });
		expect(idle.store.message).toEqual({ kind: 'error', code: 'worker-stopped', detail: 'gone' });
		expect(idle.store.error).toBeNull();
		idle.store.dispose();
		resetShellState();

		const { shell, store, channel } = await started();
		shell.send(channel(), { type: 'error', code: 'mystery', message: 'odd' });
		expect(store.error).toEqual({ code: null, detail: 'odd' });
		shell.send(channel(), { type: 'status', capturing: true, lastPacketAt: Date.now() - 10 });
		expect(store.error).not.toBeNull();
		await tick(5);
		shell.send(channel(), { type: 'status', capturing: true, lastPacketAt: Date.now() });
		expect(store.error).toBeNull();
		store.dismissMessage();
		expect(store.message).toBeNull();
	});

	it('delivers messages that arrive out of order in index order, once each', async () => {
		const { shell, store, channel } = await started();
		const id = channel();
		const snapshots: unknown[] = [];
		store.subscribe('snapshot', (s) => snapshots.push(s));
		shell.sendAt(id, 1, { type: 'snapshot', snapshot: { n: 2 } });
		expect(snapshots).toEqual([]);
		shell.sendAt(id, 0, { type: 'snapshot', snapshot: { n: 1 } });
		shell.sendAt(id, 0, { type: 'snapshot', snapshot: { n: 1 } });
		expect(snapshots).toEqual([{ n: 1 }, { n: 2 }]);
	});

	it('ignores a replaced channel even when its messages come later', async () => {
		const { shell, store, channel } = await started();
		const old = channel();
		await settle(store.stop());
		await settle(store.start());
		expect(channel()).not.toBe(old);
		shell.sendAt(old, 0, { type: 'snapshot', snapshot: { stale: true } });
		expect(store.snapshot).toBeNull();
		shell.send(channel(), { type: 'snapshot', snapshot: { fresh: true } });
		expect(store.snapshot).toEqual({ fresh: true });
	});
});

describe('the watchdog', () => {
	it('subscribes again once after 5 s of silence, one at a time, and ends on running false', async () => {
		const r = await started();
		let answer: (v: unknown) => void = () => {};
		r.shell.on('subscribe_capture', () => new Promise((resolve) => (answer = resolve)));
		const before = r.shell.callsOf('subscribe_capture').length;
		await tick(4000);
		expect(r.shell.callsOf('subscribe_capture')).toHaveLength(before);
		await tick(2000);
		expect(r.shell.callsOf('subscribe_capture')).toHaveLength(before + 1);
		await tick(10_000);
		expect(r.shell.callsOf('subscribe_capture')).toHaveLength(before + 1);
		expect(console.warn).toHaveBeenCalledWith('The capture events stopped arriving: subscribing again.');
		answer({ running: false, device: null });
		await tick();
		expect(r.store.capturing).toBe(false);
	});

	it('stays quiet while messages keep arriving and listens on the new channel after a resubscription', async () => {
		const r = await started();
		for (let i = 0; i < 8; i++) {
			r.shell.send(r.channel(), { type: 'status', capturing: true, lastPacketAt: Date.now() });
			await tick(1000);
		}
		expect(r.shell.callsOf('subscribe_capture')).toHaveLength(1);
		r.shell.on('subscribe_capture', { running: true, device: 'eth0' });
		await tick(6000);
		expect(r.shell.callsOf('subscribe_capture')).toHaveLength(2);
		r.shell.send(r.channel(), { type: 'snapshot', snapshot: { again: 1 } });
		expect(r.store.snapshot).toEqual({ again: 1 });
		expect(r.store.capturing).toBe(true);
	});
});

describe('a failure that has passed', () => {
	const NO_REPLY = 'no-reply: The desktop program did not answer subscribe_capture within 60 s.';

	/** A stall of the program longer than the call's 60 s: the watchdog's subscription gets no reply. */
	async function stalled() {
		const r = await started();
		r.shell.on('subscribe_capture', () => new Promise(() => {}));
		await tick(6000 + 60_000);
		expect(r.store.message).toEqual({ kind: 'error', code: null, detail: NO_REPLY });
		return r;
	}

	it('leaves once the next subscription is answered, or once the unanswered one speaks', async () => {
		const answered = await stalled();
		answered.shell.on('subscribe_capture', { running: true, device: 'eth0' });
		await tick(6000);
		expect(answered.store.message).toBeNull();
		answered.store.dispose();

		const spoke = await stalled();
		spoke.shell.send(spoke.channel(), { type: 'status', capturing: true, lastPacketAt: Date.now() });
		expect(spoke.store.message).toBeNull();
	});

	it('stays through channel messages when the call was refused, and leaves on the next success', async () => {
		const { shell, store, channel } = await started();
		shell.on('set_capture_paused', failWith('internal-error', 'Capture state is poisoned'));
		await settle(store.setPaused(true));
		shell.send(channel(), { type: 'status', capturing: true, lastPacketAt: Date.now() });
		expect(store.message?.code).toBe('internal-error');
		shell.on('set_capture_paused', true);
		expect(await settle(store.setPaused(true))).toBe(true);
		expect(store.message).toBeNull();
	});
});

describe('scopes, pause and stop', () => {
	const snapshot = {
		session: { scopeResetAt: { meter: 5 } },
		damageMeter: [{ damage: 1 }],
		lootLog: [{ seq: 1, itemId: 'T4_BAG' }],
		loot: [
			{ kind: 'bag', at: 1 },
			{ kind: 'chest', at: 2 }
		],
		fights: [{ startedAt: 1 }],
		currentFight: { startedAt: 2 }
	};

	it('resets locally when idle: loot empties the log and the bag rows and stamps the scope', async () => {
		const { shell, store, channel } = await started();
		shell.send(channel(), { type: 'snapshot', snapshot });
		shell.send(channel(), { type: 'status', capturing: false });
		const at = Date.now();
		await settle(store.resetScope('loot'));
		expect(store.snapshot?.lootLog).toEqual([]);
		expect(store.snapshot?.loot).toEqual([{ kind: 'chest', at: 2 }]);
		expect(store.snapshot?.session?.scopeResetAt).toEqual({ meter: 5, loot: at });
		await settle(store.resetScope('fights'));
		expect(store.snapshot?.fights).toEqual([]);
		expect(store.snapshot?.currentFight).toBeNull();
		await settle(store.resetScope('bogus' as never));
		expect(shell.callsOf('reset_capture_scope')).toHaveLength(0);
	});

	it('asks the native side while capturing and resets locally only when no session took it', async () => {
		const { shell, store, channel } = await started();
		shell.send(channel(), { type: 'snapshot', snapshot });
		await settle(store.resetScope('meter'));
		expect(store.snapshot?.damageMeter).toEqual([{ damage: 1 }]);
		shell.on('reset_capture_scope', false);
		await settle(store.resetScope('meter'));
		expect(store.snapshot?.damageMeter).toEqual([]);
		expect(shell.callsOf('reset_capture_scope').map((c) => c.args)).toEqual([{ scope: 'meter' }, { scope: 'meter' }]);
	});

	it('forgets the PvP fights it kept once the native side took a PvP reset', async () => {
		const { shell, store, channel } = await started();
		const fights = (...ids: number[]) => ({ ...snapshot, pvpFights: ids.map((id) => ({ id, active: false })) });
		shell.send(channel(), { type: 'snapshot', snapshot: fights(1) });
		shell.send(channel(), { type: 'snapshot', snapshot: fights(2) });
		expect(store.snapshot?.pvpFights).toHaveLength(2);
		await settle(store.resetScope('pvp'));
		expect(store.snapshot?.pvpFights).toEqual([]);
		shell.send(channel(), { type: 'snapshot', snapshot: fights(3) });
		expect(store.snapshot?.pvpFights).toEqual([{ id: 3, active: false }]);
	});

	it('pauses only while capturing and returns the stop answer', async () => {
		const { shell, store } = await started();
		expect(await settle(store.setPaused(true))).toBe(true);
		expect(await settle(store.stop())).toEqual({ summary: { fame: 10 }, path: '/tmp/s.json' });
		expect(store.capturing).toBe(false);
		expect(await store.setPaused(false)).toBe(false);
		expect(await settle(store.stop())).toBeNull();
		expect(shell.callsOf('set_capture_paused')).toHaveLength(1);
	});

	it('keeps a failed command in the message with its parsed code', async () => {
		const { shell, store } = await started();
		shell.on('set_capture_paused', failWith('internal-error', 'Capture state is poisoned'));
		expect(await settle(store.setPaused(true))).toBe(false);
		expect(store.message).toEqual({ kind: 'error', code: 'internal-error', detail: 'Capture state is poisoned' });
	});
});

describe('the PvP fight sequence', () => {
	const events = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => ({ seq: from + i }));

	it('asks after 0, then after the last number held, appending without duplicates', async () => {
		const { shell, store } = await started();
		const answers = [
			{ fightId: 7, dropped: 0, events: events(1, 3) },
			{ fightId: 7, dropped: 0, events: events(2, 5) },
			{ fightId: 7, dropped: 0, events: [] }
		];
		shell.on('pvp_fight_sequence', () => answers.shift());
		for (let i = 0; i < 3; i++) {
			await settle(store.syncPvpSequence(7));
		}
		expect(shell.callsOf('pvp_fight_sequence').map((c) => c.args.after)).toEqual([0, 3, 5]);
		expect(store.pvpSequence.events.map((e) => e.seq)).toEqual([1, 2, 3, 4, 5]);
		expect(store.pvpSequence.dropped).toBe(0);
	});

	it('replaces the held events after a gap and counts the dropped ones from the first kept', async () => {
		const { shell, store } = await started();
		const answers = [
			{ fightId: 7, events: events(1, 2) },
			{ fightId: 7, dropped: 40, events: events(40, 41) }
		];
		shell.on('pvp_fight_sequence', () => answers.shift());
		for (let i = 0; i < 2; i++) {
			await settle(store.syncPvpSequence(7));
		}
		expect(store.pvpSequence).toEqual({ fightId: 7, dropped: 39, events: events(40, 41) });
	});

	it('drops an answer for a fight the viewer left and fetches the wanted one', async () => {
		const { shell, store } = await started();
		shell.on('pvp_fight_sequence', (args: Record<string, unknown>) => ({
			fightId: args.fightId,
			events: events(1, Number(args.fightId))
		}));
		const first = store.syncPvpSequence(3);
		const second = store.syncPvpSequence(5);
		await tick();
		await tick();
		await Promise.all([first, second]);
		expect(store.pvpSequence.fightId).toBe(5);
		expect(store.pvpSequence.events).toHaveLength(5);
	});
});

describe('settings and the tracked character', () => {
	it('normalises and saves local settings and pushes what changed', async () => {
		const { shell, store, saved } = await started();
		await settle(store.updateSettings({ privateMode: false, overlayPort: 80 }));
		expect(saved.at(-1)).toMatchObject({ privateMode: false, overlayPort: 4777 });
		expect(shell.callsOf('set_private_mode').at(-1)?.args).toEqual({ enabled: false });
		const pvpBefore = shell.callsOf('set_pvp_settings').length;
		await settle(store.setTarget('loot', 'guild'));
		expect(shell.callsOf('set_pvp_settings')).toHaveLength(pvpBefore);
		await settle(store.setTarget('pvp', 'nonsense'));
		expect(store.settings.targets.pvp).toBe('party');
		await settle(store.setTarget('pvp', 'me'));
		expect(shell.callsOf('set_pvp_settings').at(-1)?.args).toEqual({ target: 'me', manualEnd: false });
		await settle(store.updateSettings({ prices: { days: 30 } as never }));
		expect(store.settings.prices).toEqual({ days: 7 });
	});

	it('tracks a character by its joined id and filters the feed to it', async () => {
		const { shell, store, channel } = await started();
		await settle(store.updateSettings({ trackedCharacter: '  Aria ' }));
		shell.send(channel(), {
			type: 'feed',
			events: [
				{ event: { type: 'joined', at: 1, playerId: 42, name: 'aria' }, text: 'Aria joined' },
				{ event: { type: 'fameGained', at: 2, player: 42 }, text: '+10 fame' },
				{ event: { type: 'fameGained', at: 3, player: 9 }, text: '+5 fame (other)' },
				{ event: { type: 'chat', at: 4, sender: 'Bram' }, text: 'hi' },
				{ event: { type: 'marketOrders', at: 5 }, text: 'orders' },
				{ event: { type: 'died', at: 6 }, text: 'died' }
			]
		});
		await tick(250);
		expect(store.tracked).toEqual({ name: 'aria', id: 42 });
		expect(store.feed.map((e) => e.at)).toEqual([5, 2, 1]);
	});
});
