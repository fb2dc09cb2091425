/**
 * Names of the journal's categories, activities and entries, one table per locale, loaded the first time
 * the journal is shown in that locale. A locale without a table of its own, or a key its table lacks,
 * reads the English name, else the readable id.
 */
import { getLocale } from '$lib/domain/game-data/item-names.svelte';
import { localeTables, type TableSource } from '$lib/domain/game-data/locale-tables.svelte';
import { fallbackName } from './journal';

const modules = import.meta.glob<{ default: unknown }>('./names/*.json');
const tables = localeTables(
	Object.fromEntries(
		Object.entries(modules).map(([path, load]) => [
			path.replace(/^.*\/|\.json$/g, ''),
			() => load().then((m) => m.default)
		])
	),
	'journal names',
	true
);

/** Test hook: replaces the locale tables and forgets what was loaded. */
export function setJournalNameSources(next: Record<string, TableSource>): void {
	tables.setSources(next);
}

/** Loads the locale's journal names and the English ones; a failure is logged and the ids stay readable. */
export async function loadJournalNames(locale: string = getLocale()): Promise<void> {
	try {
		await tables.load(locale);
	} catch (error) {
		console.error('Tolvane Journal texts not loaded:', error);
	}
}

/** The shown name of a journal key (reactive: it changes once the tables load). */
export function journalName(key: string, locale: string = getLocale()): string {
	return tables.name(key, locale) ?? fallbackName(key);
}
