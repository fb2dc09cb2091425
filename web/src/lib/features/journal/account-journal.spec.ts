import { describe, expect, it, vi } from 'vitest';
import type { CharacterData, Journal } from '$lib/domain/account/character-data.svelte';
import type { CharacterStore } from '$lib/domain/account/characters.svelte';
import { JournalCapture } from './journal-capture.svelte';
import { accountJournalPorts } from './account-journal';

const answer = (player: string, seenAt: number) => ({
	seenAt,
	updatedAt: seenAt,
	player,
	completed: ['JOURNAL_A'],
	progress: [['B', 2]],
	steps: [],
	claimed: []
});

function account(start: { name: string; placeholder?: boolean }) {
	const who = { id: 'main', ...start };
	let stored: Journal | null = null;
	const characters = {
		loaded: true,
		load: async () => {},
		get mainIsPlaceholder() {
			return who.placeholder === true;
		},
		get activeCharacterId() {
			return who.id;
		},
		get activeCharacter() {
			return { id: who.id, name: who.name };
		}
	} as unknown as CharacterStore;
	const data = {
		loadJournal: async () => {},
		get activeJournal() {
			return stored;
		},
		setActiveJournal: vi.fn(async (j: Journal) => ((stored = j), true))
	} as unknown as CharacterData & { setActiveJournal: ReturnType<typeof vi.fn> };
	return {
		who,
		data,
		capture: (reply: unknown) =>
			new JournalCapture({
				desktop: true,
				captureJournal: async () => reply,
				...accountJournalPorts(
					() => characters,
					() => data
				),
				setTimer: () => 0,
				clearTimer: () => {}
			})
	};
}

describe('journal kept on the account', () => {
	it('stores the journal of the active character without its player name, and reads it back as theirs', async () => {
		const { data, capture } = account({ name: 'aria' });
		const client = capture(answer('Aria', 5));
		expect(await client.read()).toBe(true);
		expect(data.setActiveJournal).toHaveBeenCalledTimes(1);
		expect(data.setActiveJournal.mock.calls[0][0]).not.toHaveProperty('player');
		const again = capture(null);
		await again.load();
		expect(again.journal).toMatchObject({ player: 'aria', completed: ['JOURNAL_A'], progress: { B: 2 } });
	});

	it("holds another character's journal until that character is active; an unnamed main keeps any", async () => {
		const { who, data, capture } = account({ name: 'Bram' });
		const client = capture(answer('Aria', 5));
		await client.read();
		expect(client.otherPlayer).toBe('Aria');
		expect(data.setActiveJournal).not.toHaveBeenCalled();
		who.name = 'Aria';
		await client.activeCharacterChanged();
		expect(data.setActiveJournal).toHaveBeenCalledTimes(1);

		const fresh = account({ name: 'MasterCrafter', placeholder: true });
		await fresh.capture(answer('Cato', 1)).read();
		expect(fresh.data.setActiveJournal).toHaveBeenCalledTimes(1);
	});
});
