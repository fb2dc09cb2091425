/**
 * Choosing languages: the UI locale (restored at boot, changed by the user) and the separate language of
 * game item names, which follows the UI unless the user picked one.
 */
import { setFormattingLocale } from '$lib/platform/formats/locale.svelte';
import { loadItemLocale, setLocale as setItemNamesLocale } from '$lib/domain/game-data/item-names.svelte';
import { loadValue, removeValue, restoreValue, saveValue } from '$lib/platform/storage/device';
import { DEFAULT_LOCALE, formattingTag, isLocaleId, LOCALES, type LocaleId } from '$lib/platform/i18n/locales';
import { detectLocale, loadNamespaces, localeStore } from '$lib/platform/i18n/translate.svelte';

export const UI_LOCALE_KEY = 'tq-manager:ui-locale';
export const ITEM_LOCALE_KEY = 'tq-manager:item-locale';

/** The UI locale as last read from or written to `tq-manager:ui-locale` (null: nothing saved). */
let savedUiLocale: LocaleId | null = null;

async function saveUiLocale(locale: LocaleId): Promise<void> {
	savedUiLocale = locale;
	await saveValue(UI_LOCALE_KEY, locale);
}

/**
 * A route opened under a locale prefix keeps that language: the links of the frame are plain paths, so
 * without saving it a reload after the first link would come back in the old language.
 */
export function keepRouteLocale(locale: LocaleId): Promise<void> {
	if (savedUiLocale === locale) return Promise.resolve();
	return saveUiLocale(locale).catch(() => {});
}

/**
 * The boot's choice of UI locale: the saved one when listed, else the browser's languages decide. Resolves
 * once the locale store is set; `loaded` settles when the locale's whole catalogue has loaded. `schedule`
 * decides when that load starts (the boot lets the first route's own texts go first).
 */
export async function restoreUiLocale(
	schedule: (start: () => void) => void = (start) => start()
): Promise<{ locale: LocaleId; loaded: Promise<void> }> {
	let locale: LocaleId = DEFAULT_LOCALE;
	try {
		const saved = await loadValue<string>(UI_LOCALE_KEY);
		if (isLocaleId(saved)) savedUiLocale = saved;
		locale = isLocaleId(saved)
			? saved
			: typeof navigator !== 'undefined'
				? detectLocale(navigator.languages, navigator.language)
				: DEFAULT_LOCALE;
	} catch {
		// The browser's choice or EN-US stands.
	}
	localeStore.set(locale);
	const loaded = new Promise<void>((resolve) => {
		schedule(() => {
			loadNamespaces(locale).then(
				() => resolve(),
				() => resolve()
			);
		});
	});
	return { locale, loaded };
}

const languageListeners = new Set<(locale: LocaleId) => void>();

/** Tells the callback every locale the user chooses; returns the function that removes it. */
export function onLanguageChosen(callback: (locale: LocaleId) => void): () => void {
	languageListeners.add(callback);
	return () => {
		languageListeners.delete(callback);
	};
}

/** Announces a choice made in a language menu. */
export function announceLanguageChoice(locale: LocaleId) {
	for (const listener of [...languageListeners]) listener(locale);
}

export class ItemLocaleStore {
	/** The effective item-name locale (EN-US until names were loaded). */
	item = $state<LocaleId>(DEFAULT_LOCALE);
	itemOverride = $state<LocaleId | null>(null);
	readonly locales = LOCALES;
	#wanted = false;
	#userChose = false;
	#loading: Promise<void> | null = null;
	#latestApply = 0;
	#latestUi: string | null = null;

	get ui(): LocaleId {
		return localeStore.locale;
	}

	/** Restores the saved override once, unless the user already chose one. */
	load(): Promise<void> {
		this.#loading ??= restoreValue<string>(ITEM_LOCALE_KEY, null, (value) => {
			if (isLocaleId(value) && !this.#userChose) this.itemOverride = value;
		}).catch(() => {});
		return this.#loading;
	}

	/** Called by every page that shows item names. */
	async loadItemNames(): Promise<void> {
		this.#wanted = true;
		await this.load();
		await this.#apply();
	}

	/** Follows a changed UI locale when names are shown and no override is set. */
	refreshItemLocale(): Promise<void> {
		if (this.#wanted && !this.itemOverride) return this.#apply();
		return Promise.resolve();
	}

	/** A listed id becomes the override; anything else clears it. */
	async setItemLocale(locale: string): Promise<void> {
		this.#wanted = true;
		this.#userChose = true;
		this.itemOverride = isLocaleId(locale) ? locale : null;
		const saving = this.itemOverride ? saveValue(ITEM_LOCALE_KEY, this.itemOverride) : removeValue(ITEM_LOCALE_KEY);
		await Promise.all([saving, this.#apply()]);
	}

	/** Loads the new locale's texts; only the latest of several quick changes takes effect. */
	async changeUiLocale(locale: string): Promise<void> {
		if (!isLocaleId(locale)) return;
		this.#latestUi = locale;
		await loadNamespaces(locale).catch(() => {});
		if (this.#latestUi !== locale) return;
		localeStore.set(locale);
		setFormattingLocale(formattingTag(locale));
		await saveUiLocale(locale);
		await this.refreshItemLocale();
	}

	async #apply(): Promise<void> {
		const target = this.itemOverride ?? localeStore.locale;
		const request = ++this.#latestApply;
		try {
			await loadItemLocale(target);
		} catch {
			// Names fall back to EN-US.
		}
		if (request !== this.#latestApply) return;
		setItemNamesLocale(target);
		this.item = isLocaleId(target) ? target : DEFAULT_LOCALE;
	}
}

export const itemLocale = new ItemLocaleStore();
