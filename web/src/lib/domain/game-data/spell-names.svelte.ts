/**
 * Spell names, one table per locale ({"SPELL_ID": "name"}), loaded the first time a page shows spells in that
 * locale. The capture names a spell by its id; a page shows the locale's name for it, else the English one,
 * else the text as it came ("Auto-attack" and "#123" stay as they are).
 */
import { getLocale } from './item-names.svelte';
import { localeTables, type TableSource } from './locale-tables.svelte';

type Source = () => Promise<string>;

const parsed = (sources: Record<string, Source>): Record<string, TableSource> =>
	Object.fromEntries(
		Object.entries(sources).map(([locale, load]) => [locale, () => load().then((text) => JSON.parse(text) as unknown)])
	);

const modules = import.meta.glob<{ default: string }>('./generated/spell-names-*.js');
const tables = localeTables(
	parsed(
		Object.fromEntries(
			Object.entries(modules).map(([path, load]) => [
				path.replace(/^.*spell-names-|\.js$/g, ''),
				() => load().then((m) => m.default)
			])
		)
	),
	'spell names'
);

/** Test hook: replaces the locale modules and forgets what was loaded. */
export function setSpellNameSources(next: Record<string, Source>): void {
	tables.setSources(parsed(next));
}

/** Loads a locale's spell names once, and the English ones that stand in for missing names. */
export function loadSpellNames(locale: string = getLocale()): Promise<void> {
	return tables.load(locale);
}

/** The shown name of a spell the capture names by `id` (reactive: it changes once the table loads). */
export function spellName(id: string, locale: string = getLocale()): string {
	return tables.name(id.trim().toUpperCase(), locale) ?? id;
}
