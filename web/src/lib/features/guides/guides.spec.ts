import { describe, expect, it } from 'vitest';
import { findGuide, GUIDES, guideLocaleOf } from './index';

describe('the guides', () => {
	it('exist in English and French, eight each, in order', () => {
		for (const locale of ['EN-US', 'FR-FR'] as const) {
			expect(GUIDES[locale].map((g) => g.order)).toEqual([1, 2, 3, 4, 5, 6, 7, 8]);
			for (const guide of GUIDES[locale]) expect(guide.html.length).toBeGreaterThan(200);
		}
		expect(GUIDES['EN-US'][0]).toMatchObject({ slug: 'crafting-profit', title: 'Crafting profit, step by step' });
	});

	it('choose the guide locale of the UI locale', () => {
		expect(guideLocaleOf('FR-FR')).toBe('FR-FR');
		expect(guideLocaleOf('DE-DE')).toBe('EN-US');
	});

	it('find a slug in the UI language, fall back to English, and know only English slugs', () => {
		expect(findGuide('refining-chains', 'FR-FR')?.locale).toBe('FR-FR');
		expect(findGuide('refining-chains', 'JA-JP')).toMatchObject({
			locale: 'EN-US',
			guide: { slug: 'refining-chains' }
		});
		expect(findGuide('no-such-guide', 'EN-US')).toBeNull();
	});

	it('show the English article for a slug French lacks', () => {
		const guide = (slug: string, title: string) => ({ slug, title, description: '', order: 1, html: '' });
		const guides = { 'EN-US': [guide('a', 'A'), guide('b', 'B')], 'FR-FR': [guide('a', 'A fr')] };
		expect(findGuide('b', 'FR-FR', guides)).toMatchObject({ locale: 'EN-US', guide: { title: 'B' } });
		expect(findGuide('a', 'FR-FR', guides)).toMatchObject({ locale: 'FR-FR', guide: { title: 'A fr' } });
	});
});
