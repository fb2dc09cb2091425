import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { MeterRow, Snapshot } from '../snapshot';
import { LiveSessions, type SessionCapture } from './store.svelte';

// In a crowded zone the snapshot's meter carries only the first rows (own character, party, then the
// largest); a player may leave that cut and come back later with higher figures.
class ScriptedCapture implements SessionCapture {
	supported = true;
	capturing = false;
	reattached = false;
	snapshot: Snapshot | null = null;
	#snapshot = new Set<(s: Snapshot | null) => void>();
	#capturing = new Set<(c: boolean) => void>();
	init = async () => {};
	start = async () => this.#setCapturing(true);
	stop = async () => {
		this.#setCapturing(false);
		return { summary: null };
	};
	setPaused = async () => true;
	setAutoStarter() {}
	subscribe(name: 'snapshot' | 'capturing', listener: never) {
		(name === 'snapshot' ? this.#snapshot : this.#capturing).add(listener);
		return () => {};
	}
	#setCapturing(capturing: boolean) {
		this.capturing = capturing;
		for (const l of this.#capturing) l(capturing);
	}
	send(snapshot: Snapshot) {
		this.snapshot = snapshot;
		for (const l of this.#snapshot) l(snapshot);
	}
}

const RUN = 1_000_000;
const row = (name: string, damage: number, spell = 0): MeterRow => ({
	source: { name, kind: 'player' },
	damage,
	healing: 0,
	dps: damage / 10,
	spells: spell ? [{ id: 3, name: 'Fireball', value: spell }] : [],
	consumables: []
});
/** A snapshot whose meter lists `rows` out of `sources` rows in all, with the damage of every row summed. */
const snap = (at: number, rows: MeterRow[], totalDamage: number, sources: number): Snapshot => ({
	session: {
		player: 'Aria',
		startedAt: RUN,
		lastAt: at,
		durationS: (at - RUN) / 1000,
		zone: '0004',
		zoneName: 'Thetford',
		fameGained: 10
	},
	openWorldMeter: rows,
	openWorldMeterTotals: { damage: totalDamage, healing: 0, sources }
});

function setup() {
	const capture = new ScriptedCapture();
	let now = RUN;
	const sessions = new LiveSessions({
		capture,
		loadActive: async () => null,
		saveActive: async () => {},
		loadRecords: () => [],
		saveRecords: () => true,
		saveFilters: () => ({ minMinutes: 0, skipSilverOnly: true, skipFameOnly: false }),
		filter: () => ({ meter: () => true, loot: () => true, instanced: () => false }),
		now: () => now
	});
	return { capture, sessions, at: (t: number) => (now = t) };
}

const meterOf = (rows: readonly { name: string; damage: number; spells: Record<string, number> }[]) =>
	Object.fromEntries(rows.map((r) => [r.name, [r.damage, r.spells.Fireball ?? 0]]));

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('a player leaving the meter cut', () => {
	it('keeps their last figures while out, counts nothing twice when they come back, and saves them', async () => {
		const { capture, sessions, at } = setup();
		await sessions.hydrate();
		capture.send(snap(RUN + 1_000, [row('Aria', 100), row('Bram', 100, 50)], 5_000, 300));
		at(RUN + 1_000);
		await sessions.start();

		// Bram deals 400 and his spell 150 more.
		at(RUN + 20_000);
		capture.send(snap(RUN + 20_000, [row('Aria', 200), row('Bram', 500, 200)], 9_000, 300));
		expect(meterOf(sessions.active!.current.detail.meter)).toEqual({ Aria: [100, 0], Bram: [400, 150] });

		// Bram falls out of the cut twice in a row: his figures stay as they were, Aria's go on.
		for (const t of [40_000, 50_000]) {
			at(RUN + t);
			capture.send(snap(RUN + t, [row('Aria', 300)], 12_000, 300));
		}
		expect(meterOf(sessions.active!.current.detail.meter)).toEqual({ Aria: [200, 0], Bram: [400, 150] });

		// Back in the cut at 900: 400 more since the last figures seen, not 900 again.
		at(RUN + 60_000);
		capture.send(snap(RUN + 60_000, [row('Bram', 900, 300), row('Aria', 300)], 14_000, 300));
		expect(meterOf(sessions.active!.current.detail.meter)).toEqual({ Aria: [200, 0], Bram: [800, 250] });

		at(RUN + 70_000);
		expect(await sessions.end()).toBe(true);
		const saved = sessions.ended!.segments.flatMap((s) => s.detail.meter);
		expect(meterOf(saved)).toEqual({ Aria: [200, 0], Bram: [800, 250] });
	});
});
