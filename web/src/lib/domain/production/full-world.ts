/** The full-size invented world's page tables, for the production benchmarks (written by the generator). */
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setCatalogueTable, type CatalogueEntry } from '$lib/domain/game-data/catalogue';
import { setRecipeTable, type RecipeEntry } from '$lib/domain/game-data/recipes';

const repo = fileURLToPath(new URL('../../../../', import.meta.url));
const binary = process.env.TQ_SAMPLE_WORLD ?? join(repo, 'build/page-data/tools/sample-world/tq-sample-world');

export function installFullWorld(): { items: Record<string, CatalogueEntry>; recipes: Record<string, RecipeEntry> } {
	const dir = mkdtempSync(join(tmpdir(), 'tq-full-world-'));
	try {
		execFileSync(binary, ['--size', 'full', '--page-out', dir], { stdio: ['ignore', 'ignore', 'inherit'] });
		const items = JSON.parse(readFileSync(join(dir, 'items.json'), 'utf8'));
		const recipes = JSON.parse(readFileSync(join(dir, 'recipes.json'), 'utf8'));
		setCatalogueTable(items);
		setRecipeTable(recipes);
		return { items, recipes };
	} finally {
		rmSync(dir, { recursive: true, force: true });
	}
}
