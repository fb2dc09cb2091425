// What a player reads in the sample world: every item group named in every locale of the page, spaced and
// capitalised; every catalogue id named; melds that draw from pools as large as the game's.
import { beforeAll, describe, expect, it } from 'vitest';
import { LOCALE_IDS } from '$lib/platform/i18n/locales';
import { poolOf } from '$lib/domain/production/artifacts';
import { artifactTables } from './artifacts';
import { catalogueTable } from './catalogue';
import { gameItemName, loadItemLocale, rawItemName } from './item-names.svelte';
import { shopCategories } from './shop';

beforeAll(() => Promise.all(LOCALE_IDS.map((locale) => loadItemLocale(locale))));

describe('the sample world as a player reads it', () => {
	it.each(LOCALE_IDS)('names every item group in %s', (locale) => {
		const keys = shopCategories().flatMap((c) => [
			`@SHOPCATEGORY_${c.id.toUpperCase()}`,
			...c.subcategories.map((s) => `@SHOPSUBCATEGORY_${s.id.toUpperCase()}`)
		]);
		expect(keys.length).toBeGreaterThan(40);
		const missing = keys.filter((key) => !rawItemName(key, locale)?.trim());
		expect(missing).toEqual([]);
	});

	it('spaces and capitalises the group names', () => {
		expect(
			['ARCANESTAFF', 'REFINEDRESOURCES', 'ANIMALPRODUCTS', 'CLOTH_ARMOR'].map((id) =>
				rawItemName(`@SHOPSUBCATEGORY_${id}`, 'EN-US')
			)
		).toEqual(['Arcane staff', 'Refined resources', 'Animal products', 'Cloth armor']);
		expect(rawItemName('@SHOPSUBCATEGORY_REFINEDRESOURCES', 'DE-DE')).toBe('Veredelte Rohstoffe');
		expect(rawItemName('@SHOPCATEGORY_WEAPONS', 'DE-DE')).toBe('Waffen');
	});

	it('names every catalogue id in English', () => {
		const ids = Object.keys(catalogueTable());
		expect(ids.length).toBeGreaterThan(1000);
		expect(ids.filter((id) => !gameItemName(id, 'EN-US'))).toEqual([]);
		expect(gameItemName('QUESTITEM_TOKEN_WOLF', 'EN-US')).toBe('Wolf Token');
		expect(gameItemName('PLAYERISLAND_BEAR', 'FR-FR')).toBe("Titre d'île d'ours");
	});

	it('melds from 28 artifacts of a tier, 10 of the warrior aspect', () => {
		expect(poolOf(artifactTables(), 'RUNE', 5, 'all')).toHaveLength(28);
		expect(poolOf(artifactTables(), 'SOUL', 8, 'red')).toHaveLength(10);
		expect(poolOf(artifactTables(), 'RELIC', 4, 'blue')).toHaveLength(9);
	});
});
