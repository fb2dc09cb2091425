import { toolLoader } from '$lib/page/loaders';

export const load = toolLoader('crafting', () => import('$lib/tools/crafting/CraftingTool.svelte'));
