// The crafting tool on a list longer than the app keeps: the full-size world's recipes, read through the
// planner's own stored-list reader in parts no longer than its cap, and handed to the planner whole.
import '../../../src/app.css';
import '$lib/ui/ui.css';
import { mount } from 'svelte';
import { setCatalogueTable } from '$lib/domain/game-data/catalogue';
import { setRecipeTable } from '$lib/domain/game-data/recipes';
import { DEFAULT_LOCALE } from '$lib/platform/i18n/locales';
import { loadNamespaces } from '$lib/platform/i18n/translate.svelte';
import CraftingTool from '$lib/features/crafting/CraftingTool.svelte';
import { craftingPlanner as planner, readPlannerState } from '$lib/features/crafting/planner.svelte';
import { MAX_ROWS, rowReturnRate } from '$lib/features/crafting/rows';

const wanted = Number(new URLSearchParams(location.search).get('rows') ?? 1000);
const [items, recipes] = await Promise.all(
	['items', 'recipes'].map((name) => fetch(`./world/${name}.json`).then((r) => r.json()))
);
setCatalogueTable(items);
setRecipeTable(recipes);
await loadNamespaces(DEFAULT_LOCALE);

const stored: Record<string, unknown>[] = [];
const resourcePrices: Record<string, unknown> = {};
for (const [id, entry] of Object.entries(
	recipes as Record<string, { levels: Record<string, { itemValue: number; materials: [string][] }> }>
)) {
	const match = /^T(\d)_(.+)$/.exec(id);
	if (!match || match[2].startsWith('JOURNAL_')) continue;
	for (const [level, sheet] of Object.entries(entry.levels)) {
		if (stored.length >= wanted) break;
		stored.push({
			baseId: match[2],
			tier: Number(match[1]),
			enchant: Number(level),
			qty: 10,
			craft: true,
			manualSell: sheet.itemValue * 40,
			sellType: 'Sell Order'
		});
		for (const [material] of sheet.materials)
			resourcePrices[material] = { manual: 50 + (material.length % 7) * 10, buyType: 'Sell Order' };
	}
}

planner.load();
const rows = [];
for (let i = 0; i < stored.length; i += MAX_ROWS)
	rows.push(...readPlannerState({ recipes: stored.slice(i, i + MAX_ROWS) }).rows);
const prices = readPlannerState({ recipes: [], resourcePrices }).resourcePrices;
planner.state = {
	...planner.state,
	rows: rows.map((r) => ({ ...r, returnRate: rowReturnRate(r, planner.settings) })),
	resourcePrices: prices
};

mount(CraftingTool, { target: document.getElementById('tool')!, props: { title: 'Crafting' } });
document.body.dataset.rows = String(planner.state.rows.length);
