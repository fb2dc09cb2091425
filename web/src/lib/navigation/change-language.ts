/** A language chosen by the user from a menu, the sheet or the settings. */
import { itemLocale, notifyLanguageChosen } from '$lib/i18n/item-locale.svelte';
import { shellSlots } from '$lib/shell/slots';

export function chooseLanguage(locale: string): Promise<void> {
	shellSlots.recordUsage?.('language_changed', { locale });
	notifyLanguageChosen(locale);
	return itemLocale.changeUiLocale(locale);
}
