import { describe, expect, it } from 'vitest';
import { CharacterData, normalizeJournal } from './character-data.svelte';
import { CharacterStore, MAIN_CHARACTER_ID } from './characters.svelte';
import { localSource } from './local-source';
import { memoryStorage } from '$lib/platform/storage/memory-storage';
import { createSettingsCollection, settingOf } from './settings.svelte';
import type { CollectionDeps } from './synced-collection.svelte';
import { useTabStorage } from '$lib/platform/storage/tab-store';

async function tabData() {
	const storage = memoryStorage();
	useTabStorage(() => storage);
	const deps: CollectionDeps = { client: null, source: localSource() };
	let now = 1000;
	const characters = new CharacterStore(
		deps,
		settingOf(createSettingsCollection(deps), 'active-character', { fallback: MAIN_CHARACTER_ID }),
		() => ++now
	);
	const data = new CharacterData(deps, characters, () => ++now);
	await data.load();
	return { data, characters };
}

const journal = (seenAt: number, changedAt: number, completed: string[] = []) => ({
	seenAt,
	changedAt,
	completed,
	steps: [],
	claimed: [],
	progress: {}
});

describe('the per-character data', () => {
	it('clamps specialization levels into their node range and stores 0 as no entry', async () => {
		const { data } = await tabData();
		await data.setActiveSpec('SMITH_SWORD', 150);
		await data.setActiveSpec('COMBAT_SWORD', 150);
		await data.setActiveSpec('TAILOR_ROBE', 42.6);
		expect(data.activeSpecs).toEqual({ SMITH_SWORD: 100, COMBAT_SWORD: 120, TAILOR_ROBE: 43 });
		await data.setActiveSpec('TAILOR_ROBE', 0);
		await data.setActiveSpecs({ A: 5, B: 0, C: -3 });
		expect(data.activeSpecs).toEqual({ A: 5 });
	});

	it('keeps a captured journal only when it is newer than the stored one', async () => {
		const { data } = await tabData();
		await data.setActiveJournal(journal(100, 50, ['JOURNAL_A']));
		await data.setActiveJournal(journal(100, 40, ['JOURNAL_B']));
		expect(data.activeJournal?.completed).toEqual(['JOURNAL_A']);
		await data.setActiveJournal(journal(100, 60, ['JOURNAL_C']));
		await data.setActiveJournal(journal(90, 99, ['JOURNAL_D']));
		expect(data.activeJournal?.completed).toEqual(['JOURNAL_C']);
	});

	it('reads the journal the server sends and drops one that breaks a rule', () => {
		expect(
			normalizeJournal({ seenAt: 5, updatedAt: 7, player: 'Hero', completed: ['A.1'], progress: [['B', 3]] })
		).toEqual({
			seenAt: 5,
			changedAt: 7,
			completed: ['A.1'],
			steps: [],
			claimed: [],
			progress: { B: 3 }
		});
		for (const broken of [
			{ seenAt: -1, changedAt: 0 },
			{ seenAt: 1, changedAt: 1, completed: ['a b'] },
			{ seenAt: 1, changedAt: 1, progress: [['A', 1.5]] },
			{ seenAt: 1, changedAt: 1, claimed: Array(5001).fill('A') }
		]) {
			expect(normalizeJournal(broken)).toBeNull();
		}
	});

	it('lists the saved sets of the active character by page, newest first, and forgets those of a removed character', async () => {
		const { data, characters } = await tabData();
		const old = await data.addSavedSet('refine', { name: 'Old', recipes: [1], createdAt: 10 });
		await data.addSavedSet('refine', { name: 'New', recipes: [1, 2], createdAt: 20 });
		await data.addSavedSet('craft', { name: 'Swords', recipes: [] });
		expect(data.templateGroups.map((g) => [g.kind, g.sets.map((s) => s.name)])).toEqual([
			['craft', ['Swords']],
			['refine', ['New', 'Old']],
			['farm', []],
			['labor', []]
		]);
		expect(await data.renameSavedSet(old, '  ')).toBe(false);
		expect(data.refineTemplates.find((s) => s.id === old)?.name).toBe('Old');

		const alt = await characters.addCharacter('Alt');
		expect(data.allTemplates).toEqual([]);
		await data.addSavedSet('farm', { name: 'Crops', recipes: [] });
		await data.setActiveSpec('A', 10);
		await characters.removeCharacter(alt);
		await new Promise((resolve) => setTimeout(resolve, 0));
		expect(data.templatesCollection.list.map((row) => (row.data as { name: string }).name).sort()).toEqual([
			'New',
			'Old',
			'Swords'
		]);
		expect(data.specs.get(alt)).toBeUndefined();
	});
});
