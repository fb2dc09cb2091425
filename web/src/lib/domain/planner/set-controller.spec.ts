import { describe, expect, it, vi } from 'vitest';
import type { SavedSetView } from '$lib/domain/account/character-data.svelte';
import { SetController, topFamiliesName } from './set-controller';

function controller(options: { rows?: number; answer?: boolean; defaultName?: string | null } = {}) {
	const sets: SavedSetView[] = [
		{ id: 'a', characterId: 'main', kind: 'craft', name: 'Swords', createdAt: 1, recipes: [{ baseId: 'OLD' }] }
	];
	let tracked: string | null = null;
	const deps = {
		sets: () => sets,
		add: vi.fn(async (input: { name: string; recipes: unknown[] }) => {
			sets.push({ id: 'b', characterId: 'main', kind: 'craft', createdAt: 2, ...input });
			return 'b';
		}),
		update: vi.fn(async (id: string, change: Partial<SavedSetView>) => {
			Object.assign(
				sets.find((s) => s.id === id)!,
				change
			);
			return true;
		}),
		remove: vi.fn(async (id: string) => {
			sets.splice(
				sets.findIndex((s) => s.id === id),
				1
			);
			return true;
		}),
		content: () => ({
			recipes: Array.from({ length: options.rows ?? 1 }, (_, i) => ({ baseId: `NEW${i}` })),
			settings: { premium: false }
		}),
		hasRows: () => (options.rows ?? 1) > 0,
		track: (id: string | null) => void (tracked = id),
		tracked: () => tracked,
		apply: vi.fn(),
		defaultName: () => (options.defaultName === undefined ? 'Sword-Bow' : options.defaultName),
		confirm: vi.fn(async () => options.answer ?? true),
		texts: {
			overwrite: (name: string) => `Overwrite “${name}” with the current list?`,
			remove: 'Delete this saved template?'
		}
	};
	return { sets, deps, sets_: new SetController(deps), tracked: () => tracked };
}

describe('the saved-set controller', () => {
	it('names a set by the typed name, else the planner default, else "Template"; an empty list saves nothing', async () => {
		const typed = controller();
		expect(await typed.sets_.save('  Mine ')).toBe('b');
		expect(typed.sets.at(-1)?.name).toBe('Mine');
		expect(typed.tracked()).toBe('b');
		const fallback = controller();
		await fallback.sets_.save('');
		expect(fallback.sets.at(-1)?.name).toBe('Sword-Bow');
		const none = controller({ defaultName: null });
		await none.sets_.save();
		expect(none.sets.at(-1)?.name).toBe('Template');
		const empty = controller({ rows: 0 });
		expect(await empty.sets_.save('x')).toBeNull();
		expect(empty.deps.add).not.toHaveBeenCalled();
	});

	it('overwrites and deletes only after the user agrees, keeping the set’s name', async () => {
		const refused = controller({ answer: false });
		expect(await refused.sets_.confirmUpdate('a')).toBe(false);
		expect(refused.deps.update).not.toHaveBeenCalled();
		const agreed = controller();
		expect(await agreed.sets_.confirmUpdate('a')).toBe(true);
		expect(agreed.deps.confirm).toHaveBeenCalledWith('Overwrite “Swords” with the current list?');
		expect(agreed.sets[0]).toMatchObject({
			name: 'Swords',
			recipes: [{ baseId: 'NEW0' }],
			settings: { premium: false }
		});
		expect(agreed.sets_.load('a')).toBe(true);
		expect(agreed.deps.apply).toHaveBeenCalledWith(agreed.sets[0]);
		expect(await agreed.sets_.confirmRemove('a')).toBe(true);
		expect([agreed.sets.length, agreed.tracked()]).toEqual([0, null]);
		expect(agreed.sets_.load('a')).toBe(false);
	});

	it('takes the three most profitable families for a default name', () => {
		const rows = [
			{ family: 'Sword', profit: 100 },
			{ family: 'Bow', profit: 50 },
			{ family: 'Sword', profit: 10 },
			{ family: 'Cape', profit: 80 },
			{ family: 'Bag', profit: 5 },
			{ family: 'Axe', profit: NaN }
		];
		expect(topFamiliesName(rows)).toBe('Sword-Cape-Bow');
		expect(topFamiliesName([])).toBeNull();
	});
});
