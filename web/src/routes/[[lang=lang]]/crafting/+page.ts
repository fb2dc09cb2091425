import { toolLoader } from '$lib/app/page/loaders';

export const load = toolLoader('crafting', () => import('$lib/features/crafting/CraftingTool.svelte'));
