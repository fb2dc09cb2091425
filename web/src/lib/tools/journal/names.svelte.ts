/**
 * Names of the journal's categories, activities and entries, one table per locale, loaded the first time
 * the journal is shown in that locale. A locale without a table of its own, or a key its table lacks,
 * reads the English name, else the readable id.
 */
import { isLocaleId } from '$lib/i18n/locales';
import { getLocale } from '$lib/game-data/item-names.svelte';
import { fallbackName } from './journal';

type Table = Readonly<Record<string, string>>;
type Source = () => Promise<unknown>;

const FALLBACK = 'EN-US';

const modules = import.meta.glob<{ default: unknown }>('./names/*.json');
let sources = new Map<string, Source>(Object.entries(modules).map(([path, load]) => [path.replace(/^.*\/|\.json$/g, ''), () => load().then((m) => m.default)]));

const tables = $state<Record<string, Table>>({});
const loads = new Map<string, Promise<void>>();

/** Test hook: replaces the locale tables and forgets what was loaded. */
export function setJournalNameSources(next: Record<string, Source>): void {
	sources = new Map(Object.entries(next));
	loads.clear();
	for (const key of Object.keys(tables)) delete tables[key];
}

function parse(value: unknown): Table {
	if (!value || typeof value !== 'object' || Array.isArray(value)) throw new Error('The journal name table is not an object');
	const out: Record<string, string> = {};
	for (const [key, name] of Object.entries(value as Record<string, unknown>)) if (typeof name === 'string' && name) out[key] = name;
	return out;
}

function loadOnce(locale: string): Promise<void> {
	let pending = loads.get(locale);
	if (!pending) {
		const source = sources.get(locale);
		// Most locales have no words of their own: they read the English table.
		pending = source
			? source().then((value) => {
					tables[locale] = parse(value);
				})
			: Promise.resolve();
		loads.set(locale, pending);
		pending.catch(() => loads.delete(locale));
	}
	return pending;
}

/** Loads the locale's journal names and the English ones; a failure is logged and the ids stay readable. */
export async function loadJournalNames(locale: string = getLocale()): Promise<void> {
	const target = isLocaleId(locale) ? locale : FALLBACK;
	try {
		await Promise.all([loadOnce(target), target === FALLBACK ? null : loadOnce(FALLBACK)]);
	} catch (error) {
		console.error('Tolvane Journal texts not loaded:', error);
	}
}

/** The shown name of a journal key (reactive: it changes once the tables load). */
export function journalName(key: string, locale: string = getLocale()): string {
	return tables[locale]?.[key] ?? tables[FALLBACK]?.[key] ?? fallbackName(key);
}
