import { beforeEach, describe, expect, it, vi } from 'vitest';

const stored = new Map<string, unknown>();
const pendingReads: Array<() => void> = [];
let holdReads = false;

vi.mock('$lib/platform/storage', () => ({
	loadValue: (key: string, fallback: unknown = null) =>
		new Promise((resolve) => {
			const answer = () => resolve(stored.has(key) ? stored.get(key) : fallback);
			if (holdReads) pendingReads.push(answer);
			else answer();
		}),
	saveValue: vi.fn(async (key: string, value: unknown) => {
		stored.set(key, JSON.parse(JSON.stringify(value)));
	})
}));

const { NavPrefs, NAV_KEYS } = await import('./nav-prefs.svelte');

beforeEach(() => {
	stored.clear();
	pendingReads.length = 0;
	holdReads = false;
});

describe('navigation preferences', () => {
	it('loads the four values once and shapes them', async () => {
		stored.set(NAV_KEYS.pages, ['crafting', 'refining']);
		stored.set(NAV_KEYS.favorites, ['refining', 'ghost']);
		stored.set(NAV_KEYS.collapsed, true);
		stored.set(NAV_KEYS.folded, ['nav.sections.live']);
		const prefs = new NavPrefs();
		expect(prefs.load()).toBe(prefs.load());
		await prefs.load();
		expect(prefs.isVisible('crafting')).toBe(true);
		expect(prefs.isVisible('dashboard')).toBe(false);
		expect(prefs.favorites).toEqual(['refining']);
		expect(prefs.sidebarCollapsed).toBe(true);
		expect(prefs.isFolded('nav.sections.live')).toBe(true);
		expect(prefs.sections[0].items.map((i) => i.id)).toEqual(['refining']);
	});

	it('keeps a change made before the stored value arrived', async () => {
		stored.set(NAV_KEYS.favorites, ['crafting']);
		stored.set(NAV_KEYS.collapsed, true);
		holdReads = true;
		const prefs = new NavPrefs();
		const loading = prefs.load();
		await prefs.setFavorite('flips', true);
		pendingReads.forEach((answer) => answer());
		await loading;
		expect(prefs.favorites).toEqual(['flips']);
		expect(prefs.sidebarCollapsed).toBe(true);
	});

	it('saves the whole value on each change, visible pages with every id known', async () => {
		const prefs = new NavPrefs();
		await prefs.load();
		await prefs.setVisible('battles', true);
		await prefs.setVisible('crafting', false);
		const saved = stored.get(NAV_KEYS.pages) as { visible: string[]; known: string[] };
		expect(saved.visible).toContain('battles');
		expect(saved.visible).not.toContain('crafting');
		expect(saved.known).toContain('battles');
		await prefs.toggleSection('nav.sections.live');
		await prefs.toggleSection('nav.sections.favorites');
		expect(stored.get(NAV_KEYS.folded)).toEqual(['nav.sections.favorites', 'nav.sections.live']);
		await prefs.toggleSidebar();
		expect(stored.get(NAV_KEYS.collapsed)).toBe(true);
		// A section whose items are all favorites disappears.
		await prefs.setFavorite('prices', true);
		await prefs.setFavorite('flips', true);
		expect(prefs.sections.map((s) => s.key)).not.toContain('nav.sections.trading');
	});
});
