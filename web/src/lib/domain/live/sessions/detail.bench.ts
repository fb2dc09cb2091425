// The detail update for one snapshot of a big session: 200 meter rows of 30 spells and 10 consumables, all
// players followed, 100 fights and 1000 pickups, the figures of every row growing from one snapshot to the next.
import { bench, describe } from 'vitest';
import type { Snapshot } from '../snapshot';
import { applySnapshotDetail, emptyDetail, freshMarks, type DetailFilter } from './detail';

const started = 1_800_000_000_000;
function snapshot(n: number, grow: (i: number) => boolean): Snapshot {
	const spells = (damage: number) =>
		Array.from({ length: 30 }, (_, i) => ({ id: i === 0 ? -1 : i, name: `Spell ${i}`, value: damage / (i + 2) }));
	return {
		session: { player: 'Player 0', startedAt: started, lastAt: started + n * 100, durationS: n / 10, scopeResetAt: {} },
		openWorldMeter: Array.from({ length: 200 }, (_, i) => {
			const damage = (200 - i) * 1000 + (grow(i) ? n * (i + 1) : 0);
			return {
				source: { id: i + 1, name: `Player ${i}`, kind: 'player', guild: `Guild ${i % 5}`, alliance: null },
				weapon: 'T4_MAIN_SWORD',
				damage,
				healing: damage / 10,
				healingReceived: 0,
				dps: 0,
				spells: spells(damage),
				consumables: Array.from({ length: 10 }, (_, c) => ({ id: 500 + c, name: `Food ${c}`, value: c + 1 }))
			};
		}),
		currentFight: {
			startedAt: started + n * 100 - 5000,
			durationS: 5,
			mainTarget: { name: 'T5_MOB_FOREST_WOLF' },
			kills: 1,
			fame: 10
		},
		fights: Array.from({ length: 100 }, (_, i) => ({
			startedAt: started + i * 1000,
			durationS: 30,
			mainTarget: { name: `T4_MOB_BEAST_${i}` },
			kills: 2,
			fame: 100,
			fameCredits: 3
		})),
		lootLog: Array.from({ length: 1000 }, (_, i) => ({
			seq: i + 1,
			at: started + i,
			looter: `Player ${i % 20}`,
			itemId: 'T4_BAG',
			name: 'Bag',
			quantity: 1,
			source: 'mob'
		}))
	} as unknown as Snapshot;
}

const OPTIONS = { time: 3000, warmupTime: 500 };
const all: DetailFilter = { meter: () => true, loot: () => true, instanced: () => false };
const party: DetailFilter = { ...all, meter: (row) => Number(row.name.slice(7)) < 20 };

function series(grow: (i: number) => boolean, filter: DetailFilter) {
	// Parsed afresh for each snapshot, as the page receives them.
	const texts = Array.from({ length: 50 }, (_, n) => JSON.stringify(snapshot(n + 1, grow)));
	let state = {
		detail: emptyDetail(),
		marks: freshMarks() as ReturnType<typeof freshMarks> | null,
		segmentStart: started
	};
	let n = 0;
	return () => {
		const next = applySnapshotDetail(state, JSON.parse(texts[n++ % texts.length]), filter);
		state = { ...state, ...next };
	};
}

describe('detail update per snapshot (snapshot text parsing included)', () => {
	const parseOnly = Array.from({ length: 50 }, (_, n) => JSON.stringify(snapshot(n + 1, () => true)));
	let p = 0;
	bench('parsing only', () => void JSON.parse(parseOnly[p++ % 50]), OPTIONS);
	bench(
		'every row grows, all followed',
		series(() => true, all),
		OPTIONS
	);
	bench(
		'every row grows, 20 followed',
		series(() => true, party),
		OPTIONS
	);
	bench(
		'one row in ten grows, all followed',
		series((i) => i % 10 === 0, all),
		OPTIONS
	);
});
