import { afterAll, describe, expect, it } from 'vitest';
import { LOCALES } from '$lib/platform/i18n/locales';
import { loadSpellNames, setSpellNameSources, spellName } from './spell-names.svelte';

const generated = import.meta.glob<{ default: string }>('./generated/spell-names-*.js', { eager: true });

describe('spell names', () => {
	afterAll(() => setSpellNameSources({}));

	it('the sample world names the same spells in every locale', () => {
		const tables = new Map(
			Object.entries(generated).map(([path, m]) => [
				path.replace(/^.*spell-names-|\.js$/g, ''),
				JSON.parse(m.default) as Record<string, string>
			])
		);
		expect([...tables.keys()].sort()).toEqual(LOCALES.map((l) => l.id).sort());
		const ids = Object.keys(tables.get('EN-US')!);
		expect(ids.length).toBeGreaterThan(100);
		for (const [locale, table] of tables) {
			expect(Object.keys(table).sort(), locale).toEqual([...ids].sort());
			for (const id of ids) expect(table[id], `${id} in ${locale}`).toMatch(/\S/);
		}
	});

	it('shows the locale name, else the English one, else the text as it came', async () => {
		setSpellNameSources({
			'EN-US': async () => JSON.stringify({ SWORD_CHARGE: 'Sword Charge', FIRE_BOLT: 'Fire Bolt' }),
			'FR-FR': async () => JSON.stringify({ SWORD_CHARGE: "Charge d'épée", BAD: 3 })
		});
		expect(spellName('SWORD_CHARGE', 'FR-FR')).toBe('SWORD_CHARGE');
		await loadSpellNames('FR-FR');
		expect.soft(spellName('SWORD_CHARGE', 'FR-FR')).toBe("Charge d'épée");
		expect.soft(spellName('sword_charge', 'FR-FR')).toBe("Charge d'épée");
		expect.soft(spellName('FIRE_BOLT', 'FR-FR')).toBe('Fire Bolt');
		expect.soft(spellName('BAD', 'FR-FR')).toBe('BAD');
		expect.soft(spellName('#1234', 'FR-FR')).toBe('#1234');
	});

	it('a failed load is tried again', async () => {
		let calls = 0;
		setSpellNameSources({
			'EN-US': async () => {
				calls += 1;
				if (calls === 1) throw new Error('offline');
				return JSON.stringify({ FIRE_BOLT: 'Fire Bolt' });
			}
		});
		await expect(loadSpellNames('EN-US')).rejects.toThrow('offline');
		await loadSpellNames('XX-XX');
		expect(spellName('FIRE_BOLT', 'EN-US')).toBe('Fire Bolt');
	});
});
