/**
 * Where the journal capture keeps what it reads: the account's per-character journal of the active
 * character. A main character that was never named stands for "no character chosen", so the first journal
 * read is kept whoever it belongs to.
 */
import type { CharacterData } from '$lib/domain/account/character-data.svelte';
import type { CharacterStore } from '$lib/domain/account/characters.svelte';
import type { JournalCapturePorts } from './journal-capture.svelte';
import type { StoredJournal } from './journal';

type Ports = Pick<JournalCapturePorts, 'activeCharacter' | 'loadJournal' | 'saveJournal'>;

export function accountJournalPorts(characters: () => CharacterStore, data: () => CharacterData): Ports {
	const activeName = (): string | null => {
		const store = characters();
		if (!store.loaded || (store.mainIsPlaceholder && store.activeCharacterId === 'main')) return null;
		return store.activeCharacter?.name ?? null;
	};
	return {
		activeCharacter: activeName,
		loadJournal: async () => {
			await characters().load();
			await data().loadJournal();
			const journal = data().activeJournal;
			return journal ? { ...journal, player: activeName() ?? '' } : null;
		},
		saveJournal: async (_character, journal: StoredJournal) => {
			const { player: _player, ...kept } = journal;
			await data().setActiveJournal(kept);
		}
	};
}
