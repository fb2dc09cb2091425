import { describe, expect, it } from 'vitest';
import { ALL_NAV_IDS, DEFAULT_VISIBLE_IDS, navItemForPath } from './catalogue';
import {
	bottomBarItems,
	readFavorites,
	readFoldedSections,
	readSidebarCollapsed,
	readVisiblePages,
	sectionsToShow,
	storedVisiblePages
} from './prefs';

describe('reading the visible pages', () => {
	it('gives the default-visible pages when nothing usable is stored', () => {
		for (const stored of [null, undefined, 42, 'crafting', {}, { visible: 'crafting' }])
			expect(readVisiblePages(stored)).toEqual(DEFAULT_VISIBLE_IDS);
		expect(DEFAULT_VISIBLE_IDS).not.toContain('profile');
	});

	it('reads the old plain list against the legacy known pages', () => {
		const shown = readVisiblePages(['refining', 'crafting']);
		expect(shown).toEqual([
			'production',
			'crafting',
			'refining',
			'labor',
			'prices',
			'flips',
			'maps',
			'toolbox',
			'islands',
			'journal',
			'live-summary',
			'live-pve',
			'live-pvp',
			'live-gathering',
			'live-dungeons',
			'live-loot',
			'live-stream'
		]);
		expect(shown).not.toContain('dashboard');
		expect(shown).not.toContain('farming');
	});

	it('shows a default-visible page the saved value did not know, once', () => {
		const known = ALL_NAV_IDS.filter((id) => id !== 'islands');
		expect(readVisiblePages({ visible: ['crafting'], known })).toEqual(['crafting', 'islands']);
		// Saved again, every page is known, so hiding it holds.
		const saved = storedVisiblePages(['crafting']);
		expect(saved.known).toEqual(ALL_NAV_IDS);
		expect(readVisiblePages(saved)).toEqual(['crafting']);
	});

	it('drops unknown ids and keeps catalogue order', () => {
		expect(readVisiblePages({ visible: ['battles', 'nope', 'crafting', 'crafting'], known: ALL_NAV_IDS })).toEqual([
			'crafting',
			'battles'
		]);
		expect(readVisiblePages({ visible: ['crafting'] })).toEqual(['crafting']);
	});
});

describe('reading favorites, folded sections and the sidebar flag', () => {
	it.each([
		[
			['battles', 'x', 'crafting'],
			['crafting', 'battles']
		],
		['crafting', []],
		[[1, 'crafting'], []],
		[null, []]
	])('favorites %j give %j', (stored, expected) => expect(readFavorites(stored)).toEqual(expected));

	it('keeps folded sections with favorites first', () => {
		expect(readFoldedSections(['nav.sections.live', 'nav.sections.favorites', 'nav.sections.bogus'])).toEqual([
			'nav.sections.favorites',
			'nav.sections.live'
		]);
	});

	it('takes the sidebar flag only as a boolean', () => {
		expect(readSidebarCollapsed(true)).toBe(true);
		expect(readSidebarCollapsed('true')).toBeNull();
	});
});

describe('sections to show', () => {
	it('splits the standalone dashboard off before its section', () => {
		const sections = sectionsToShow(DEFAULT_VISIBLE_IDS, []);
		expect(sections.map((s) => s.key)).toEqual([
			'nav.dashboard',
			'nav.sections.craft',
			'nav.sections.trading',
			'nav.sections.tool',
			'nav.sections.live'
		]);
		expect(sections[0]).toMatchObject({ labelKey: null, items: [{ id: 'dashboard' }] });
	});

	it('moves favorites into their own section and drops emptied sections', () => {
		const sections = sectionsToShow(DEFAULT_VISIBLE_IDS, ['flips', 'prices', 'live-pve']);
		expect(sections[0].key).toBe('nav.sections.favorites');
		expect(sections[0].items.map((i) => i.id)).toEqual(['prices', 'flips', 'live-pve']);
		expect(sections.map((s) => s.key)).not.toContain('nav.sections.trading');
		expect(sections.find((s) => s.key === 'nav.sections.live')!.items.map((i) => i.id)).not.toContain('live-pve');
	});

	it('leaves hidden favorites out', () => {
		expect(sectionsToShow(['crafting'], ['battles']).map((s) => s.key)).toEqual(['nav.sections.craft']);
	});
});

describe('the bottom bar', () => {
	const ids = (visible: readonly string[], favorites: readonly string[] = []) =>
		bottomBarItems(sectionsToShow(visible, favorites)).map((i) => i.id);

	it.each([
		[
			'the defaults: the first five pages of the navigation',
			DEFAULT_VISIBLE_IDS,
			[],
			['dashboard', 'production', 'crafting', 'refining', 'farming']
		],
		[
			'a live page further down stays under "More"',
			['crafting', 'live-pvp', 'prices', 'flips', 'maps', 'toolbox'],
			[],
			['crafting', 'prices', 'flips', 'maps', 'toolbox']
		],
		[
			'a live page among the first five leaves them as they are',
			['crafting', 'prices', 'flips', 'live-pvp', 'live-loot'],
			[],
			['crafting', 'prices', 'flips', 'live-pvp', 'live-loot']
		],
		[
			'no live page shown: the first five',
			['crafting', 'refining', 'prices', 'flips', 'maps', 'toolbox'],
			[],
			['crafting', 'refining', 'prices', 'flips', 'maps']
		],
		[
			'chosen favorites come first, as chosen',
			DEFAULT_VISIBLE_IDS,
			['prices', 'flips', 'maps', 'crafting', 'labor'],
			['crafting', 'labor', 'prices', 'flips', 'maps']
		],
		['fewer than five pages: all of them', ['crafting', 'live-loot'], [], ['crafting', 'live-loot']]
	])('%s', (_name, visible, favorites, expected) => {
		expect(ids(visible, favorites)).toEqual(expected);
	});
});

describe('item lookup by path', () => {
	it.each([
		['/crafting', 'crafting'],
		['live/pve/', 'live-pve'],
		['/guides', 'guides'],
		['settings', 'settings'],
		['/live', undefined],
		['/', undefined]
	])('%s is %s', (path, id) => expect(navItemForPath(path)?.id).toBe(id));
});
