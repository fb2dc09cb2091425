import { describe, expect, it, vi } from 'vitest';
import { Catalogues, type CatalogueIndex, type MessageTree } from './catalogue.svelte';
import {
	documentLang,
	formattingTag,
	localizedPath,
	localeOfPrefix,
	stripLocalePrefix,
	textDirection
} from './locales';
import { detectLocale } from './translate.svelte';

const tree = (value: MessageTree) => async () => ({ default: value });

function catalogues(indexes: Record<string, CatalogueIndex>) {
	return new Catalogues(Object.fromEntries(Object.entries(indexes).map(([l, index]) => [l, async () => index])));
}

const EN: CatalogueIndex = {
	inbox: tree({
		unread: { one: '{count} place ready to harvest', other: '{count} places ready to harvest' },
		notifications: 'Notifications'
	}),
	seo: tree({ desktopNeed: { required: 'Desktop app required: {reason}' }, only: { english: 'Only in English' } })
};

describe('translating', () => {
	it('falls back to EN-US for a key the locale lacks, and to the key itself', async () => {
		const c = catalogues({
			'EN-US': EN,
			'FR-FR': { seo: tree({ desktopNeed: { required: 'Application de bureau requise : {reason}' } }) }
		});
		await c.load('FR-FR', ['seo']);
		expect(c.translate('FR-FR', 'seo.desktopNeed.required', { reason: 'x' })).toBe('Application de bureau requise : x');
		// The French namespace lacks the key: the English namespace starts loading and answers once it is there.
		expect(c.translate('FR-FR', 'seo.only.english')).toBe('seo.only.english');
		await vi.waitFor(() => expect(c.translate('FR-FR', 'seo.only.english')).toBe('Only in English'));
		expect(c.translate('FR-FR', 'seo.nothing.here')).toBe('seo.nothing.here');
	});

	it('starts loading a namespace on first use, and its arrival touches only the texts of that namespace', async () => {
		const c = catalogues({ 'EN-US': EN });
		await c.load('EN-US', ['seo']);
		const seoBefore = c.revisionOf('EN-US', 'seo');
		expect(c.translate('EN-US', 'inbox.notifications')).toBe('inbox.notifications');
		await vi.waitFor(() => expect(c.translate('EN-US', 'inbox.notifications')).toBe('Notifications'));
		expect(c.revisionOf('EN-US', 'inbox')).toBe(1);
		expect(c.revisionOf('EN-US', 'seo')).toBe(seoBefore);
	});

	it('chooses the plural form by count, with a missing count counting as 0', async () => {
		const c = catalogues({
			'EN-US': EN,
			'RU-RU': {
				inbox: tree({
					unread: { one: '{count} участок', few: '{count} участка', many: '{count} участков', other: '{count} участка' }
				})
			}
		});
		await c.load('EN-US');
		await c.load('RU-RU');
		expect(c.translate('EN-US', 'inbox.unread', { count: 1 })).toBe('1 place ready to harvest');
		expect(c.translate('EN-US', 'inbox.unread')).toBe('{count} places ready to harvest');
		expect(c.translate('EN-US', 'inbox.unread', { count: 'three' })).toBe('three places ready to harvest');
		expect(['1', '3', '5', '21'].map((n) => c.translate('RU-RU', 'inbox.unread', { count: Number(n) }))).toEqual([
			'1 участок',
			'3 участка',
			'5 участков',
			'21 участок'
		]);
	});

	it('leaves placeholders without a value visible', async () => {
		const c = catalogues({ 'EN-US': EN });
		await c.load('EN-US', ['seo']);
		expect(c.translate('EN-US', 'seo.desktopNeed.required', { reason: null })).toBe('Desktop app required: {reason}');
		expect(c.translate('EN-US', 'seo.desktopNeed.required', { reason: 0 })).toBe('Desktop app required: 0');
	});

	it('shares a pending load and tries a failed one again on the next explicit load', async () => {
		let calls = 0;
		const flaky: CatalogueIndex = {
			nav: async () => {
				calls++;
				if (calls === 1) throw new Error('offline');
				return { default: { crafting: 'Crafting' } };
			}
		};
		const c = catalogues({ 'EN-US': flaky });
		await Promise.all([c.load('EN-US', ['nav']), c.load('EN-US', ['nav'])]);
		expect(calls).toBe(1);
		expect(c.isLoaded('EN-US', 'nav')).toBe(false);
		await c.load('EN-US', ['nav']);
		expect(calls).toBe(2);
		expect(c.translate('EN-US', 'nav.crafting')).toBe('Crafting');
	});

	it('finishes a namespace that the index lacks without marking it loaded', async () => {
		const c = catalogues({ 'EN-US': EN });
		const map = await c.load('EN-US', ['nowhere', 'inbox']);
		expect(c.isLoaded('EN-US', 'nowhere')).toBe(false);
		expect(map.get('inbox.notifications')).toBe('Notifications');
	});
});

describe('choosing a locale', () => {
	it.each([
		[['zh-HK', 'en'], 'ZH-TW'],
		[['zh-Hant'], 'ZH-TW'],
		[['zh'], 'ZH-CN'],
		[['pt-PT'], 'PT-BR'],
		[['nl'], 'EN-US'],
		[['', 'nl', 'de-AT'], 'DE-DE'],
		[['FR-fr'], 'FR-FR'],
		[[], 'EN-US']
	])('detects %j as %s', (tags, expected) => {
		expect(detectLocale(tags)).toBe(expected);
	});

	it('uses the single browser language when the list is missing', () => {
		expect(detectLocale(undefined, 'ko-KR')).toBe('KO-KR');
	});
});

describe('locale forms and prefixes', () => {
	it('derives tags, document language and direction', () => {
		expect(formattingTag('AR-SA')).toBe('ar-SA-u-nu-latn');
		expect(formattingTag('XX-YY')).toBe('en-US-u-nu-latn');
		expect(documentLang('PT-BR')).toBe('pt-BR');
		expect(textDirection('AR-SA')).toBe('rtl');
		expect(textDirection('FR-FR')).toBe('ltr');
	});

	it('strips and adds the fourteen prefixes only', () => {
		expect(stripLocalePrefix('/fr/crafting')).toBe('/crafting');
		expect(stripLocalePrefix('/pt-br')).toBe('/');
		expect(stripLocalePrefix('/xx/crafting')).toBe('/xx/crafting');
		expect(stripLocalePrefix('')).toBe('/');
		expect(localizedPath('/', 'FR-FR')).toBe('/fr');
		expect(localizedPath('/crafting', 'ZH-TW')).toBe('/zh-tw/crafting');
		expect(localizedPath('/', 'EN-US')).toBe('/');
		expect(localeOfPrefix('xx')).toBe('EN-US');
	});
});
