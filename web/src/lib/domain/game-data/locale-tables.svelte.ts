/**
 * Name tables, one per locale ({"KEY": "name"}), each loaded the first time a page asks for it; a name
 * reads its locale's table, then the English one. Shared by the tables that ship beside the item names.
 */
import * as v from 'valibot';
import { isLocaleId } from '$lib/platform/i18n/locales';
import { isPlainObject, mapOfValid, nonEmptyString } from '$lib/platform/schemas';

/** A name table: an entry without a name is left out. */
const tableSchema = mapOfValid(nonEmptyString);

type Table = Readonly<Record<string, string>>;
/** Gives the locale's table as a plain object (already parsed). */
export type TableSource = () => Promise<unknown>;

const FALLBACK = 'EN-US';

export interface LocaleTables {
	/** Loads a locale's table once (an unknown locale loads the English one), and the English one. */
	load(locale: string): Promise<void>;
	/** The name of `key` in the locale, else in English; undefined while neither table has it. */
	name(key: string, locale: string): string | undefined;
	/** Test hook: replaces the sources and forgets what was loaded. */
	setSources(next: Record<string, TableSource>): void;
}

/**
 * `what` names the tables in errors; a locale without a source fails to load unless `englishStandsIn`,
 * in which case it simply reads the English table.
 */
export function localeTables(
	sources: Record<string, TableSource>,
	what: string,
	englishStandsIn = false
): LocaleTables {
	let known = new Map(Object.entries(sources));
	const tables = $state<Record<string, Table>>({});
	const loads = new Map<string, Promise<void>>();

	function parse(value: unknown): Table {
		if (!isPlainObject(value)) throw new Error(`The ${what} table is not an object`);
		return v.parse(tableSchema, value);
	}

	function loadOnce(locale: string): Promise<void> {
		let pending = loads.get(locale);
		if (!pending) {
			const source = known.get(locale);
			pending = source
				? source().then((value) => {
						tables[locale] = parse(value);
					})
				: englishStandsIn
					? Promise.resolve()
					: Promise.reject(new Error(`No ${what} for ${locale}`));
			loads.set(locale, pending);
			pending.catch(() => loads.delete(locale));
		}
		return pending;
	}

	return {
		async load(locale) {
			const target = isLocaleId(locale) ? locale : FALLBACK;
			await Promise.all([loadOnce(target), target === FALLBACK ? null : loadOnce(FALLBACK)]);
		},
		name: (key, locale) => tables[locale]?.[key] ?? tables[FALLBACK]?.[key],
		setSources(next) {
			known = new Map(Object.entries(next));
			loads.clear();
			for (const key of Object.keys(tables)) delete tables[key];
		}
	};
}
