/** The interface language and the market region, kept with the account while it is signed in. */
import { dataSource } from '$lib/domain/account/cloud';
import { choiceSync, type ChoiceSync } from '$lib/domain/account/locale-region-sync';
import { createSetting } from '$lib/domain/account/shared-collections.svelte';
import { itemLocale, onLanguageChosen } from '$lib/domain/locale/item-locale.svelte';
import { isLocaleId } from '$lib/platform/i18n/locales';
import { localeStore } from '$lib/platform/i18n/translate.svelte';
import { region, REGIONS } from '$lib/domain/markets/region.svelte';

const isRegion = (value: unknown): value is string => REGIONS.some((r) => r.id === value);

let sync: ChoiceSync | null = null;

export function accountChoiceSync(): ChoiceSync {
	sync ??= choiceSync(
		[
			{
				key: 'ui.language',
				setting: createSetting<string | null>('ui.language', {
					fallback: null,
					normalize: (v) => (isLocaleId(v) ? v : null)
				}),
				current: () => localeStore.locale,
				adopt: (value) => void itemLocale.changeUiLocale(value),
				onPick: (listener) => onLanguageChosen(listener)
			},
			{
				key: 'market.region',
				setting: createSetting<string | null>('market.region', {
					fallback: null,
					normalize: (v) => (isRegion(v) ? v : null)
				}),
				current: () => region.current,
				adopt: (value) => region.adopt(value),
				onPick: (listener) => region.onPick(listener)
			}
		],
		() => dataSource?.modeFor('settings') === 'server'
	);
	return sync;
}
