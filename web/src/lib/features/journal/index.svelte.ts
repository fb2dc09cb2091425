/**
 * The page's journal capture client, wired to the account: the journal read in game is kept as the active
 * character's journal (on the account while signed in, in the tab otherwise).
 */
import { captureJournal, isDesktop } from '$lib/platform/bridge';
import { characterData, characterStore } from '$lib/domain/account/shared-collections.svelte';
import { JournalCapture } from './journal-capture.svelte';
import { accountJournalPorts } from './account-journal';

export const journalCapture = new JournalCapture({
	desktop: isDesktop,
	captureJournal: () => captureJournal(),
	...accountJournalPorts(characterStore, characterData),
	setTimer: (run, ms) => setTimeout(run, ms),
	clearTimer: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>)
});
