// The sample world's page data carries every kind of recipe the planners price.
import { describe, expect, it } from 'vitest';
import { fragmentFamilies, poolOf } from '$lib/domain/production/artifacts';
import { refineRecipesOf } from '$lib/features/refining/chain';
import { artifactTables } from '$lib/domain/game-data/artifacts';
import { catalogueTable } from '$lib/domain/game-data/catalogue';
import { recipeSheets, recipeTable, transmutations } from '$lib/domain/game-data/recipes';

describe('recipe kinds of the sample world', () => {
	it('refines with a faction heart from tier 4', () => {
		expect(refineRecipesOf('T5_PLANKS').map((r) => [r.kind, r.heart?.id ?? null])).toEqual([
			['standard', null],
			['heart', 'T1_FACTION_FOREST_TOKEN_1']
		]);
		expect(refineRecipesOf('T3_PLANKS').map((r) => r.kind)).toEqual(['standard']);
		expect(catalogueTable().T1_FACTION_FOREST_TOKEN_1).toBeDefined();
	});

	it('transmutes raw resources from the enchantment and the tier below', () => {
		expect(transmutations('T5_WOOD@1').map((t) => t.from)).toEqual(['T5_WOOD', 'T4_WOOD@1']);
		expect(transmutations('T4_WOOD')).toEqual([]);
		for (const [id, entry] of Object.entries(recipeTable())) {
			for (const t of entry.transmute ?? []) {
				expect(catalogueTable()[t.from], `${id} from ${t.from}`).toBeDefined();
				expect(t.silver).toBeGreaterThan(0);
			}
		}
	});

	it('gives gear of two materials an alternative sheet, and styled gear its artifact', () => {
		const sheets = recipeSheets('T4_2H_HALBERD_MORGANA');
		expect(sheets.map((s) => s.materials.map((m) => `${m.uniquename}×${m.count}`))).toEqual([
			['T4_METALBAR×16', 'T4_PLANKS×8', 'T4_ARTEFACT_2H_HALBERD_MORGANA×1'],
			['T4_METALBAR×8', 'T4_PLANKS×16', 'T4_ARTEFACT_2H_HALBERD_MORGANA×1']
		]);
		expect(sheets[0].materials[2].returnable).toBe(false);
	});

	it('melds and sells artifacts of every tier that the world has', () => {
		const tables = artifactTables();
		expect(fragmentFamilies(tables).map((f) => `${f.family}:${f.tiers.join('')}`)).toEqual([
			'RUNE:45678',
			'SOUL:45678',
			'RELIC:45678',
			'SHARD_AVALONIAN:45678',
			'SHARD_CRYSTAL:45678',
			'SHARD_FIRE_DRAGON:45678'
		]);
		expect(tables.meld.T4_RUNE.red[0]).toBe('T4_ARTEFACT_2H_HALBERD_MORGANA');
		expect(tables.meld.T4_RUNE.blue[0]).toBe('T4_ARTEFACT_ARMOR_CLOTH_KEEPER');
		for (const f of fragmentFamilies(tables)) {
			for (const tier of f.tiers) {
				expect(catalogueTable()[`T${tier}_${f.family}`], `T${tier}_${f.family}`).toBeDefined();
				const pool = poolOf(tables, f.family, tier, 'all');
				expect(pool.length).toBeGreaterThan(0);
				for (const p of pool) expect(catalogueTable()[p.id]?.tier, p.id).toBe(tier);
			}
		}
	});
});
