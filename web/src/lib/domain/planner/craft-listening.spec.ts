import { describe, expect, it, vi } from 'vitest';
import { CraftListening } from './craft-listening.svelte';

function listening(active: string | null = 'Aria') {
	const made: Record<string, number> = {};
	const store = new CraftListening({
		batches: () => [{ id: 'l1', rows: [{ id: 'sword', qty: 5 }], made }],
		setMade: (_id, key, value) => void (made[key] = value),
		activeName: () => active,
		keyOf: (id) => (id === 'T4_SWORD' ? { key: 'sword', perCraft: 1 } : null),
		load: async () => true,
		save: async () => true
	});
	return { store, made };
}

const snapshot = (player: string, ...crafts: [number, number, number?][]) => ({
	session: { player },
	crafts: crafts.map(([seq, quantity, unresolved = 0]) => ({
		seq,
		at: seq * 10,
		items: quantity ? [{ itemId: 'T4_SWORD', quantity, quality: 1 }] : [],
		unresolved
	}))
});

describe('the craft listening store', () => {
	it('counts only crafts after the first snapshot, and nothing while off', async () => {
		const { store, made } = listening();
		await store.load();
		store.receive(snapshot('Aria', [1, 2]));
		await store.settled();
		expect(made).toEqual({});
		store.receive(snapshot('aria', [1, 2], [2, 3]));
		await store.settled();
		expect(made).toEqual({ sword: 3 });
		expect(store.last).toEqual({ outcome: 'counted', at: 20 });
		store.setEnabled(false);
		store.receive(snapshot('Aria', [3, 1]));
		store.setEnabled(true);
		store.receive(snapshot('Aria', [3, 1], [4, 0, 2]));
		await store.settled();
		expect(made).toEqual({ sword: 3 });
		expect(store.last?.outcome).toBe('unread');
	});

	it('leaves crafts of another character uncounted, and a failing write does not stop the next craft', async () => {
		const other = listening('Aria');
		await other.store.load();
		other.store.receive(snapshot('Bram'));
		other.store.receive(snapshot('Bram', [1, 2]));
		await other.store.settled();
		expect([other.made, other.store.last?.outcome]).toEqual([{}, 'otherCharacter']);

		const error = vi.spyOn(console, 'error').mockImplementation(() => {});
		let calls = 0;
		const failing = new CraftListening({
			batches: () => [{ id: 'l1', rows: [{ id: 'sword', qty: 5 }], made: {} }],
			setMade: () => {
				if (++calls === 1) throw new Error('offline');
			},
			activeName: () => null,
			keyOf: () => ({ key: 'sword', perCraft: 1 }),
			load: async () => true
		});
		await failing.load();
		failing.receive(snapshot('Aria'));
		failing.receive(snapshot('Aria', [1, 1], [2, 1]));
		await failing.settled();
		expect(calls).toBe(2);
		expect(error).toHaveBeenCalledWith('Counting a craft heard in game failed:', expect.any(Error));
		error.mockRestore();
	});
});
