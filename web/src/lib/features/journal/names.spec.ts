import { afterAll, describe, expect, it, vi } from 'vitest';
import { LOCALE_IDS } from '$lib/platform/i18n/locales';
import { journalCatalogue } from './catalogue';
import { journalName, loadJournalNames, setJournalNameSources } from './names.svelte';

const shipped = import.meta.glob<{ default: Record<string, string> }>('./names/*.json', { eager: true });

describe('journal names', () => {
	afterAll(() => setJournalNameSources({}));

	it('the shipped tables name every category, activity and entry of the catalogue in every locale', () => {
		const keys = journalCatalogue().flatMap((c) => [
			c.name,
			...c.subcategories.flatMap((s) => [s.name, ...s.entries.map((e) => e.id)])
		]);
		const tables = Object.entries(shipped).map(([path, m]) => [path.replace(/^.*\/|\.json$/g, ''), m.default] as const);
		expect(tables.map(([locale]) => locale).sort()).toEqual([...LOCALE_IDS].sort());
		const english = shipped['./names/EN-US.json'].default;
		for (const [locale, table] of tables) {
			expect(
				keys.filter((k) => typeof table[k] !== 'string' || !table[k].trim()),
				locale
			).toEqual([]);
			// A table names nothing the catalogue does not list.
			expect(
				Object.keys(table).filter((k) => !keys.includes(k)),
				locale
			).toEqual([]);
			// Beyond the short category labels, a locale's names are its own rather than English copied in.
			if (locale !== 'EN-US')
				expect(
					keys.filter((k) => table[k] === english[k] && table[k].length > 12),
					locale
				).toEqual([]);
		}
	});

	it('shows the locale name, else the English one, else the readable id', async () => {
		setJournalNameSources({
			'EN-US': async () => ({ JOURNAL_CATEGORY_PVE: 'PvE', JOURNAL_PVE_KILL_MOBS_100: 'Defeat 100 monsters' }),
			'FR-FR': async () => ({ JOURNAL_CATEGORY_PVE: 'JcE', BAD: 3 })
		});
		expect(journalName('JOURNAL_CATEGORY_PVE', 'FR-FR')).toBe('pve');
		await loadJournalNames('FR-FR');
		expect.soft(journalName('JOURNAL_CATEGORY_PVE', 'FR-FR')).toBe('JcE');
		expect.soft(journalName('JOURNAL_PVE_KILL_MOBS_100', 'FR-FR')).toBe('Defeat 100 monsters');
		expect.soft(journalName('BAD', 'FR-FR')).toBe('bad');
		// A locale without a table of its own reads the English names.
		await loadJournalNames('DE-DE');
		expect.soft(journalName('JOURNAL_CATEGORY_PVE', 'DE-DE')).toBe('PvE');
	});

	it('logs a failed load, keeps the ids readable and tries again later', async () => {
		const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
		let calls = 0;
		setJournalNameSources({
			'EN-US': async () => {
				calls += 1;
				if (calls === 1) throw new Error('offline');
				return { JOURNAL_GUILD_JOIN: 'Join a guild' };
			}
		});
		await loadJournalNames('EN-US');
		expect(errors).toHaveBeenCalledWith('Tolvane Journal texts not loaded:', expect.any(Error));
		expect(journalName('JOURNAL_GUILD_JOIN', 'EN-US')).toBe('guild join');
		await loadJournalNames('EN-US');
		expect(journalName('JOURNAL_GUILD_JOIN', 'EN-US')).toBe('Join a guild');
		errors.mockRestore();
	});
});
