/**
 * Message catalogues: fifteen locales, each an index of namespaces whose modules load on first use. Loaded
 * messages live in one flat map per locale (the leaf sections.craft of namespace nav is the key
 * nav.sections.craft). Each namespace of each locale has its own revision, read by the texts that use it:
 * an arriving namespace re-renders only the texts of that namespace, not every text of the page.
 */
import { SvelteMap } from 'svelte/reactivity';
import { DEFAULT_LOCALE, formattingTag, type LocaleId } from './locales';
import defaultIndex from './messages/en-US/index';

export type PluralCategory = 'zero' | 'one' | 'two' | 'few' | 'many' | 'other';
export type PluralMessage = Partial<Record<PluralCategory, string>> & { other: string };
export type Message = string | PluralMessage;
export type MessageTree = { [key: string]: string | MessageTree };
export type NamespaceLoader = () => Promise<{ default: MessageTree } | MessageTree>;
export type CatalogueIndex = Record<string, NamespaceLoader>;
export type IndexLoader = () => Promise<CatalogueIndex>;
export type Params = Record<string, unknown>;
export type Translate = (key: string, params?: Params) => string;

export const PLURAL_CATEGORIES: readonly PluralCategory[] = ['zero', 'one', 'two', 'few', 'many', 'other'];

/** An object whose keys are all plural categories and whose "other" is a text is one plural message. */
export function isPluralMessage(value: unknown): value is PluralMessage {
	if (!value || typeof value !== 'object' || Array.isArray(value)) return false;
	const keys = Object.keys(value);
	return (
		keys.length > 0 &&
		keys.every((k) => (PLURAL_CATEGORIES as readonly string[]).includes(k)) &&
		typeof (value as { other?: unknown }).other === 'string'
	);
}

/** Flattens a namespace object under its name; plural objects are kept whole. */
export function flattenMessages(namespace: string, tree: MessageTree): Map<string, Message> {
	const out = new Map<string, Message>();
	const walk = (prefix: string, node: unknown) => {
		if (typeof node === 'string' || isPluralMessage(node)) {
			out.set(prefix, node);
		} else if (node && typeof node === 'object' && !Array.isArray(node)) {
			for (const [k, v] of Object.entries(node)) walk(`${prefix}.${k}`, v);
		}
	};
	walk(namespace, tree);
	return out;
}

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

/** Replaces each "{name}" by its parameter; a missing, undefined or null parameter leaves it as it is. */
export function fillPlaceholders(text: string, params?: Params): string {
	if (!params) return text;
	return text.replace(PLACEHOLDER, (whole, name: string) => {
		const value = params[name];
		return value === undefined || value === null ? whole : String(value);
	});
}

const pluralRules = new Map<string, Intl.PluralRules>();

function pluralCategory(locale: string, count: number): PluralCategory {
	const tag = formattingTag(locale);
	let rules = pluralRules.get(tag);
	if (!rules) {
		rules = new Intl.PluralRules(tag);
		pluralRules.set(tag, rules);
	}
	return rules.select(count) as PluralCategory;
}

export function namespaceOf(key: string): string {
	const dot = key.indexOf('.');
	return dot < 0 ? key : key.slice(0, dot);
}

export class Catalogues {
	/**
	 * Revision per "locale/namespace", bumped when its messages arrive. Every entry of a locale is made when
	 * its index arrives, so a text subscribes to its own namespace rather than to the whole map.
	 */
	readonly #revisions = new SvelteMap<string, number>();
	readonly #indexLoaders: Record<string, IndexLoader>;
	readonly #messages = new Map<string, Map<string, Message>>();
	readonly #indexes = new Map<string, Promise<CatalogueIndex>>();
	readonly #loads = new Map<string, Promise<void>>();
	readonly #loaded = new Set<string>();
	readonly #failed = new Set<string>();

	constructor(indexLoaders: Record<string, IndexLoader>) {
		this.#indexLoaders = indexLoaders;
	}

	/** Whether a namespace of a locale has loaded successfully. */
	isLoaded(locale: string, namespace: string): boolean {
		return this.#loaded.has(`${locale}/${namespace}`);
	}

	/** The revision of one namespace of a locale; read inside a reactive context, it subscribes to its arrival. */
	revisionOf(locale: string, namespace: string): number {
		return this.#revisions.get(`${locale}/${namespace}`) ?? 0;
	}

	/** The namespaces of a locale's index. */
	async namespaces(locale: string): Promise<string[]> {
		return Object.keys(await this.#index(locale));
	}

	/**
	 * Loads namespaces of a locale (all of them when `namespaces` is absent) and resolves to the locale's
	 * messages once every load has settled. Failed loads of this locale are forgotten first, so that an
	 * explicit load tries them again.
	 */
	async load(locale: string, namespaces?: readonly string[]): Promise<ReadonlyMap<string, Message>> {
		this.#clearFailures(locale);
		let list: readonly string[];
		if (namespaces) list = namespaces;
		else {
			try {
				list = await this.namespaces(locale);
			} catch {
				list = [];
			}
		}
		await Promise.allSettled(list.map((ns) => this.#loadNamespace(locale, ns)));
		return this.#map(locale);
	}

	/** Translates a key in a locale, with the EN-US fallback, plural forms and placeholders. */
	translate(locale: string, key: string, params?: Params): string {
		const namespace = namespaceOf(key);
		const id = `${locale}/${namespace}`;
		// The text depends on its namespace in its locale and, for the fallback, in EN-US.
		void this.#revisions.get(id);
		if (locale !== DEFAULT_LOCALE) void this.#revisions.get(`${DEFAULT_LOCALE}/${namespace}`);
		const own = this.#messages.get(locale);
		if (!this.#loads.has(id)) {
			this.#loadNamespace(locale, namespace).catch(() => {});
		} else if (this.#loaded.has(id) && !own?.has(key) && locale !== DEFAULT_LOCALE) {
			this.#loadNamespace(DEFAULT_LOCALE, namespace).catch(() => {});
		}
		let message = own?.get(key);
		let messageLocale = locale;
		if (message === undefined) {
			message = this.#messages.get(DEFAULT_LOCALE)?.get(key);
			messageLocale = DEFAULT_LOCALE;
		}
		if (message === undefined) return key;
		let text: string;
		if (typeof message === 'string') text = message;
		else {
			const raw = params?.count;
			const count = typeof raw === 'number' && !Number.isNaN(raw) ? raw : 0;
			// The plural rules are those of the locale the text is written in.
			text = message[pluralCategory(messageLocale, count)] ?? message.other;
		}
		return fillPlaceholders(text, params);
	}

	#map(locale: string): Map<string, Message> {
		let map = this.#messages.get(locale);
		if (!map) {
			map = new Map();
			this.#messages.set(locale, map);
		}
		return map;
	}

	#index(locale: string): Promise<CatalogueIndex> {
		let pending = this.#indexes.get(locale);
		if (!pending) {
			const loader = this.#indexLoaders[locale];
			pending = loader ? loader() : Promise.reject(new Error(`No catalogue for locale ${locale}`));
			pending.then(
				(index) => {
					for (const namespace of Object.keys(index)) {
						const id = `${locale}/${namespace}`;
						if (!this.#revisions.has(id)) this.#revisions.set(id, 0);
					}
				},
				() => this.#failed.add(`${locale}#index`)
			);
			this.#indexes.set(locale, pending);
		}
		return pending;
	}

	#loadNamespace(locale: string, namespace: string): Promise<void> {
		const id = `${locale}/${namespace}`;
		let pending = this.#loads.get(id);
		if (pending) return pending;
		pending = (async () => {
			const index = await this.#index(locale);
			const loader = index[namespace];
			if (!loader) return;
			const module = await loader();
			const tree = (('default' in module ? module.default : module) ?? {}) as MessageTree;
			const map = this.#map(locale);
			for (const [k, v] of flattenMessages(namespace, tree)) map.set(k, v);
			this.#loaded.add(id);
			this.#revisions.set(id, (this.#revisions.get(id) ?? 0) + 1);
		})();
		pending.catch(() => this.#failed.add(id));
		this.#loads.set(id, pending);
		return pending;
	}

	#clearFailures(locale: string) {
		for (const id of [...this.#failed]) {
			if (id === `${locale}#index`) this.#indexes.delete(locale);
			else if (id.startsWith(`${locale}/`)) this.#loads.delete(id);
			else continue;
			this.#failed.delete(id);
		}
	}
}

/**
 * One index loader per locale, each a lazily loaded chunk listing its namespaces. The default locale's,
 * which every other falls back to, comes with the page: the first route's texts then load at once instead
 * of after a round trip for the index.
 */
const localeIndexes: Record<LocaleId, IndexLoader> = {
	'EN-US': async () => defaultIndex,
	'FR-FR': () => import('./messages/fr-FR/index').then((m) => m.default),
	'DE-DE': () => import('./messages/de-DE/index').then((m) => m.default),
	'ES-ES': () => import('./messages/es-ES/index').then((m) => m.default),
	'IT-IT': () => import('./messages/it-IT/index').then((m) => m.default),
	'RU-RU': () => import('./messages/ru-RU/index').then((m) => m.default),
	'PL-PL': () => import('./messages/pl-PL/index').then((m) => m.default),
	'PT-BR': () => import('./messages/pt-BR/index').then((m) => m.default),
	'ZH-CN': () => import('./messages/zh-CN/index').then((m) => m.default),
	'ZH-TW': () => import('./messages/zh-TW/index').then((m) => m.default),
	'JA-JP': () => import('./messages/ja-JP/index').then((m) => m.default),
	'KO-KR': () => import('./messages/ko-KR/index').then((m) => m.default),
	'TR-TR': () => import('./messages/tr-TR/index').then((m) => m.default),
	'AR-SA': () => import('./messages/ar-SA/index').then((m) => m.default),
	'ID-ID': () => import('./messages/id-ID/index').then((m) => m.default)
};

export const catalogues = new Catalogues(localeIndexes);
