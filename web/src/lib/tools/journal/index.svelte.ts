/**
 * The page's journal capture client. Until the account's per-character resource is connected, journals
 * are kept in the tab, one row per character, and no character counts as chosen.
 */
import { captureJournal, isDesktop } from '$lib/bridge';
import { readTabJson, tabDataKey, writeTabJson } from '$lib/cloud/tab-store';
import { JournalCapture } from './journal-capture.svelte';
import type { StoredJournal } from './journal';

const KEY = tabDataKey('characters', 'journals');
const rowId = (character: string | null) => (character ?? '').trim().toLowerCase();

function rows(): [string, { data: StoredJournal }][] {
	const value = readTabJson<unknown>(KEY, []);
	return Array.isArray(value) ? (value as [string, { data: StoredJournal }][]) : [];
}

export const journalCapture = new JournalCapture({
	desktop: isDesktop,
	captureJournal: () => captureJournal(),
	activeCharacter: () => null,
	loadJournal: async (character) => rows().find(([id]) => id === rowId(character))?.[1].data ?? null,
	saveJournal: async (character, journal) => {
		const others = rows().filter(([id]) => id !== rowId(character));
		writeTabJson(KEY, [...others, [rowId(character), { data: journal }]]);
	},
	setTimer: (run, ms) => setTimeout(run, ms),
	clearTimer: (timer) => clearTimeout(timer as ReturnType<typeof setTimeout>)
});
