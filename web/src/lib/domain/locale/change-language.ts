/** A language chosen by the user from a menu, the sheet or the settings. */
import { announceLanguageChoice, itemLocale } from '$lib/domain/locale/item-locale.svelte';
import { isLocaleId } from '$lib/platform/i18n/locales';
import { shellSlots } from '$lib/platform/slots';

export function chooseLanguage(locale: string): Promise<void> {
	if (!isLocaleId(locale)) return Promise.resolve();
	shellSlots.recordUsage?.('language_changed', { locale });
	announceLanguageChoice(locale);
	return itemLocale.changeUiLocale(locale);
}
