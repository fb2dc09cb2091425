// The top-level read of a snapshot, which the capture store makes of each of them (ten a second): checked
// to be an object and its silver bags dropped, by hand and as schemas would do it, for a snapshot at the
// native cuts (200 meter rows of 5 spells and 5 consumables, 20 fights, 500 pickups).
import { bench, describe } from 'vitest';
import * as v from 'valibot';
import { plainObject } from '$lib/platform/schemas';
import { cleanSnapshot, isSilverBag, type Snapshot } from './snapshot';

const started = 1_800_000_000_000;
function snapshot(n: number): unknown {
	const spells = (damage: number) =>
		Array.from({ length: 5 }, (_, i) => ({ id: i === 0 ? -1 : i, name: `Spell ${i}`, value: damage / (i + 2) }));
	const at = started + n * 100;
	return {
		session: { player: 'Player 0', guild: 'Guild 0', zone: '0004', startedAt: started, lastAt: at, scopeResetAt: {} },
		party: Array.from({ length: 20 }, (_, i) => `Player ${i}`),
		openWorldMeter: Array.from({ length: 200 }, (_, i) => {
			const damage = (200 - i) * 1000 + n * (i + 1);
			return {
				source: { id: i + 1, name: `Player ${i}`, kind: 'player', guild: `Guild ${i % 5}`, alliance: null },
				weapon: 'T4_MAIN_SWORD',
				damage,
				healing: damage / 10,
				healingReceived: 0,
				dps: 0,
				spells: spells(damage),
				consumables: Array.from({ length: 5 }, (_, c) => ({ id: 500 + c, name: `Food ${c}`, value: c + 1 }))
			};
		}),
		openWorldMeterTotals: { damage: 1, healing: 1, sources: 200, guild: null, alliance: null },
		damageMeter: [],
		currentFight: { startedAt: at - 5000, durationS: 5, mainTarget: { name: 'T5_MOB_FOREST_WOLF' }, kills: 1 },
		fights: Array.from({ length: 20 }, (_, i) => ({ startedAt: started + i * 1000, durationS: 30, kills: 2 })),
		lootLog: Array.from({ length: 500 }, (_, i) => ({
			seq: n + i + 1,
			at: started + i,
			looter: `Player ${i % 20}`,
			itemId: i % 7 ? 'T4_BAG' : 'T4_SILVERBAG_NONTRADABLE',
			quantity: 1,
			zone: '0004'
		})),
		pvpFights: [],
		decoder: { messages: n * 100, unnamed: 0, events: n * 10 }
	};
}

// The same read declared as a schema: the top level kept whole (loose), its loot log read where it is a list.
const schemaSnapshot = v.pipe(
	plainObject,
	v.looseObject({ lootLog: v.optional(v.unknown()) }),
	v.transform((s) =>
		Array.isArray(s.lootLog)
			? { ...s, lootLog: s.lootLog.filter((row: { itemId?: unknown } | null) => !isSilverBag(row?.itemId)) }
			: s
	)
);
// Only the object test as a schema, the rest as today's reader does it.
const schemaObjectOnly = v.pipe(
	plainObject,
	v.transform((s: Snapshot) =>
		Array.isArray(s.lootLog) ? { ...s, lootLog: s.lootLog.filter((row) => !isSilverBag(row?.itemId)) } : s
	)
);

const raws = Array.from({ length: 1000 }, (_, n) => JSON.parse(JSON.stringify(snapshot(n))) as unknown);

describe('1000 snapshots: the top level read, silver bags dropped', () => {
	bench('hand-written reader', () => {
		for (const raw of raws) cleanSnapshot(raw);
	});
	bench('schema', () => {
		for (const raw of raws) v.safeParse(schemaSnapshot, raw);
	});
	bench('schema for the object test only', () => {
		for (const raw of raws) v.safeParse(schemaObjectOnly, raw);
	});
});
