/**
 * Spell names, one table per locale ({"SPELL_ID": "name"}), loaded the first time a page shows spells in that
 * locale. The capture names a spell by its id; a page shows the locale's name for it, else the English one,
 * else the text as it came ("Auto-attack" and "#123" stay as they are).
 */
import { isLocaleId } from '$lib/i18n/locales';
import { getLocale } from './item-names.svelte';

type Table = Readonly<Record<string, string>>;
type Source = () => Promise<string>;

const FALLBACK = 'EN-US';

const modules = import.meta.glob<{ default: string }>('./generated/spell-names-*.js');
let sources = new Map<string, Source>(
	Object.entries(modules).map(([path, load]) => [path.replace(/^.*spell-names-|\.js$/g, ''), () => load().then((m) => m.default)])
);

const tables = $state<Record<string, Table>>({});
const loads = new Map<string, Promise<void>>();

/** Test hook: replaces the locale modules and forgets what was loaded. */
export function setSpellNameSources(next: Record<string, Source>): void {
	sources = new Map(Object.entries(next));
	loads.clear();
	for (const key of Object.keys(tables)) delete tables[key];
}

function parse(text: string): Table {
	const value: unknown = JSON.parse(text);
	if (!value || typeof value !== 'object' || Array.isArray(value)) throw new Error('The spell-name table is not an object');
	const out: Record<string, string> = {};
	for (const [id, name] of Object.entries(value as Record<string, unknown>)) if (typeof name === 'string' && name) out[id] = name;
	return out;
}

function loadOnce(locale: string): Promise<void> {
	let pending = loads.get(locale);
	if (!pending) {
		const source = sources.get(locale);
		pending = (source ? source() : Promise.reject(new Error(`No spell names for ${locale}`))).then((text) => {
			tables[locale] = parse(text);
		});
		loads.set(locale, pending);
		pending.catch(() => loads.delete(locale));
	}
	return pending;
}

/** Loads a locale's spell names once, and the English ones that stand in for missing names. */
export async function loadSpellNames(locale: string = getLocale()): Promise<void> {
	const target = isLocaleId(locale) ? locale : FALLBACK;
	await Promise.all([loadOnce(target), target === FALLBACK ? null : loadOnce(FALLBACK)]);
}

/** The shown name of a spell the capture names by `id` (reactive: it changes once the table loads). */
export function spellName(id: string, locale: string = getLocale()): string {
	const key = id.trim().toUpperCase();
	return tables[locale]?.[key] ?? tables[FALLBACK]?.[key] ?? id;
}
