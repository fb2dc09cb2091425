import { describe, expect, it } from 'vitest';
import { mobName, pveFightRows, pveMeterRows, scopeSeconds } from './pve-meter';
import { buildViewer } from './viewer';
import type { Snapshot } from './snapshot';

const now = 1_000_000;
const player = (name: string, damage: number, extra: Record<string, unknown> = {}) => ({
	source: { id: damage, name, kind: 'player', guild: 'Wolves', alliance: null },
	weapon: 'T4_MAIN_SWORD',
	damage,
	healing: 0,
	dps: 9999,
	spells: [
		{ id: -1, name: 'Auto attack', value: damage / 2 },
		{ id: 7, name: 'Slash', value: damage / 4 },
		{ id: 8, name: 'Cleave', value: damage / 8 },
		{ id: 9, name: 'Kick', value: damage / 8 }
	],
	...extra
});

const snapshot: Snapshot = {
	session: {
		player: 'Aria',
		startedAt: now - 600_000,
		lastAt: now,
		durationS: 600,
		scopeResetAt: { meter: now - 30_000 }
	},
	party: ['Bram'],
	openWorldMeter: [
		player('Aria', 3000),
		player('Bram', 1000),
		player('Cid', 6000),
		{ source: { id: 99, name: 'Wolf', kind: 'mob' }, damage: 50000 }
	] as never,
	damageMeter: [player('Ignored', 1)] as never,
	currentFight: {
		startedAt: now - 5000,
		durationS: 5,
		mainTarget: { name: 'T5_MOB_FOREST_WOLF' },
		kills: 1,
		died: true,
		fame: 30
	},
	fights: [
		{ startedAt: now - 90_000, mainTarget: { name: 'T4_MOB_BOSS' }, instanced: true },
		{ startedAt: now - 60_000, mainTarget: { name: 'T3_MOB_BEAR' }, kills: 2 }
	]
};

describe('PvE meter rows', () => {
	it('counts DPS over the time since the meter reset, whatever the native figure says', () => {
		const rows = pveMeterRows(snapshot, buildViewer(snapshot, ''), 'party');
		expect(rows.map((r) => r.name)).toEqual(['Aria', 'Bram']);
		expect(rows[0].dps).toBe(100);
		expect(rows[0].share).toBe(0.75);
		expect(rows[1].lead).toBeCloseTo(1 / 3);
		expect(rows[0].topSpells.map((s) => s.name)).toEqual(['Auto attack', 'Slash', 'Cleave']);
		expect(rows[0].spells[0]).toMatchObject({ autoAttack: true, share: 0.5 });
	});

	it('makes the lists of a row when read, as the full spell and consumable lists give them, and keeps them', () => {
		const consumables = [
			{ id: 500, name: 'Stew', value: 3 },
			{ name: 'Potion', value: 1 },
			null,
			{ id: 'x', value: 2 }
		];
		const fed: Snapshot = {
			...snapshot,
			openWorldMeter: [player('Aria', 3000, { consumables }), player('Bram', 1000)] as never
		};
		for (const row of pveMeterRows(fed, buildViewer(fed, ''), 'party')) {
			expect(row.topSpells).toEqual(row.spells.slice(0, 3));
			expect(row.topSpells).toBe(row.topSpells);
			expect(row.consumables).toBe(row.consumables);
		}
		const [aria, bram] = pveMeterRows(fed, buildViewer(fed, ''), 'party');
		expect(aria.consumables).toEqual([
			{ id: 500, name: 'Stew', value: 3, share: 0.001 },
			{ id: null, name: 'Potion', value: 1, share: 1 / 3000 },
			{ id: null, name: '', value: 2, share: 2 / 3000 }
		]);
		expect(bram.consumables).toEqual([]);
	});

	it('keeps only the player with target me and measures shares against the kept rows', () => {
		const rows = pveMeterRows(snapshot, buildViewer(snapshot, ''), 'me');
		expect(rows).toHaveLength(1);
		expect(rows[0].share).toBe(1);
	});

	it('never divides by zero: no damage gives 0 shares, no time keeps the native DPS', () => {
		const still: Snapshot = { session: { durationS: 0 }, damageMeter: [player('Aria', 0, { dps: 12 })] as never };
		const [row] = pveMeterRows(still, buildViewer(still, 'aria'), 'me');
		expect(row).toMatchObject({ share: 0, lead: 0, dps: 12 });
		expect(row.spells.every((s) => s.share === 0)).toBe(true);
	});

	it('measures scope time from the later of capture start and reset, else the session duration', () => {
		expect(scopeSeconds(snapshot, 'meter')).toBe(30);
		expect(scopeSeconds(snapshot, 'loot')).toBe(600);
		expect(scopeSeconds({ session: { durationS: 42 } }, 'loot')).toBe(42);
		expect(scopeSeconds(null, 'meter')).toBe(0);
	});

	it('runs to the page clock of a running capture, never back before the last packet', () => {
		const lastAt = snapshot.session!.lastAt as number;
		expect([lastAt + 15_000, lastAt - 5000, null].map((now) => scopeSeconds(snapshot, 'meter', now))).toEqual([
			45, 30, 30
		]);
		// Without a scope the capture's whole time counts.
		expect(scopeSeconds(snapshot, null, lastAt)).toBe(600);
	});
});

describe('PvE fights', () => {
	it('leaves instanced fights out and names mobs from the table or their id', () => {
		const rows = pveFightRows(snapshot, { MOB_BEAR: 'Cave bear' });
		expect(rows.map((r) => r.mob)).toEqual(['forest wolf', 'Cave bear']);
		expect(rows[0]).toMatchObject({ died: true, kills: 1, fame: 30 });
		expect(mobName('T8_MOB_KEEPER_GIANT', { T8_MOB_KEEPER_GIANT: 'Keeper giant' })).toBe('Keeper giant');
	});
});

describe('PvE meter shares when the meter is cut', () => {
	// The snapshot lists Aria (own), Bram (party) and Cid; the sums say there is more behind the cut.
	const cut = (totals: unknown): Snapshot => ({ ...snapshot, openWorldMeterTotals: totals as never });
	const sums = {
		damage: 40_000,
		healing: 0,
		sources: 250,
		guild: { damage: 20_000, healing: 0, sources: 90 },
		alliance: null
	};
	it.each([
		['the guild against the guild sums', 'guild', sums, 3000 / 20_000],
		['everyone against the sums of every row', 'all', sums, 3000 / 40_000],
		['the party against its listed rows, which the cut always keeps', 'party', sums, 3000 / 4000],
		['an alliance without sums against the listed rows', 'alliance', sums, 1],
		[
			'sums below the listed rows (an older native side) not at all',
			'guild',
			{ ...sums, guild: { damage: 5 } },
			3000 / 10_000
		],
		['no sums at all against the listed rows', 'guild', null, 3000 / 10_000]
	])('measures %s', (_, target, totals, share) => {
		const shown = cut(totals);
		const viewer = { ...buildViewer(shown, ''), guild: 'Wolves', alliance: target === 'alliance' ? 'Pack' : null };
		const aria = pveMeterRows(shown, viewer, target).find((r) => r.name === 'Aria')!;
		expect(aria.share).toBeCloseTo(share, 12);
	});

	it('takes the sums of the meter it lists: the damage meter when the open-world meter is absent', () => {
		const plain: Snapshot = {
			...snapshot,
			openWorldMeter: undefined,
			damageMeter: snapshot.openWorldMeter,
			openWorldMeterTotals: { damage: 1 },
			damageMeterTotals: { damage: 30_000 }
		};
		expect(pveMeterRows(plain, buildViewer(plain, ''), 'all')[0].share).toBeCloseTo(0.1, 12);
	});
});
