/** The guides, already rendered to HTML at build time, by guide locale. */
import rendered from 'virtual:guides';

export interface Guide {
	slug: string;
	title: string;
	description: string;
	order: number;
	html: string;
}

export const GUIDE_LOCALES = ['EN-US', 'FR-FR'] as const;
export type GuideLocale = (typeof GUIDE_LOCALES)[number];

export const GUIDES: Readonly<Record<GuideLocale, readonly Guide[]>> = {
	'EN-US': rendered['EN-US'] ?? [],
	'FR-FR': rendered['FR-FR'] ?? []
};

/** The guide locale of a UI locale: itself when it has guides, else EN-US. */
export function guideLocaleOf(locale: string): GuideLocale {
	return (GUIDE_LOCALES as readonly string[]).includes(locale) ? (locale as GuideLocale) : 'EN-US';
}

/** The guide of a slug in the UI locale's guide locale, else in English; null for a slug English lacks. */
export function findGuide(
	slug: string,
	locale: string,
	guides: Readonly<Record<GuideLocale, readonly Guide[]>> = GUIDES
): { guide: Guide; locale: GuideLocale } | null {
	const english = guides['EN-US'].find((g) => g.slug === slug);
	if (!english) return null;
	const wanted = guideLocaleOf(locale);
	const own = guides[wanted].find((g) => g.slug === slug);
	return own ? { guide: own, locale: wanted } : { guide: english, locale: 'EN-US' };
}
