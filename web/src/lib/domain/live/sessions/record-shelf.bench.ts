// Saving one changed Live session (its loot share) while 1,000 saved sessions with 200-row meters are kept:
// one key per session in the desktop's local store (the record's text, then the batched write's message to
// the program), against the tab's one key for all of them. Both are the page's main-thread work.
import { bench, describe } from 'vitest';
import { memoryStorage } from '$lib/platform/storage/memory-storage';
import { LocalStore, type LocalStoreInvoke } from '$lib/platform/storage/local-store';
import { SessionHistory, type HistoryPorts } from './history.svelte';
import { recordShelf } from './record-shelf';
import { readSavedSession, type SavedSession } from './store.svelte';

const SESSIONS = 1000;
const METER_ROWS = 200;
const started = 1_800_000_000_000;

function record(i: number): SavedSession {
	const startedAt = started - i * 3_600_000;
	const meter = Array.from({ length: METER_ROWS }, (_, r) => ({
		name: `Player${r}`,
		guild: `Guild${r % 7}`,
		alliance: '',
		weapon: 'T6_MAIN_SWORD',
		damage: 100000 - r * 50,
		healing: r * 10,
		combatS: 600,
		spells: { Slash: 4000, Cleave: 2000, Rend: 900 },
		consumables: {}
	}));
	const segment = {
		startedAt,
		endedAt: startedAt + 3_000_000,
		durationS: 3000,
		player: 'Player0',
		fame: 250000,
		silver: 40000,
		fights: 40,
		detail: { meter }
	};
	return readSavedSession({
		id: `s${startedAt}`,
		startedAt,
		endedAt: startedAt + 3_000_000,
		segments: [segment]
	}) as SavedSession;
}

const records = Array.from({ length: SESSIONS }, (_, i) => record(i));
const quiet: Omit<HistoryPorts, 'loadRecords' | 'saveRecords'> = {
	pending: { keep: async () => false, list: async () => [], drop: async () => {}, clear: async () => {} },
	api: null,
	account: () => null,
	keptOnServer: () => false,
	budgetSpent: () => false,
	budgetReached: () => false,
	toast: () => {}
};

// The message the page posts to the program for a command, as the bridge writes it.
const invoke: LocalStoreInvoke = async <T>(command: string, args: Record<string, unknown> = {}) => {
	JSON.stringify({ id: 1, command, args });
	return null as T;
};
const local = new LocalStore(invoke);
await local.hydrate();
const shelf = recordShelf({ store: local, legacy: { read: () => null, remove: () => {} }, now: () => started });
const onShelf = new SessionHistory({
	...quiet,
	loadRecords: () => records,
	saveRecords: (r, previous) => shelf.save(r, previous)
});
await onShelf.loadTab();

const tab = memoryStorage();
const inTab = new SessionHistory({
	...quiet,
	loadRecords: () => records,
	saveRecords: (r) => {
		tab.setItem('tq-manager/data/live-sessions/live-sessions', JSON.stringify(r));
		return true;
	}
});
await inTab.loadTab();

const OPTIONS = { time: 2000, warmupTime: 300 };
const id = records[500].id;
let flip = false;
const nextShare = () => {
	flip = !flip;
	return flip ? { mode: 'none' } : { mode: 'own' };
};

describe(`saving one changed Live session of ${SESSIONS} kept`, () => {
	bench(
		'one key per session (the local store), written and sent',
		async () => {
			await onShelf.setLootShare(id, nextShare());
			await local.flush();
		},
		OPTIONS
	);
	bench('one key for all (the tab copy)', async () => void (await inTab.setLootShare(id, nextShare())), OPTIONS);
});
