import { describe, expect, it, vi } from 'vitest';
import { CharacterData } from '$lib/domain/account/character-data.svelte';
import { CharacterStore, MAIN_CHARACTER_ID } from '$lib/domain/account/characters.svelte';
import { localSource } from '$lib/domain/account/local-source';
import { memoryStorage } from '$lib/platform/storage/memory-storage';
import { createSettingsCollection, settingOf } from '$lib/domain/account/settings.svelte';
import type { CollectionDeps } from '$lib/domain/account/synced-collection.svelte';
import { useTabStorage } from '$lib/platform/storage/tab-store';
import { BoardSync, SpecLevels } from './levels.svelte';

const NODES = ['CRAFT_A', 'CRAFT_B', 'CRAFT_C'];

async function setup(answers: unknown[] = [], activeName: string | null = 'Anna') {
	useTabStorage(() => memoryStorage());
	const deps: CollectionDeps = { client: null, source: localSource() };
	let now = 1000;
	const characters = new CharacterStore(
		deps,
		settingOf(createSettingsCollection(deps), 'active-character', { fallback: MAIN_CHARACTER_ID }),
		() => ++now
	);
	const data = new CharacterData(deps, characters, () => ++now);
	await data.load();
	const levels = new SpecLevels(() => data);
	const read = vi.fn(async () => {
		const next = answers.shift();
		if (next instanceof Error) throw next;
		return next;
	});
	const sync = new BoardSync({ levels, read, activeName: () => activeName, nodeIds: () => NODES });
	return { data, levels, sync, read };
}

// The sorted ids take 280, 281, 282.
const board = (
	seenAt: number,
	levels: [number, number][],
	completed: number[] = [],
	player: string | null = 'Anna'
) => ({ seenAt, player, levels, completed });

describe('the specialization level store', () => {
	it('clamps, removes 0 and keeps the other nodes when several levels are set at once', async () => {
		const { levels, data } = await setup();
		await levels.setLevel('CRAFT_A', 150);
		await levels.setLevel('COMBAT_X', 150);
		expect(levels.levels).toEqual({ CRAFT_A: 100, COMBAT_X: 120 });
		await levels.setLevels({ CRAFT_A: 0, CRAFT_B: 42.4 });
		expect(levels.levels).toEqual({ COMBAT_X: 120, CRAFT_B: 42 });
		expect(levels.levelOf('CRAFT_A')).toBe(0);
		const update = vi.spyOn(data.specs, 'update');
		expect(await levels.setLevel('CRAFT_B', 42)).toBe(false);
		expect(update).not.toHaveBeenCalled();
	});
});

describe('the board sync', () => {
	it('drops bad entries, completes nodes at 100 and applies only the differences', async () => {
		const { levels, sync } = await setup([
			board(
				1,
				[
					[280, 30],
					[281, 101],
					[70000, 5],
					[282, 10]
				],
				[282]
			)
		]);
		await levels.setLevels({ CRAFT_A: 30, COMBAT_X: 50 });
		await sync.check();
		expect(sync.changes).toEqual([{ nodeId: 'CRAFT_C', from: 0, to: 100 }]);
		expect(sync.pending).toBe(true);
		await sync.apply();
		// The combat level the board does not know stays.
		expect(levels.levels).toEqual({ CRAFT_A: 30, CRAFT_C: 100, COMBAT_X: 50 });
		expect([sync.pending, sync.synced]).toEqual([false, true]);
	});

	it('a dismissed board read again stays quiet; a newer one shows; a failure keeps the board held', async () => {
		const { sync } = await setup([
			board(5, [[280, 10]]),
			board(5, [[280, 10]]),
			new Error('gone'),
			board(6, [[280, 20]])
		]);
		await sync.check();
		sync.dismiss();
		await sync.check();
		expect(sync.pending).toBe(false);
		await sync.check();
		expect(sync.board?.seenAt).toBe(5);
		expect(sync.missing).toBe(false);
		await sync.check();
		expect(sync.pending).toBe(true);
		expect(sync.changes).toEqual([{ nodeId: 'CRAFT_A', from: 0, to: 20 }]);
	});

	it('joins a running read, counts as missing without a board and names another character', async () => {
		const { sync, read } = await setup([null, board(2, [], [], 'bORIS')]);
		await Promise.all([sync.check(), sync.check()]);
		expect(read).toHaveBeenCalledTimes(1);
		expect(sync.missing).toBe(true);
		await sync.check();
		expect(sync.otherCharacter).toBe('bORIS');
		expect(sync.synced).toBe(true);
		const same = await setup([board(2, [], [], 'ANNA')]);
		await same.sync.check();
		expect(same.sync.otherCharacter).toBeNull();
	});
});
